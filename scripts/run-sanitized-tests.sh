#!/usr/bin/env bash
# The reliability half of the test run (scripts/run-tests.sh calls it):
#  1. builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer
#     into ./build-asan (with the fuzz targets of fuzz/);
#  2. runs the whole GoogleTest suite there (the bad-data matrix included, which
#     then starts the sanitized demo) with leak checking on; the sanitized
#     programs keep the GL driver loaded to the end so that tests/lsan.supp can
#     name the driver's own leaks (platform/keep_modules_loaded.cpp);
#  3. soak: the sanitized demo renders the whole show SOAK_PASSES times (default
#     3) in one run at SOAK_FPS frames per show second (default 2) and prints its
#     heap in use and resident memory after each pass. A later pass whose heap
#     ends more than SOAK_HEAP_GROWTH_MB (default 1) above the first fails the
#     run, as does resident memory more than SOAK_GROWTH_MB (default 48) above
#     it: resident memory moves by some 20 MB from pass to pass as the GL
#     driver's allocator takes and returns pages, the heap count does not.
#     ASan's quarantine of freed blocks is off here: the GL driver frees and
#     allocates every frame, and the quarantine would hold up to 256 MB of
#     those whatever the show does;
#  4. replays the fuzz regression inputs (fuzz/regressions/<target>/), then
#     fuzzes each target (camera paths, JPEG textures, the Ogg sound track, the
#     font, the effect files; FUZZ_TARGETS names fewer) for FUZZ_SECONDS
#     (default 45) from a seed corpus
#     that the project's data generator made, with leak checking on and a limit
#     of FUZZ_MEMORY_MB (default 512) for any one allocation. The fuzzing
#     process itself grows with its corpus and with AddressSanitizer's
#     quarantine of freed blocks, which is bounded to FUZZ_QUARANTINE_MB
#     (default 16) here, and is held to FUZZ_PROCESS_MB (default 2048) as a
#     whole. A fault is an input that fails on its own: an input the fuzzer
#     saved for running out of memory or time or for a leak is run again alone,
#     under FUZZ_MEMORY_MB for the process and the same time-out; one that
#     passes there was the fuzzer's own growth or the machine's load, is set
#     aside in build-asan/fuzz/not-faults/ and fuzzing goes on for the time
#     left. An input that fails alone (and any crash) fails the run; it is
#     copied to fuzz/regressions/<target>/, to be committed there.
# Prints how long each stage took. SANITIZED_STAGES (default "tests soak fuzz")
# names the stages to run after the build, e.g. SANITIZED_STAGES=fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${ASAN_BUILD_DIR:-build-asan}"
fuzz_seconds="${FUZZ_SECONDS:-45}"
fuzz_memory_mb="${FUZZ_MEMORY_MB:-512}"
fuzz_process_mb="${FUZZ_PROCESS_MB:-2048}"
fuzz_quarantine_mb="${FUZZ_QUARANTINE_MB:-16}"
soak_passes="${SOAK_PASSES:-3}"
soak_fps="${SOAK_FPS:-2}"
soak_heap_growth_mb="${SOAK_HEAP_GROWTH_MB:-1}"
soak_growth_mb="${SOAK_GROWTH_MB:-48}"
stages=" ${SANITIZED_STAGES:-tests soak fuzz} "
wanted() { [[ "$stages" == *" $1 "* ]]; }
tests_seconds=0 soak_seconds=0 fuzz_seconds_total=0
jobs="$(nproc)"

# intercept_tls_get_addr=0: clang 14's runtime takes a dynamic TLS block that
# lands 16 bytes into a page for glibc 2.19's layout and reads its start and
# size from the 16 bytes before it, which on today's glibc are the allocator's
# own chunk header. The leak check then scans from an address like 0x1350 and
# its tracer dies ("Tracer caught signal 11"), with no leak check done; where
# the block lands follows the heap's layout, so a given test crashes on one
# machine and never on another. Without the interception the blocks are
# ordinary heap blocks, reached through the thread's vector of TLS blocks, and
# are scanned like any other.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:allocator_may_return_null=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
# Programs that the tests start on Wayland also ignore SDL's own leaks there
# (tests/desktop_session.cpp hands them these options instead).
wayland_suppressions="$(realpath -m "$build")/lsan-wayland.supp"
mkdir -p "$build"
cat "$root/tests/lsan.supp" "$root/tests/lsan-sdl-wayland.supp" > "$wayland_suppressions"
export LSAN_WAYLAND_OPTIONS="suppressions=$wayland_suppressions:print_suppressions=0"
# GTK's accessibility bridge has no session bus to reach under Xvfb and keeps
# what it set up for it; the setup dialog's tests run without it.
export NO_AT_BRIDGE=1
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/ubsan.supp"

