#!/usr/bin/env python3
"""Compares the outputs of two runs of the engine: every variable of every NetCDF file named, value
for value (bit for bit, NaN equal to NaN), and the run logs apart from times, process counts and
the lines that name when and how long. Usage: compare_runs.py DIR_A DIR_B LOG NETCDF...
Exit status 0 when identical, 1 with the differences on standard output."""
import os
import re
import sys

import netCDF4
import numpy as np

# Lines of the run log that differ between two runs of the same case by nature.
VOLATILE = re.compile(
    r"(System time|Processes used|Threads used|Wall-clock time|Points/sec|"
    r"Date|Time:|Started|Finished|started at|finished at|Execution)|^\s+\d{6,8}$", re.I)


def log_lines(path):
    with open(path, encoding="latin-1") as f:
        return [line.rstrip("\n") for line in f if not VOLATILE.search(line)]


def compare_nc(a, b):
    problems = []
    with netCDF4.Dataset(a) as da, netCDF4.Dataset(b) as db:
        if set(da.variables) != set(db.variables):
            return ["%s: variables differ" % os.path.basename(a)]
        for name in da.variables:
            va, vb = da.variables[name], db.variables[name]
            va.set_auto_mask(False)
            vb.set_auto_mask(False)
            x, y = np.asarray(va[...]), np.asarray(vb[...])
            if x.shape != y.shape:
                problems.append("%s:%s shapes %s %s" % (os.path.basename(a), name, x.shape, y.shape))
                continue
            if x.dtype.kind == "f":
                same = np.array_equal(x.view(np.uint8), y.view(np.uint8))
            else:
                same = np.array_equal(x, y)
            if not same:
                where = np.argwhere(x != y)
                problems.append("%s:%s differs at %d places, first %s (%r vs %r)" % (
                    os.path.basename(a), name, len(where), where[0].tolist() if len(where) else "?",
                    x[tuple(where[0])] if len(where) else None,
                    y[tuple(where[0])] if len(where) else None))
    return problems


def main():
    a, b, log = sys.argv[1:4]
    problems = []
    for name in sys.argv[4:]:
        problems += compare_nc(os.path.join(a, name), os.path.join(b, name))
    la, lb = log_lines(os.path.join(a, log)), log_lines(os.path.join(b, log))
    if la != lb:
        for i, (x, y) in enumerate(zip(la, lb)):
            if x != y:
                problems.append("log line %d: %r vs %r" % (i + 1, x, y))
                break
        else:
            problems.append("logs differ in length: %d vs %d lines" % (len(la), len(lb)))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
