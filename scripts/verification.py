#!/usr/bin/python3
"""Figures and tables of the manual's verification chapter (docs/manual/verification.md), made
from real runs of the engine:

1. each pure-current theory over a range of speeds, against an independent double-precision
   evaluation (tests/transport/reference/transport_reference.py);
2. the engine's Einstein integrals against their closed forms at integer Rouse numbers and a
   high-accuracy quadrature elsewhere;
3. the initial rate of bed change over a one-dimensional hump against the analytic rate, as the
   grid is refined;
4. the mass balance of boxes in the example case: the volume change against the net inflow.

Usage: /usr/bin/python3 scripts/verification.py [BUILD_DIR]   (default: build)
Writes docs/manual/figures/*.png and prints the figures quoted in the chapter.
"""
import math
import os
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import netCDF4  # noqa: E402
import numpy as np  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
ENGINE = os.path.join(BUILD, "src", "run", "vavaz")
EINSTEIN = os.path.join(BUILD, "tests", "transport", "einstein_values")
EXAMPLE = os.path.join(BUILD, "tools", "example", "vavaz-example")
FIGURES = os.path.join(ROOT, "docs", "manual", "figures")
sys.path.insert(0, os.path.join(ROOT, "tests", "transport", "reference"))
import transport_reference as ref  # noqa: E402

YEAR = 31557600.0
DAY = 86400.0
THEORIES = ["Engelund & Hansen", "Engelund & Fredsøe", "Zyserman & Fredsøe",
            "Meyer-Peter & Müller", "Ackers & White"]


def write_hydro(path, dx, bed, depth, flux_p, steps=1, time_step=3600.0):
    """A hydrodynamic file of the grid data file format: bed (k, j), and per step depth H and
    fluxes P (along j) and Q (along k) as arrays [step][k][j]."""
    nk, nj = bed.shape
    with netCDF4.Dataset(path, "w", format="NETCDF4") as f:
        f.Conventions = "CF-1.8"
        f.title = "verification"
        f.krv_application_title = "verification.py"
        f.krv_application_version = np.int32(1)
        f.krv_file_type = np.int32(1)
        f.krv_data_type = np.int32(1)
        f.krv_delete_value = np.float32(-1e-30)
        # Custom values: drying depth 1.5 × 0.01 m, land from a bed level of 10 m up.
        f.KRV_Misc = np.array([-1e-30, 0.01, -1e-30, 10.0, -1e-30, -1e-30, -1e-30], np.float32)
        f.createDimension("time", None)
        f.createDimension("y", nk)
        f.createDimension("x", nj)
        t = f.createVariable("time", "f8", ("time",))
        t.units = "seconds since 2020-01-01 00:00:00"
        t.calendar = "proleptic_gregorian"
        t.krv_time_axis = "equidistant_calendar"
        t.krv_time_step = time_step
        t[:] = np.arange(steps) * time_step
        for name, count, spacing in (("grid_x", nj, dx), ("grid_y", nk, dx)):
            axis = f.createVariable(name, "f8", (name[-1],))
            axis.units = "m"
            axis.krv_origin = 0.0
            axis.krv_spacing = spacing
            axis.krv_unit_code = np.int32(1000)
            axis[:] = np.arange(count) * spacing
        items = [("H", 100001, 1000, "m", depth), ("P", 100050, 4700, "m2 s-1", flux_p),
                 ("Q", 100050, 4700, "m2 s-1", np.zeros_like(flux_p))]
        for name, kind, unit, units, values in items:
            v = f.createVariable(name, "f4", ("time", "y", "x"), fill_value=np.float32(-1e-30))
            v.long_name = name
            v.krv_item_type = np.int32(kind)
            v.krv_unit_code = np.int32(unit)
            v.units = units
            v[:] = values
        b = f.createVariable("Bathymetry", "f4", ("y", "x"), fill_value=np.float32(-1e-30))
        b.long_name = "Bathymetry"
        b.krv_item_type = np.int32(100011)
        b.krv_unit_code = np.int32(1000)
        b.units = "m"
        b[:] = bed