stage_start=$SECONDS
stage() { echo "== $1 ($((SECONDS - stage_start)) s so far)"; }

stage "sanitizer build in $build"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOLMIRE_SANITIZE=ON -DTOLMIRE_FUZZ=ON >/dev/null
cmake --build "$build" -j"$jobs"
build_seconds=$((SECONDS - stage_start))

if wanted tests; then
stage "sanitizer tests"
tests_start=$SECONDS
# The live sound tests (a real PulseAudio or PipeWire) run in the plain build
# only: there the sanitized demo, its output lost and taken back, reports what
# SDL and libdbus keep of the real-time request (rtkit) made for libpulse's
# thread, 150-1200 bytes in libraries without symbols to name them by.
sanitized_ctest() {
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" ctest --test-dir "$build" --output-on-failure -E '^LiveSound\.' "$@"
}
# Prints the failed tests of the last ctest run other than those whose only
# fault is LeakSanitizer's own tracer crashing at exit ("Tracer caught signal"):
# the leak check then did not run at all, which is no finding about the
# program. A tracer crash beside any other finding counts as a failure.
failures_beyond_tracer_crashes() {
  local temporary="$build/Testing/Temporary"
  awk '
    FNR == NR { tracer_only[$0] = 1; next }
    { sub(/^[0-9]+:/, ""); if (!($0 in tracer_only)) print }
  ' <(awk '
    match($0, /^[0-9]+\/[0-9]+ Testing: /) { name = substr($0, RLENGTH + 1); tracer = 0; other = 0; next }
    /Tracer caught signal/ { tracer = 1 }
    /ERROR: (Address|Leak)Sanitizer|runtime error|\[  FAILED  \]/ { other = 1 }
    /^Test Failed\./ { if (tracer && !other) print name }
  ' "$temporary/LastTest.log") "$temporary/LastTestsFailed.log"
}
if ! sanitized_ctest -j1; then
  [[ -s "$build/Testing/Temporary/LastTestsFailed.log" ]] || { echo "sanitizer tests: ctest failed" >&2; exit 1; }
  real_failures="$(failures_beyond_tracer_crashes)"
  if [[ -n "$real_failures" ]]; then
    echo "sanitizer tests failed:" >&2
    echo "$real_failures" >&2
    exit 1
  fi
  echo "== LeakSanitizer's tracer crashed at the exit of the tests above (not a leak); running them once more"
  sanitized_ctest --rerun-failed -j1
fi
tests_seconds=$((SECONDS - tests_start))
fi

if wanted soak; then
stage "soak: the whole show ${soak_passes} times at ${soak_fps} frames per second"
soak_start=$SECONDS
(cd "$build/data" && ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=0" SDL_VIDEODRIVER=offscreen \
  ../demo --benchmark --fps "$soak_fps" --repeat "$soak_passes") > "$build/soak.txt" 2> "$build/soak.err" || {
  tail -n 40 "$build/soak.err"
  echo "soak: the demo failed" >&2
  exit 1
}
grep -E "^overall:|^resident memory" "$build/soak.txt"
grep -E "^heap in use" "$build/soak.txt"
# after_pass LINE LIMIT: every later pass of the line ends at most LIMIT MB above the first
after_pass() {
  awk -v line="$1" -v limit="$2" -v passes="$soak_passes" '
    index($0, line) == 1 {
      found = 1
      split($0, parts, ":"); n = split(parts[2], mb, " ")
      if (n != passes) { print "soak: " n " figures for " passes " passes: " $0; exit 1 }
      for (i = 2; i <= n; ++i)
        if (mb[i] > mb[1] + limit) { printf "soak: %s: pass %d ends %.2f MB above the first\n", line, i, mb[i] - mb[1]; exit 1 }
    }
    END { if (!found) { print "soak: no figures for " line; exit 1 } }' "$build/soak.txt" >&2
}
after_pass "heap in use after each pass" "$soak_heap_growth_mb"
after_pass "resident memory after each pass" "$soak_growth_mb"
soak_seconds=$((SECONDS - soak_start))
fi

