#!/usr/bin/env bash
# The reliability half of the test run (scripts/run-tests.sh calls it):
#  1. builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer
#     into ./build-asan (with the fuzz targets of fuzz/);
#  2. runs the whole GoogleTest suite there (the bad-data matrix included, which
#     then starts the sanitized demo) with leak checking off: Mesa unloads its
#     llvmpipe driver before the leak check, so the driver's leaks show as
#     unknown modules that no suppression can name, and the full unwinding
#     that would reach a nameable caller deadlocks inside the driver;
#  3. replays the fuzz regression inputs (fuzz/regressions/<target>/), then
#     fuzzes each target for FUZZ_SECONDS (default 45) from a seed corpus that
#     the project's data generator made, with leak checking on (the loaders
#     use no GL; tests/lsan.supp names the driver libraries). A crash fails the run; its input is
#     left in build-asan/fuzz/artifacts/ and belongs in fuzz/regressions/.
# Prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${ASAN_BUILD_DIR:-build-asan}"
fuzz_seconds="${FUZZ_SECONDS:-45}"
jobs="$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan.supp"

stage_start=$SECONDS
stage() { echo "== $1 ($((SECONDS - stage_start)) s so far)"; }

stage "sanitizer build in $build"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOLMIRE_SANITIZE=ON -DTOLMIRE_FUZZ=ON >/dev/null
cmake --build "$build" -j"$jobs"
build_seconds=$((SECONDS - stage_start))

stage "sanitizer tests"
tests_start=$SECONDS
ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir "$build" --output-on-failure -j1
tests_seconds=$((SECONDS - tests_start))

stage "fuzz runs (${fuzz_seconds} s each)"
fuzz_start=$SECONDS
fuzz_dir="$build/fuzz"
rm -rf "$fuzz_dir/corpus" "$fuzz_dir/artifacts"
mkdir -p "$fuzz_dir/artifacts"
"$build/fuzz/fuzz_seeds" "$fuzz_dir/corpus" "$build/data"
for target in camera_path jpeg ogg; do
  regressions="fuzz/regressions/$target"
  if compgen -G "$regressions/*" >/dev/null; then
    echo "-- fuzz_$target: replaying $regressions"
    "$build/fuzz/fuzz_$target" -runs=0 "$regressions"/* 2>&1 | tail -n 3
  fi
  echo "-- fuzz_$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$fuzz_dir/artifacts/${target}-" \
    "$fuzz_dir/corpus/$target" 2> "$fuzz_dir/$target.log" || {
      tail -n 60 "$fuzz_dir/$target.log"
      echo "fuzz_$target found a fault: see $fuzz_dir/artifacts/" >&2
      exit 1
    }
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$fuzz_dir/$target.log" || true
done
fuzz_seconds_total=$((SECONDS - fuzz_start))

echo "sanitizer build ${build_seconds} s, sanitizer tests ${tests_seconds} s, fuzzing ${fuzz_seconds_total} s"