def parameter_file(theory, chezy=50.0, d50=0.2, slope=0, extra=""):
    return f"""[KORVA_SEDIMENT_TRANSPORT]
  [Type_of_Simulation]
    Incl_Waves = 0
  EndSect
  [HD_Input_Data]
    File_Name = |hd.nc|
  EndSect
  [Case_Pure_Current]
    Transport_Theory = {theory}
    Critical_Shields_Parameter = 0.045
    Include_Bed_Slope_Effect = {slope}
  EndSect
  [Bed_Resistance]
    Bed_Resistance_Descr = 1
    Constant_Chezy = {chezy}
  EndSect
  [Sediment_Description]
    Porosity = 0.4
    Sediment_Size_d50 = {d50}
    Geometric_Deviation_Sg = 1.0
  EndSect
  [Subarea]
  EndSect
  [Miscellaneous_Options]
  EndSect
  [Output_Specification]
    File_Name = |result.nc|
    Save_Timeseries = 1
    File_Name_TS = |series.nc|
  EndSect
  [Morphological_Parameters]
    Morph_Scheme = 0
    Incl_Filter = 0
  EndSect
{extra}EndSect
"""


def run_engine(folder, text):
    with open(os.path.join(folder, "run.spc"), "w") as f:
        f.write(text)
    env = dict(os.environ, KORVA_PROGRESS="NONE", BUILDMODE="NIGHT")
    subprocess.run([ENGINE, "run.spc"], cwd=folder, env=env, check=True)


def item(path, long_name):
    with netCDF4.Dataset(path) as f:
        for v in f.variables.values():
            if getattr(v, "long_name", None) == long_name:
                return np.array(v[:], dtype=float)
    raise KeyError(long_name)


# ------------------------------------------------------------------------- 1. theories

def theories_over_speed():
    speeds = np.round(np.linspace(0.2, 2.4, 23), 3)
    h, chezy, d50 = 5.0, 50.0, 2e-4
    nk, nj = 4, 6
    rows = []
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(7, 7), sharex=True,
                                      gridspec_kw={"height_ratios": [3, 1.4]})
    for theory, name in enumerate(THEORIES):
        with tempfile.TemporaryDirectory() as folder:
            depth = np.full((len(speeds), nk, nj), h)
            flux = speeds[:, None, None] * h * np.ones((len(speeds), nk, nj))
            write_hydro(os.path.join(folder, "hd.nc"), 10.0, np.full((nk, nj), -h), depth, flux,
                        steps=len(speeds))
            run_engine(folder, parameter_file(theory, chezy, d50 * 1000))
            ps = item(os.path.join(folder, "series.nc"), "Ps")[:, 1, 2]  # m²/s, an inner face
        expected = np.array([ref.current_transport(
            (theory, float(v), h, chezy, 1, d50, 1.0, 0.045, 10.0, 2.65, False, 0.0, 0.0, 0.0, 0,
             1.0), {})[0] for v in speeds])
        moving = expected > 1e-12
        rel = np.abs(ps[moving] - expected[moving]) / expected[moving]
        zero_ok = bool(np.all(ps[~moving] == 0.0))
        rows.append((name, rel.max(), int(moving.sum()), zero_ok))
        line, = top.semilogy(speeds[moving], expected[moving], "-", lw=1)
        top.semilogy(speeds[moving], ps[moving], "o", ms=4, color=line.get_color(), label=name)
        bottom.semilogy(speeds[moving], np.maximum(rel, 1e-9), "o-", ms=3,
                        color=line.get_color())
    top.set_ylabel("transport q (m²/s)")
    top.set_title("Engine (dots) against double-precision reference (lines)\n"
                  "h = 5 m, C = 50 m$^{1/2}$/s, d50 = 0.2 mm, uniform sediment")
    top.legend(fontsize=8)
    bottom.set_xlabel("current speed V (m/s)")
    bottom.set_ylabel("relative difference")
    bottom.axhline(1e-5, color="grey", lw=0.8, ls="--")
    fig.tight_layout()
    fig.savefig(os.path.join(FIGURES, "theories_over_speed.png"), dpi=90)
    plt.close(fig)
    print("1. Theories over 0.2-2.4 m/s (23 speeds): largest relative difference to the reference")
    for name, worst, count, zero_ok in rows:
        print(f"   {name:24s} {worst:9.2e} over {count:2d} speeds with transport;"
              f" zero below the threshold: {'yes' if zero_ok else 'NO'}")
    return rows


# ------------------------------------------------------------------------- 2. Einstein

def einstein_closed(a, z):
    """J-scaled integrals in closed form for z = 1 and z = 2."""
    j = 0.216 * a ** (z - 1.0) / (1.0 - a) ** z
    la = math.log(a)
    if z == 1:
        first = -la - (1.0 - a)
        second = -la * la / 2.0 + 1.0 + a * la - a
    else:
        first = 1.0 / a + 2.0 * la - a
        second = -2.0 + (la + 1.0) / a + la * la - a * la + a
    return j * first, j * second


