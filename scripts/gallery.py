#!/usr/bin/python3
"""Makes the manual's gallery of vavaz-plot pictures from the example: generates the tidal inlet
on a coarse grid (75 x 50 points of 100 m), runs vavaz on it, draws each picture of the gallery
as a small PNG into docs/manual/figures/gallery/ and as a PDF at 300 dpi into the PDF folder, keeps
the first at 300 dpi as PDF and PNG in the gallery too (a figure as a report takes it), and writes
docs/manual/gallery.md with the command line of each.

  /usr/bin/python3 scripts/gallery.py [--build BUILD] [--pdf FOLDER]

BUILD is the build folder with vavaz, vavaz-example and vavaz-plot (default build); the PDFs go
to FOLDER (default BUILD/gallery/pdf), outside the repository. The PNGs are drawn at 85 dpi and
reduced to 256 colours, so that the committed pictures stay small."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import textwrap

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIGURES = os.path.join(ROOT, "docs", "manual", "figures", "gallery")
PAGE = os.path.join(ROOT, "docs", "manual", "gallery.md")
PNG_DPI = 85

# The gallery: picture name, heading, caption, vavaz-plot's options and file (in the run's
# generated folder). The points are a cell of the inlet gorge (j = 32, k = 23 of the coarse grid).
GALLERY = [
    ("estuary_result_transport", "A result file, as drawn by default",
     "The mean transport with arrows turned to east and north (their length grows with the "
     "square root of the transport), the arrow key, a scale bar with the CRS and the north arrow; "
     "land and points where nothing moves in grey.", [], "estuary_result.nc"),
    ("estuary_result_dzdt", "Labels in degrees",
     "With `--degrees` the map is labelled with a graticule of the longitude and latitude of the "
     "cells; the initial rate of bed change is on a scale centred on zero.",
     ["--degrees"], "estuary_result.nc"),
    ("estuary_hd_speed_set_003", "An input: the current speed of a set",
     "The current speed |(P, Q)|/H of set 3 of the hydrodynamic file, with arrows; dry points in "
     "grey; the point asked for marked.",
     ["--item", "speed", "--set", "3", "--at", "lon=8.36,lat=55.39"], "estuary_hd.nc"),
    ("estuary_hd_speed_point_32_23", "An item over the sets at a point",
     "With `--at` the same item is drawn over the sets at the cell holding the point; standard "
     "error says which cell it is and how far its centre lies from the point asked.",
     ["--item", "speed", "--set", "3", "--at", "lon=8.36,lat=55.39"], "estuary_hd.nc"),
    ("estuary_hd_bathymetry", "A static input item",
     "The bathymetry of the hydrodynamic file.", ["--item", "Bathymetry"], "estuary_hd.nc"),
    ("estuary_waves_hs_set_006", "The wave file",
     "The significant wave height of set 6, refracted over the shoreface and the ebb-tidal "
     "delta.", ["--item", "Hs", "--set", "6"], "estuary_waves.nc"),
    ("estuary_transport_ts_point_32_23", "A time-series file",
     "The transport over the sets at a point given by its grid indices.",
     ["--point", "32,23"], "estuary_transport_ts.nc"),
    ("estuary_result_newbed", "A wide page",
     "On a wide page (`--size 8x3.5`) the colour bar, the arrow key, the scale bar and the north "
     "arrow go where they leave the map largest.", ["--size", "8x3.5"], "estuary_result.nc"),
]


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def make_run(build, folder):
    """The example on the coarse grid, computed with the time series saved."""
    shutil.rmtree(folder, ignore_errors=True)
    generated = os.path.join(folder, "generated")
    run([os.path.join(build, "tools", "example", "vavaz-example"), "--size", "75x50", generated],
        stdout=subprocess.DEVNULL)
    text = open(os.path.join(ROOT, "examples", "estuary", "run.spc")).read()
    text = re.sub(r"J_last = \d+", "J_last = 72", text)
    text = re.sub(r"K_last = \d+", "K_last = 47", text)
    spc = os.path.join(folder, "run.spc")
    with open(spc, "w") as f:
        f.write(text)
    run([os.path.join(build, "src", "run", "vavaz"), spc], stdout=subprocess.DEVNULL,
        env=dict(os.environ, KORVA_PROGRESS="NONE"))
    return generated


def draw(plot, generated, options, name, file, folder, page):
    """One picture of the gallery: vavaz-plot's pictures of the file with these options, of
    which the one called name is kept."""
    scratch = os.path.join(folder, "scratch")
    shutil.rmtree(scratch, ignore_errors=True)
    printed = run(["/usr/bin/python3", plot, "-o", scratch, *page, *options,
                   os.path.join(generated, file)], capture_output=True, text=True).stdout.split()
    wanted = [p for p in printed if os.path.splitext(os.path.basename(p))[0] == name]
    if not wanted:
        sys.exit(f"gallery: vavaz-plot drew no {name} (it drew {printed})")
    target = os.path.join(folder, os.path.basename(wanted[0]))
    shutil.move(wanted[0], target)
    return target


def small_png(path):
    """The picture in 256 colours, which keeps its look and a third of its size."""
    Image.open(path).convert("RGB").quantize(256).save(path, optimize=True)


def write_page():
    wrap = textwrap.TextWrapper(width=100, break_long_words=False, break_on_hyphens=False)
    lines = ["# Gallery of vavaz-plot pictures", "",
             *wrap.wrap("Pictures drawn by `vavaz-plot` from the example case on a coarse grid "
                        "(the tidal inlet of `vavaz-example --size 75x50`, computed on the "
                        "subarea j 3 to 72, k 3 to 47). `scripts/gallery.py` makes them: it "
                        "generates and runs the example and draws each picture with the command "
                        "line shown, here as a small PNG, and as a PDF at 300 dpi (`--format pdf "
                        "--dpi 300`). [Running vavaz](running.md#pictures-vavaz-plot) describes "
                        "the options."), ""]
    for name, heading, caption, options, file in GALLERY:
        command = " ".join(["vavaz-plot", *options, file])
        lines += [f"## {heading}", "", f"![{heading}](figures/gallery/{name}.png)", "",
                  *wrap.wrap(caption), "", "```", command, "```", ""]
    name, heading, _, options, file = GALLERY[0]
    command = " ".join(["vavaz-plot", "--format", "pdf", "--dpi", "300", *options, file])
    lines += ["## For a report: 300 dpi", "",
              *wrap.wrap(f"The first picture as a report takes it: "
                         f"[PDF](figures/gallery/{name}_300dpi.pdf) and "
                         f"[PNG](figures/gallery/{name}_300dpi.png) at 300 dpi "
                         f"(`--format png --dpi 300`)."), "", "```", command, "```", ""]
    with open(PAGE, "w") as f:
        f.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--pdf", help="folder of the PDFs (default BUILD/gallery/pdf)")
    args = parser.parse_args()
    work = os.path.join(args.build, "gallery")
    pdf_folder = args.pdf or os.path.join(work, "pdf")
    plot = os.path.join(args.build, "tools", "plot", "vavaz-plot")
    generated = make_run(args.build, os.path.join(work, "run"))
    os.makedirs(FIGURES, exist_ok=True)
    os.makedirs(pdf_folder, exist_ok=True)
    for name, _, _, options, file in GALLERY:
        png = draw(plot, generated, options, name, file, FIGURES, ["--dpi", str(PNG_DPI)])
        small_png(png)
        pdf = draw(plot, generated, options, name, file, pdf_folder,
                   ["--format", "pdf", "--dpi", "300"])
        print(png, pdf)
    name, _, _, options, file = GALLERY[0]
    for page, suffix in ((["--format", "pdf", "--dpi", "300"], ".pdf"), (["--dpi", "300"], ".png")):
        kept = draw(plot, generated, options, name, file, pdf_folder, page)
        report = os.path.join(FIGURES, f"{name}_300dpi{suffix}")
        os.replace(kept, report)
        if suffix == ".png":
            small_png(report)
        print(report)
    shutil.rmtree(os.path.join(FIGURES, "scratch"), ignore_errors=True)
    shutil.rmtree(os.path.join(pdf_folder, "scratch"), ignore_errors=True)
    write_page()
    print(PAGE)


if __name__ == "__main__":
    main()