if wanted fuzz; then
stage "fuzz runs (${fuzz_seconds} s each)"
fuzz_start=$SECONDS
fuzz_dir="$build/fuzz"
rm -rf "$fuzz_dir/corpus" "$fuzz_dir/artifacts" "$fuzz_dir/not-faults"
mkdir -p "$fuzz_dir/artifacts"
"$build/fuzz/fuzz_seeds" "$fuzz_dir/corpus" "$build/data"
fuzz_asan_options="$ASAN_OPTIONS:quarantine_size_mb=$fuzz_quarantine_mb"
# One input alone: the whole process and any one allocation under the limit.
alone_limits=(-rss_limit_mb="$fuzz_memory_mb" -malloc_limit_mb="$fuzz_memory_mb" -timeout=10)
# replay_alone TARGET FILE...: true when every file runs cleanly on its own.
replay_alone() {
  local target="$1"; shift
  ASAN_OPTIONS="$fuzz_asan_options" "$build/fuzz/fuzz_$target" "${alone_limits[@]}" -runs=1 "$@"
}
# fault TARGET FILE LOG: reports an input that fails alone and keeps it.
fault() {
  mkdir -p "fuzz/regressions/$1"
  cp "$2" "fuzz/regressions/$1/"
  tail -n 60 "$3"
  echo "fuzz_$1 found a fault: $(basename "$2") fails on its own (its replay: $3);" \
    "kept in fuzz/regressions/$1/ (commit it there)" >&2
  exit 1
}
fuzz_target() {
  local target="$1" deadline=$((SECONDS + fuzz_seconds)) round=0 artifacts artifact
  while (( SECONDS < deadline )); do
    round=$((round + 1))
    artifacts="$fuzz_dir/artifacts/$target-$round"
    mkdir -p "$artifacts"
    if ASAN_OPTIONS="$fuzz_asan_options" "$build/fuzz/fuzz_$target" -max_total_time=$((deadline - SECONDS)) \
      -timeout=10 -rss_limit_mb="$fuzz_process_mb" -malloc_limit_mb="$fuzz_memory_mb" -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$fuzz_dir/corpus/$target" 2> "$fuzz_dir/$target-$round.log"; then
      grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$fuzz_dir/$target-$round.log" || true
      return 0
    fi
    artifact="$(find "$artifacts" -type f | head -n 1)"
    if [[ -z "$artifact" ]]; then
      tail -n 60 "$fuzz_dir/$target-$round.log"
      echo "fuzz_$target failed without saving an input (see $fuzz_dir/$target-$round.log)" >&2
      exit 1
    fi
    case "$(basename "$artifact")" in
      oom-*|timeout-*|leak-*|slow-unit-*) ;;
      *) fault "$target" "$artifact" "$fuzz_dir/$target-$round.log" ;;
    esac
    grep -E "^==[0-9]+== ERROR: libFuzzer|^==[0-9]+==ERROR: LeakSanitizer|ERROR: libFuzzer" \
      "$fuzz_dir/$target-$round.log" | head -n 2 || true
    replay_alone "$target" "$artifact" > "$artifact.replay.log" 2>&1 || fault "$target" "$artifact" "$artifact.replay.log"
    mkdir -p "$fuzz_dir/not-faults"
    mv "$artifact" "$fuzz_dir/not-faults/$target-$(basename "$artifact")"
    echo "-- fuzz_$target: $(basename "$artifact") runs cleanly alone (the fuzzer's own growth or load," \
      "not a fault); fuzzing on for the $((deadline - SECONDS)) s left"
  done
}
for target in ${FUZZ_TARGETS:-camera_path jpeg ogg font effect}; do
  regressions="fuzz/regressions/$target"
  if compgen -G "$regressions/*" >/dev/null; then
    echo "-- fuzz_$target: replaying $regressions"
    replay_alone "$target" "$regressions"/* > "$fuzz_dir/$target-regressions.log" 2>&1 || {
      tail -n 60 "$fuzz_dir/$target-regressions.log"
      echo "fuzz_$target: an input of $regressions fails again" >&2
      exit 1
    }
    tail -n 1 "$fuzz_dir/$target-regressions.log"
  fi
  echo "-- fuzz_$target"
  fuzz_target "$target"
done
fuzz_seconds_total=$((SECONDS - fuzz_start))
fi

echo "sanitizer build ${build_seconds} s, sanitizer tests ${tests_seconds} s, soak ${soak_seconds} s, fuzzing ${fuzz_seconds_total} s"