def einstein_integrals():
    heights = [10 ** e for e in np.linspace(-4, -0.3, 12)]
    rouse = [0.2, 0.5, 1.0, 1.5, 2.0, 3.0]
    pairs = [(a, z) for a in heights for z in rouse]
    args = [text for a, z in pairs for text in (f"{a:.9g}", f"{z:g}")]
    out = subprocess.run([EINSTEIN] + args, check=True, capture_output=True, text=True).stdout
    engine = {}
    for (a, z), line in zip(pairs, out.splitlines()):
        parts = [float(x) for x in line.split()]
        engine[(a, z)] = (parts[0], parts[2], parts[3])  # A as the engine took it, I1, I2
    worst = {"closed": 0.0, "quadrature": 0.0}
    fig, ax = plt.subplots(figsize=(7, 4.5))
    for z in rouse:
        a_list, e1, r1 = [], [], []
        for a in heights:
            a32, i1, i2 = engine[(a, z)]
            if z in (1.0, 2.0):
                x1, x2 = einstein_closed(a32, int(z))
                kind = "closed"
            else:
                x1, x2 = ref.einstein(a32, z)
                kind = "quadrature"
            worst[kind] = max(worst[kind], abs(i1 - x1) / abs(x1), abs(i2 - x2) / abs(x2))
            a_list.append(a32)
            e1.append(i1)
            r1.append(x1)
        line, = ax.loglog(a_list, r1, "-", lw=1)
        ax.loglog(a_list, e1, "o", ms=4, color=line.get_color(), label=f"z = {z:g}")
    ax.set_xlabel("relative reference level A = a/h")
    ax.set_ylabel("$I_1$ (with the factor 0.216)")
    ax.set_title("Einstein's $I_1$: engine (dots), closed form at z = 1, 2 and\n"
                 "double-precision quadrature elsewhere (lines)")
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(FIGURES, "einstein_integrals.png"), dpi=90)
    plt.close(fig)
    print("2. Einstein integrals I1 and I2, A from 1e-4 to 0.5, z from 0.2 to 3: largest relative"
          f" difference {worst['closed']:.2e} against the closed forms (z = 1, 2),"
          f" {worst['quadrature']:.2e} against the quadrature")
    return worst


# ------------------------------------------------------------------------- 3. 1-D hump

def hump(dx):
    """A Gaussian hump in a channel of uniform discharge: returns the largest difference between
    the engine's dz/dt and the analytic rate over the hump, m/day."""
    length, h0, amp, width, x0 = 2000.0, 5.0, 1.0, 200.0, 1000.0
    qw, chezy, d50, s, porosity = 5.0, 50.0, 2e-4, 2.65, 0.4
    nj = int(round(length / dx)) + 1
    nk = 3
    x = np.arange(nj) * dx
    bed = -h0 + amp * np.exp(-((x - x0) / width) ** 2)
    depth = -bed
    with tempfile.TemporaryDirectory() as folder:
        write_hydro(os.path.join(folder, "hd.nc"), dx, np.tile(bed, (nk, 1)),
                    np.tile(depth, (1, nk, 1)), np.full((1, nk, nj), qw))
        run_engine(folder, parameter_file(0, chezy, d50 * 1000))
        rate = item(os.path.join(folder, "result.nc"), "init. dz/dt")[0, 1, :]  # m/day
    # Engelund & Hansen with a Chezy number: q = K·V^5, V = qw/h, so
    # dz/dt = -1/(1-n)·dq/dx = 5·K·V^5/h·dh/dx/(1-n), with h = -bed.
    g = 9.80665
    k_eh = 0.05 * chezy ** 2 / g * (1.0 / (chezy ** 2 * (s - 1) * d50)) ** 2.5 * \
        math.sqrt((s - 1) * g * d50 ** 3)
    v = qw / depth
    dhdx = 2.0 * amp * (x - x0) / width ** 2 * np.exp(-((x - x0) / width) ** 2)
    exact = 5.0 * k_eh * v ** 5 / depth * dhdx / (1.0 - porosity) * DAY
    # The face transport sits half a cell downstream: dz/dt at j is centred on the point.
    inner = (x > x0 - 3 * width) & (x < x0 + 3 * width)
    return x, rate, exact, float(np.max(np.abs(rate[inner] - exact[inner]))), \
        float(np.max(np.abs(exact)))


