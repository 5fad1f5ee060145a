"""What the client checks share: skipping (exit status 77, a CTest skip) where a client program is
not installed, and the files of the prepared run."""
import os
import shutil
import sys

SKIP = 77


def need(*programs):
    for program in programs:
        if shutil.which(program) is None:
            print(f"skipped: {program} is not installed (scripts/install-deps.sh installs it)")
            sys.exit(SKIP)


def run_files(folder):
    generated = os.path.join(folder, "generated")
    return (os.path.join(generated, "estuary_hd.nc"),
            os.path.join(generated, "estuary_result.nc"),
            os.path.join(generated, "estuary_transport_ts.nc"))
