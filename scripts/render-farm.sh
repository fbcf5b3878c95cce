#!/usr/bin/env bash
# Renders a capture on several machines with GNU parallel: each host renders
# parts of the range (`--part K/N`, whole 2-second segments of the video, the
# same bytes on every machine), sends its finished segments back as a tar
# stream, and the video is joined here without encoding again, with the sound
# track, exactly as `--jobs` joins it on one machine.
#
#   scripts/render-farm.sh [-S LOGINS | --sshloginfile FILE] [--parts N]
#       [--per-host J] [--program PATH] [--data DIR] -- --capture OUT.mp4 [OPTIONS]
#
#   -S LOGINS            hosts as GNU parallel takes them ("host1,2/host2,:"; ":"
#                        is this machine); default ":"
#   --sshloginfile FILE  the hosts, one a line (parallel's --sshloginfile)
#   --parts N            parts of the range (default: 2 a host slot)
#   --per-host J         parts rendered at a time on each host (default 1: one
#                        process, all of the host's processors)
#   --program PATH       the program on the hosts (default: this build tree's
#                        demo, for a build tree all hosts share at the same path;
#                        "tolmire" for an installed package)
#   --data DIR           the show's data folder on the hosts (default: this
#                        build tree's data; "" for an installed package)
#   OPTIONS              the capture's options (--size, --fps, --from, --to,
#                        --supersample); --frames, --jobs and --part are not taken
#
# A part that fails is named (from parallel's job log); the segments of the
# others stay in the parts folder beside OUT.mp4 (".OUT.mp4.parts"), and
# nothing gets the name OUT.mp4. Then `PROGRAM --capture OUT.mp4 OPTIONS`
# here renders only the missing segments and joins, or
# `PROGRAM --capture OUT.mp4 OPTIONS --part K/N` renders part K on any
# machine (its segments to be copied into the parts folder). Exit code: 0,
# 1 when a part or the join failed, 2 on a bad command line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

logins=":"
loginfile=""
parts=""
perHost=1
program="$root/build/demo"
data="$root/build/data"
while [ $# -gt 0 ]; do
  case "$1" in
    -S) logins="$2"; shift 2 ;;
    --sshloginfile) loginfile="$2"; shift 2 ;;
    --parts) parts="$2"; shift 2 ;;
    --per-host) perHost="$2"; shift 2 ;;
    --program) program="$2"; shift 2 ;;
    --data) data="$2"; shift 2 ;;
    --) shift; break ;;
    -h|--help) sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "render-farm.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
command -v parallel >/dev/null || { echo "render-farm.sh: GNU parallel is not installed (apt-get install parallel)" >&2; exit 1; }

# The capture's options; the output's path is made absolute for the join.
options=()
output=""
while [ $# -gt 0 ]; do
  case "$1" in
    --capture) output="$2"; shift 2 ;;
    --frames|--jobs|--part) echo "render-farm.sh: $1 is not taken here" >&2; exit 2 ;;
    *) options+=("$1"); shift ;;
  esac
done
[ -n "$output" ] || { echo "render-farm.sh: no --capture OUT.mp4 given" >&2; exit 2; }
case "$output" in /*) ;; *) output="$PWD/$output" ;; esac
folder="$(dirname "$output")"
name="$(basename "$output")"
partsFolder="$folder/.$name.parts"

hostArgs=(-S "$logins")
[ -n "$loginfile" ] && hostArgs=(--sshloginfile "$loginfile")
if [ -z "$parts" ]; then
  if [ -n "$loginfile" ]; then hosts=$(grep -cv '^[[:space:]]*\(#\|$\)' "$loginfile" || true)
  else hosts=$(tr ',' '\n' <<<"$logins" | grep -c .); fi
  parts=$(( 2 * (hosts > 0 ? hosts : 1) * perHost ))
fi

# One part on a host: render it into a scratch folder there, then its
# segments and the settings note as a tar stream on stdout (parallel keeps
# each job's output whole, so the streams follow one another).
quoted="$(printf '%q ' "${options[@]}")"
dataSetting=""
[ -n "$data" ] && dataSetting="TOLMIRE_DATA=$(printf '%q' "$data")"
remote="scratch=\$(mktemp -d) && trap 'rm -rf \"\$scratch\"' EXIT && \
$dataSetting $(printf '%q' "$program") --capture \"\$scratch/$name\" $quoted --part {}/$parts >&2 && \
tar -C \"\$scratch/.$name.parts\" -cf - ."

mkdir -p "$partsFolder"
joblog="$(mktemp)"
trap 'rm -f "$joblog"' EXIT
echo "render-farm.sh: $parts parts on ${loginfile:-$logins}" >&2
status=0
parallel "${hostArgs[@]}" -j "$perHost" --group --halt never --joblog "$joblog" "$remote" ::: $(seq 1 "$parts") |
  tar -C "$partsFolder" -x -i -f - || status=$?
failed=$(awk 'NR > 1 && $7 != 0 { print $NF }' "$joblog" | sort -n | tr '\n' ' ')
if [ "$status" -ne 0 ] || [ -n "$failed" ]; then
  for part in $failed; do echo "render-farm.sh: part $part/$parts failed on its host (see its messages above)" >&2; done
  echo "render-farm.sh: the finished segments are kept in '$partsFolder'; '$program --capture $output ${options[*]}' renders what is missing here and joins" >&2
  exit 1
fi

# The join: every segment is here, so nothing is rendered again.
if [ -n "$data" ]; then export TOLMIRE_DATA="$data"; fi
"$program" --capture "$output" "${options[@]}" --jobs 1
