#!/usr/bin/python3
"""vavaz-plot: pictures (PNG, PDF or SVG) of vavaz grid files, for a quick look or a report.

  vavaz-plot [-o FOLDER] [--format png|pdf|svg] [--dpi N] [--size WxH[cm|mm]] [--degrees]
             [--item NAME]... [--set N] [--point J,K | --at POINT] FILE...

By default each file gets the pictures of its kind. A result map file gives four maps: the mean
transport with arrows turned to east and north, the initial rate of bed change on a scale centred
on zero, the new bed and the bed change of the step (the last two only when the file holds the new
bed). A time-series file gives the transport over time at one point (--point, --at, or by default
the point of the largest mean transport). A lightweight morphology file gives one map per record.

--item NAME draws the item NAME of any grid file instead (its item name such as "H", "Hs",
"Bathymetry", "avrg. Ps", or its variable name), inputs included, at the set --set N (the step
number, from 0 as in the parameter file); made from several items: speed (the current speed
|(P, Q)|/H of a hydrodynamic set, with arrows), flux (|(P, Q)|, with arrows) and transport (Ps and
Qs, with arrows). With a point (--point, --at) the item is also drawn over the sets at that point,
and the point is marked on the map.

A point is given as grid indices of the hydrodynamic grid (--point J,K or --at j=J,k=K), in the
coordinates of the file's CRS (--at x=X,y=Y), in degrees (--at lon=LON,lat=LAT), or as two numbers
--at A,B in the coordinates the axes show (the CRS's, or longitude and latitude with --degrees).
The cell holding the point is taken; its indices, coordinates and distance from the point asked
go to standard error. A point outside the grid is an error.

Maps carry a colour bar (beside a tall map, under a wide one, as long as the map's side), an arrow
key with magnitude and unit where there are arrows, a scale bar, an arrow to true north and a title
with the item, its unit and the time it stands for. Land (bed at or above the land value of the
file), points where nothing moves and dry points of speed and flux are grey. Georeferenced files
are drawn in their projected coordinates (longitude and latitude for a LONG/LAT grid), labelled
in them or, with --degrees, with a graticule in degrees; others in the local grid metres.

The pictures go beside the file (or into FOLDER), named after it (FILE_transport.png,
FILE_h_set_003.pdf, FILE_point_J_K.svg, ...); their paths are printed on standard output.
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.realpath(__file__))
# Beside this script in the source and build trees; installed, where CMake puts the package.
for folder in (HERE, os.path.normpath(os.path.join(HERE, "@VAVAZ_PLOT_PACKAGE_DIR@"))):
    if os.path.isdir(os.path.join(folder, "vavaz_pictures")):
        sys.path.insert(0, folder)
        break

from vavaz_pictures import (FORMATS, Options, Page, PictureError, parse_point,  # noqa: E402
                            parse_size, plot_file)


def size(text):
    try:
        return parse_size(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error))


def parser():
    description, epilog = __doc__.split("\n\n", 2)[2], None
    p = argparse.ArgumentParser(prog="vavaz-plot", description=description, epilog=epilog,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("files", nargs="+", metavar="FILE")
    p.add_argument("-o", "--output", metavar="FOLDER", help="folder of the pictures")
    p.add_argument("--format", choices=FORMATS, default="png",
                   help="picture format (default png)")
    p.add_argument("--dpi", type=float, default=100.0,
                   help="dots per inch, also of the fields in PDF and SVG (default 100)")
    p.add_argument("--size", metavar="WxH", type=size,
                   help="page size in inches, or with cm or mm (default 8x6.5 for maps, 8x4.5 "
                        "over time)")
    p.add_argument("--degrees", action="store_true",
                   help="label maps in longitude and latitude, with a graticule")
    p.add_argument("--item", action="append", default=[], metavar="NAME",
                   help="draw this item (repeatable); speed, flux, transport are made from items")
    p.add_argument("--set", type=int, metavar="N", help="set (step from 0) of --item (default 0)")
    where = p.add_mutually_exclusive_group()
    where.add_argument("--point", metavar="J,K", help="point by grid indices (as --at j=J,k=K)")
    where.add_argument("--at", metavar="POINT",
                       help="point as j=J,k=K, x=X,y=Y, lon=LON,lat=LAT or A,B in the axes' "
                            "coordinates")
    return p


def main(argv=None):
    p = parser()
    args = p.parse_args(argv)
    if not args.dpi > 0:
        p.error(f"--dpi {args.dpi}: expected a number above 0")
    if args.set is not None and not args.item:
        p.error("--set chooses the set of --item: name the items to draw")
    try:
        at = None
        if args.point:
            at = parse_point("j={},k={}".format(*args.point.split(",", 1))
                             if "," in args.point else args.point)
        elif args.at:
            at = parse_point(args.at)
        options = Options(args.output, Page(args.format, args.dpi, args.size), args.degrees,
                          args.item, args.set, at)
        for path in args.files:
            written, notes = plot_file(path, options)
            for note in notes:
                print(f"vavaz-plot: {note}", file=sys.stderr)
            for picture in written:
                print(picture, flush=True)
    except PictureError as error:
        sys.exit(f"vavaz-plot: {error}")


if __name__ == "__main__":
    main()
