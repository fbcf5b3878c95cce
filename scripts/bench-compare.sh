#!/usr/bin/env bash
# Compares the speed and the pictures of the work tree's demo with those of an
# older commit, in one run so that both see the same machine load.
#
#   scripts/bench-compare.sh [options] REF
#
# REF (a commit, branch or tag) is checked out beside the work tree in
# build/bench-ref/src (a detached git worktree, kept for the next run) and
# built in build/bench-ref/build with the same CMake options as build/, through
# ccache where installed. The work tree is built in build/. Then
#   - both benchmarks (`demo --benchmark --json`) run alternately, RUNS times
#     each (old-new, then new-old, ...), each from its own build's data folder;
#   - per section the median over the runs of the median and 95th-percentile
#     frame times is printed for old and new, with the ratio new/old, and the
#     resident memory after the run;
#   - stills of both at the given show times are compared pixel by pixel:
#     largest and mean difference of a colour component (out of 255), pixels
#     that differ, pixels that differ by more than 2, and the structural
#     similarity (SSIM: 1 is equal, see render/picture_similarity.h); difference pictures
#     (difference x 32) are written beside the stills.
# The load average (uptime) is printed beside every run.
#
# Options (or the environment variable in brackets):
#   --fps N          benchmark steps per second of show time [FPS, default 4]
#   --runs N         benchmark runs of each build [RUNS, default 3]
#   --from S --to S  show time range of the benchmark [FROM, TO, default the whole show]
#   --stills "T..."  show times of the stills, "" for none
#                    [STILLS, default "10 30 60 100 121 140 160 176 180"]
#   --out DIR        where the JSON, stills and difference pictures go
#                    [OUT, default build/bench-compare]
#   --cpus LIST      run the benchmarks on these processors only (taskset's
#                    list, e.g. 0,1), with as many rasteriser threads: a
#                    machine of many cores then measures like the project's
#                    2-core one [CPUS, default all]
#   --own-threads    with --cpus: leave the rasteriser thread count to each
#                    program (LP_NUM_THREADS unset) [OWN_THREADS=1]
# Quick check: scripts/bench-compare.sh --fps 1 --runs 1 --stills "100" main
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
fps="${FPS:-4}"
runs="${RUNS:-3}"
from="${FROM:-}"
to="${TO:-}"
stills="${STILLS-10 30 60 100 121 140 160 176 180}"
out="${OUT:-$root/build/bench-compare}"
cpus="${CPUS:-}"
own_threads="${OWN_THREADS:-}"
ref=""

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while [ $# -gt 0 ]; do
  case "$1" in
    --fps) fps="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --from) from="$2"; shift 2 ;;
    --to) to="$2"; shift 2 ;;
    --stills) stills="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --own-threads) own_threads=1; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "bench-compare: unknown option $1" >&2; exit 2 ;;
    *) [ -z "$ref" ] || { echo "bench-compare: one REF only" >&2; exit 2; }; ref="$1"; shift ;;
  esac
done
[ -n "$ref" ] || { usage >&2; exit 2; }
for tool in git cmake jq; do
  command -v "$tool" >/dev/null || { echo "bench-compare: '$tool' is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
# On the chosen processors only, with one rasteriser thread for each (llvmpipe
# would start one a processor of the machine).
on_cpus=()
if [ -n "$cpus" ]; then
  command -v taskset >/dev/null || { echo "bench-compare: '--cpus' needs taskset (util-linux)" >&2; exit 1; }
  count="$(taskset -c "$cpus" nproc)" || { echo "bench-compare: no processors '$cpus'" >&2; exit 2; }
  on_cpus=(env LP_NUM_THREADS="$count" taskset -c "$cpus")
  [ -n "$own_threads" ] && on_cpus=(env -u LP_NUM_THREADS taskset -c "$cpus")
fi

commit="$(git -C "$root" rev-parse --verify "$ref^{commit}")" || { echo "bench-compare: no commit '$ref'" >&2; exit 1; }
new_build="$root/build"
ref_src="$root/build/bench-ref/src"
ref_build="$root/build/bench-ref/build"
# ccache speeds up the second build where it is installed (scripts/setup.sh
# does not install it); without it both are plain builds.
launcher=""
command -v ccache >/dev/null && launcher=ccache
cmake_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"
               -DCMAKE_C_COMPILER_LAUNCHER="$launcher")
jobs="${JOBS:-2}"

# --- builds ---
echo "== building the work tree (build/) and $ref ($(git -C "$root" rev-parse --short "$commit")) in build/bench-ref"
if [ -d "$ref_src" ]; then
  git -C "$ref_src" checkout -q --detach -f "$commit"
