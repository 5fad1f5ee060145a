#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang++ in build-fuzz/ and runs one of them. Warnings are not
# errors there: clang's -Wconversion covers sign conversions that the g++ builds do not.
#   scripts/fuzz.sh TARGET SECONDS [extra libFuzzer options]
# TARGET is parameter_file, transport_table or grid_file. The run starts from the seed corpus that
# tests/fuzz/make_seeds.sh writes to build-fuzz/seeds/TARGET and keeps what it finds in build-fuzz/corpus/TARGET; a crash, leak or
# sanitizer report ends it with a non-zero status and leaves the input in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh TARGET SECONDS}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS}
shift 2
case "$target" in
  parameter_file | transport_table | grid_file) ;;
  *) echo "fuzz.sh: unknown target $target (parameter_file, transport_table, grid_file)" >&2; exit 2 ;;
esac
if [[ ! -f build-fuzz/CMakeCache.txt ]]; then
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVAVAZ_FUZZ=ON -DVAVAZ_TESTS=OFF -DVAVAZ_BENCHMARKS=OFF -DVAVAZ_WERROR=OFF >/dev/null
fi
mkdir -p build-fuzz/findings
# clang's warnings go to a file; a failed build shows it.
cmake --build build-fuzz -j"${FUZZ_JOBS:-2}" --target "fuzz_$target" >build-fuzz/findings/build.log 2>&1 ||
  { cat build-fuzz/findings/build.log; exit 1; }
[[ -d build-fuzz/seeds/$target ]] || tests/fuzz/make_seeds.sh build-fuzz >>build-fuzz/findings/build.log 2>&1
mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
# Leaks inside libhdf5 on corrupt files are listed in the suppressions, not ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# libnetcdf sizes some allocations from the file's header (a name length, a dimension); such a
# request is the library's: ASan refuses it with a null, as the library expects of a failed
# allocation, instead of ending the run as a finding.
limits=(-rss_limit_mb=1024)
export ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=512:${ASAN_OPTIONS:-}"
modes=()
if [[ $target == grid_file ]]; then
  # Corrupt files also crash inside libnetcdf and libhdf5. The run goes on past them (each input
  # in a child process) and the reports are sorted afterwards (triage, below): only the engine's
  # fail the run.
  limits=(-rss_limit_mb=2048 -malloc_limit_mb=1048576)
  modes=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi
log="build-fuzz/findings/$target.log"
fuzzStatus=0
"build-fuzz/tests/fuzz/fuzz_$target" -max_total_time="$seconds" "${limits[@]}" "${modes[@]}" \
  -timeout=10 -max_len=65536 -print_final_stats=1 -close_fd_mask=1 -dict="tests/fuzz/$target.dict" \
  -artifact_prefix="build-fuzz/findings/$target/" "$@" \
  "build-fuzz/corpus/$target" "build-fuzz/seeds/$target" 2>"$log" || fuzzStatus=$?
grep -E "^#[0-9]+:? .*(DONE|cov:)|stat::(number_of_executed_units|peak_rss)|INFO: fuzzed for" "$log" | tail -3 || true
# Each report is put to its owner: the engine, when a frame of the engine (a function in vavaz::, a
# source file under src/ or tests/fuzz/) is the first known frame of the stack that failed, or of
# the memory the failure touched (the frame whose stack holds it, the stack that allocated or
# freed it), or of a leak's allocation; otherwise the library of the first known frame. A
# library's copy into the engine's buffer (strncpy into a name array of ours) is the engine's;
# a fault in libhdf5 on its own memory is the library's, although the engine is further down every
# stack. Findings of the engine fail the run; the libraries' are listed with their count.
triage() {
  awk '
    function frameOwner(line) {
      # A sanitizer interceptor (strncpy, memcpy) or the allocator stands for whoever called it.
      if (line ~ /__interceptor_|__asan_|__sanitizer| in (malloc|calloc|realloc|free|operator new|operator delete)/) return ""
      if (line ~ /vavaz::|\/src\/[a-z_]+\/[a-z_]+\.(cpp|h):|\/tests\/fuzz\/[a-z_]+\.(cpp|h):/) return "ours"
      if (line ~ /libnetcdf|libhdf5|libproj|libcurl|libz|libsz/) return "library"
      return ""
    }
    /ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)/ {
      inReport = 1; owner = ""; library = 0; stackOpen = 1; what = $0; next
    }
    /runtime error:/ { print "ours: " $0; ours++ }
    # A new stack within the report: the memory the failure touched, or the next leak.
    inReport && /(is located in stack of thread|allocated by thread|freed by thread|leak of [0-9]+ byte)/ {
      stackOpen = 1
    }
    inReport && / #[0-9]+ / {
      frame = frameOwner($0)
      if (stackOpen && frame != "") {
        stackOpen = 0
        if (frame == "ours") owner = "ours"; else library = 1
      }
    }
    inReport && /^SUMMARY:/ {
      if (owner == "") owner = (what ~ /libFuzzer: (timeout|out-of-memory)/ || !library) ? "ours" : "library"
      sub(/ \(BuildId: [0-9a-f]+\)/, "")
      print owner ": " $0
      if (owner == "ours") ours++
      inReport = 0
    }
    END { exit ours > 0 }' "$@"
}
reports="build-fuzz/findings/$target.reports"
cp "$log" "$reports"
if [[ ${#modes[@]} -gt 0 ]]; then
  for input in "build-fuzz/findings/$target"/*; do
    [[ -f $input ]] || continue
    timeout 60 "build-fuzz/tests/fuzz/fuzz_$target" "${limits[@]}" -timeout=10 "$input" \
      >>"$reports" 2>&1 || true
  done
fi
triageStatus=0
triage "$reports" | sort | uniq -c || triageStatus=1
if [[ ${#modes[@]} -gt 0 ]]; then exit "$triageStatus"; fi
[[ $fuzzStatus -eq 0 && $triageStatus -eq 0 ]]