def hump_convergence():
    spacings = [80.0, 40.0, 20.0, 10.0, 5.0]
    errors = []
    fig, (left, right) = plt.subplots(1, 2, figsize=(10, 4))
    for dx in spacings:
        x, rate, exact, err, scale = hump(dx)
        errors.append(err)
        if dx in (80.0, 20.0):
            left.plot(x, rate, "o", ms=3, label=f"engine, dx = {dx:g} m")
    left.plot(x, exact, "k-", lw=1, label="analytic")
    left.set_xlim(300, 1700)
    left.set_xlabel("x (m)")
    left.set_ylabel("dz/dt (m/day)")
    left.set_title("Initial rate of bed change over a hump")
    left.legend(fontsize=8)
    right.loglog(spacings, errors, "o-", label="largest difference")
    ref_line = errors[0] * (np.array(spacings) / spacings[0]) ** 2
    right.loglog(spacings, ref_line, "k--", lw=0.8, label="second order")
    right.set_xlabel("grid spacing dx (m)")
    right.set_ylabel("|engine − analytic| (m/day)")
    right.set_title("Convergence as the grid is refined")
    right.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(FIGURES, "hump_convergence.png"), dpi=90)
    plt.close(fig)
    orders = [math.log(errors[i] / errors[i + 1], 2) for i in range(len(errors) - 1)]
    print(f"3. Hump: largest rate {scale:.4f} m/day; largest difference per dx "
          + ", ".join(f"{dx:g} m: {e:.2e}" for dx, e in zip(spacings, errors))
          + "; observed orders " + ", ".join(f"{o:.2f}" for o in orders))
    return spacings, errors, orders


# ------------------------------------------------------------------------- 4. box balance

def box_balance():
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([EXAMPLE, "--size", "150x100", "--sets", "6", folder], check=True,
                       capture_output=True)
        os.rename(os.path.join(folder, "estuary_hd.nc"), os.path.join(folder, "hd.nc"))
        run_engine(folder, parameter_file(0, 50.0, 0.2))
        result = os.path.join(folder, "result.nc")
        ps = item(result, "avrg. Ps")[0] / YEAR  # m²/s
        qs = item(result, "avrg. Qs")[0] / YEAR
        rate = item(result, "init. dz/dt")[0] / DAY  # m/s
        with netCDF4.Dataset(result) as f:
            dx = float(f.variables["grid_x"].krv_spacing)
            dy = float(f.variables["grid_y"].krv_spacing)
    porosity = 0.4
    nk, nj = rate.shape
    rng = np.random.default_rng(7)
    change, inflow = [], []
    for _ in range(60):
        j1, j2 = sorted(rng.integers(2, nj - 2, 2))
        k1, k2 = sorted(rng.integers(2, nk - 2, 2))
        # Volume of bed change (with pores) against the net solid inflow through the box's faces.
        volume = rate[k1:k2 + 1, j1:j2 + 1].sum() * dx * dy * (1.0 - porosity)
        net = ((ps[k1:k2 + 1, j1 - 1] - ps[k1:k2 + 1, j2]).sum() * dy
               + (qs[k1 - 1, j1:j2 + 1] - qs[k2, j1:j2 + 1]).sum() * dx)
        change.append(volume)
        inflow.append(net)
    change, inflow = np.array(change), np.array(inflow)
    scale = np.max(np.abs(inflow))
    worst = float(np.max(np.abs(change - inflow)) / scale)
    fig, ax = plt.subplots(figsize=(5.5, 5))
    ax.plot(inflow * YEAR, change * YEAR, "o", ms=4)
    lim = scale * YEAR * 1.05
    ax.plot([-lim, lim], [-lim, lim], "k-", lw=0.8)
    ax.set_xlabel("net inflow through the box faces (m³/year)")
    ax.set_ylabel("(1 − n) × volume of bed change (m³/year)")
    ax.set_title("Mass balance of 60 boxes in the example inlet")
    fig.tight_layout()
    fig.savefig(os.path.join(FIGURES, "box_balance.png"), dpi=90)
    plt.close(fig)
    print(f"4. Boxes: largest imbalance {worst:.2e} of the largest net inflow"
          f" ({scale * YEAR:.0f} m³/year), over 60 boxes")
    return worst


if __name__ == "__main__":
    for program in (ENGINE, EINSTEIN, EXAMPLE):
        if not os.access(program, os.X_OK):
            sys.exit(f"verification.py: {program} is missing; build first (cmake --build build)")
    os.makedirs(FIGURES, exist_ok=True)
    theories_over_speed()
    einstein_integrals()
    hump_convergence()
    box_balance()