else
  mkdir -p "$(dirname "$ref_src")"
  git -C "$root" worktree add -q --detach "$ref_src" "$commit"
fi
cmake -S "$root" -B "$new_build" "${cmake_options[@]}" >/dev/null
cmake --build "$new_build" -j"$jobs" --target demo show_data bench_still_diff >/dev/null
cmake -S "$ref_src" -B "$ref_build" "${cmake_options[@]}" >/dev/null
cmake --build "$ref_build" -j"$jobs" --target demo show_data >/dev/null

mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.png
load() { uptime | sed 's/.*load average: //'; }

# --- benchmarks, alternately ---
range=()
[ -n "$from" ] && range+=(--from "$from")
[ -n "$to" ] && range+=(--to "$to")
bench() {   # bench old|new RUN
  local build="$ref_build"
  [ "$1" = new ] && build="$new_build"
  local file="$out/bench-$1-$2.json"
  local before
  before="$(load)"
  (cd "$build/data" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "${on_cpus[@]}" ../demo --benchmark --fps "$fps" "${range[@]}" --json \
    2>/dev/null >"$file")
  printf '  run %d %-3s overall median %6.2f ms  p95 %6.2f ms  resident %6.1f MB   load before: %s\n' "$2" "$1" \
    "$(jq '.overall.median_ms' "$file")" "$(jq '.overall.p95_ms' "$file")" "$(jq '.resident_mb[-1]' "$file")" "$before"
}
echo "== benchmark: ${runs} runs each, steps of 1/${fps} s${from:+, from $from}${to:+, to $to}${cpus:+, on processors $cpus}, alternating"
for run in $(seq 1 "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then bench old "$run"; bench new "$run"; else bench new "$run"; bench old "$run"; fi
done

# Median over the runs of one figure: figure old|new JQ-PATH
median_of() {
  jq -s "map($2) | sort | if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end" \
    "$out"/bench-"$1"-*.json
}
echo
printf '%-10s %9s %9s %7s   %9s %9s %7s   %9s %9s %7s\n' section "old med" "new med" ratio "old p95" "new p95" ratio \
  "old p99" "new p99" ratio
ratio() { jq -n "if $1 > 0 then $2 / $1 else 0 end"; }
row() {   # row NAME JQ-PATH-OF-THE-FIGURES
  local om nm op np o9 n9
  om="$(median_of old "$2.median_ms")"; nm="$(median_of new "$2.median_ms")"
  op="$(median_of old "$2.p95_ms")"; np="$(median_of new "$2.p95_ms")"
  # an older build's benchmark may give no 99th percentile: 0 then
  o9="$(median_of old "($2.p99_ms // 0)")"; n9="$(median_of new "($2.p99_ms // 0)")"
  printf '%-10s %9.2f %9.2f %7.3f   %9.2f %9.2f %7.3f   %9.2f %9.2f %7.3f\n' "$1" "$om" "$nm" "$(ratio "$om" "$nm")" \
    "$op" "$np" "$(ratio "$op" "$np")" "$o9" "$n9" "$(ratio "$o9" "$n9")"
}
mapfile -t sections < <(jq -r '.sections[].name' "$out/bench-old-1.json")
for name in "${sections[@]}"; do row "$name" ".sections[] | select(.name == \"$name\")"; done
row overall ".overall"
om="$(median_of old '.resident_mb[-1]')"; nm="$(median_of new '.resident_mb[-1]')"
printf '%-10s %9.1f %9.1f %7.3f   (MB after the run, median)\n' resident "$om" "$nm" "$(ratio "$om" "$nm")"

# --- stills ---
[ -n "$stills" ] || exit 0
echo
echo "== stills (difference out of 255; pictures in $out)"
printf '%7s %5s %9s %10s %7s %8s\n' time max mean differing over2 ssim
for t in $stills; do
  (cd "$ref_build/data" && SDL_VIDEODRIVER=offscreen ../demo --still "$t" "$out/still-$t-old.png" 2>/dev/null)
  (cd "$new_build/data" && SDL_VIDEODRIVER=offscreen ../demo --still "$t" "$out/still-$t-new.png" 2>/dev/null)
  read -r _ max _ mean _ differing _ over2 _ ssim < <("$new_build/bench_still_diff" "$out/still-$t-old.png" \
    "$out/still-$t-new.png" "$out/diff-$t.png")
  printf '%7s %5s %9s %10s %7s %8s\n' "$t" "$max" "$mean" "$differing" "$over2" "$ssim"
done
