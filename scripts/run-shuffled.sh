#!/usr/bin/env bash
# Runs the one-process suite (build/unit_tests, in the environment
# scripts/run-tests.sh gives it) in many random orders, to show that no test
# depends on what an earlier one left behind:
#  - SHUFFLE_RUNS seeds (default 20), from SHUFFLE_FIRST_SEED (default 1) on;
#  - SHUFFLE_JOBS runs at a time (default 1), each on a display of its own
#    (xvfb-run -a) and with a temporary folder of its own;
#  - STRESS_CPUS=N keeps N processors busy (stress-ng --cpu N) meanwhile;
#  - further arguments go to unit_tests (e.g. --gtest_filter=...).
# Prints every seed's result and time (logs in build/shuffled/seed-N.log) and
# ends non-zero when any seed failed; replay one with
#   unit_tests --gtest_shuffle --gtest_random_seed=N
# CI itself runs one fixed seed (scripts/run-tests.sh, SHUFFLE_SEED).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
runs="${SHUFFLE_RUNS:-20}"
first="${SHUFFLE_FIRST_SEED:-1}"
jobs="${SHUFFLE_JOBS:-1}"
stress_cpus="${STRESS_CPUS:-0}"
logs="$build/shuffled"
rm -rf "$logs"
mkdir -p "$logs"
[[ -x "$build/unit_tests" ]] || { echo "no $build/unit_tests: build first (scripts/setup.sh)" >&2; exit 1; }

stress_pid=""
cleanup() {
  [[ -n "$stress_pid" ]] && kill "$stress_pid" 2>/dev/null && wait "$stress_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT
if (( stress_cpus > 0 )); then
  stress-ng --cpu "$stress_cpus" --timeout 0 --quiet &
  stress_pid=$!
fi

# run_seed SEED: one shuffled run; its status line goes to the seed's .result file.
run_seed() {
  local seed="$1" start=$SECONDS status=0
  local tmp
  tmp="$(mktemp -d "/tmp/tolmire-shuffled-$seed-XXXXXX")"
  (cd "$build" && TEST_TMPDIR="$tmp" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 \
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" ./unit_tests --gtest_shuffle \
    --gtest_random_seed="$seed" --gtest_brief=1 "${@:2}") > "$logs/seed-$seed.log" 2>&1 || status=$?
  rm -rf "$tmp"
  local failed
  failed="$(grep -a '^\[  FAILED  \] [A-Za-z]' "$logs/seed-$seed.log" | grep -av ' listed below' | sed 's/^\[  FAILED  \] //; s/ (.*//' | sort -u | tr '\n' ' ' || true)"
  if (( status == 0 )); then
    echo "seed $seed: passed in $((SECONDS - start)) s" > "$logs/seed-$seed.result"
  else
    echo "seed $seed: FAILED (status $status) in $((SECONDS - start)) s: ${failed:-see $logs/seed-$seed.log}" > "$logs/seed-$seed.result"
  fi
  cat "$logs/seed-$seed.result"
}

echo "== $runs shuffled runs from seed $first, $jobs at a time, stress-ng --cpu $stress_cpus; load: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$SECONDS
seed_pids=()
for ((seed = first; seed < first + runs; ++seed)); do
  while (( $(jobs -rp | wc -l) >= jobs + (stress_cpus > 0 ? 1 : 0) )); do wait -n || true; done
  run_seed "$seed" "$@" &
  seed_pids+=($!)
  sleep 1   # xvfb-run -a: two servers started at the same moment can pick the same display number
done
for pid in "${seed_pids[@]}"; do wait "$pid" || true; done   # not stress-ng, which runs until the end
failures=0
for ((seed = first; seed < first + runs; ++seed)); do
  grep -q passed "$logs/seed-$seed.result" 2>/dev/null || failures=$((failures + 1))
done
echo "== $runs runs in $((SECONDS - start)) s, $failures failed; load: $(cut -d' ' -f1-3 /proc/loadavg)"
(( failures == 0 ))
