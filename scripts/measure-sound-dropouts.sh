#!/usr/bin/env bash
# Plays the demo through a real PulseAudio server and counts its drop-outs.
#
#   scripts/measure-sound-dropouts.sh [--busy] [--seconds N] [--build DIR] [--pacat MS]
#
# Starts, in a scratch folder and on its own socket and display, a PulseAudio
# server with one null sink (44.1 kHz float stereo) and an Xvfb server; records
# the sink's monitor with parec while the demo (SDL_AUDIODRIVER=pulseaudio,
# windowed, no dialog) plays N seconds (default 30) of the show; with --busy,
# `stress-ng --cpu 2` keeps both cores busy meanwhile. Then the recording is
# aligned with the decoded sound track and its runs of digital silence and
# skipped stretches are counted (scripts/count_dropouts.py). Everything it
# started is stopped before it ends. With --pacat MS, a bare `pacat` plays the
# decoded track with MS milliseconds of server buffer instead of the demo:
# what the sound server alone manages under the same load.
#
# PulseAudio will not run as root: as root, name a plain user to run the
# servers and the demo as, with MEASURE_USER=name (the build folder must be
# readable by that user). MEASURE_KEEP=folder keeps the recording and the
# decoded track there. On a machine shared with other work, MEASURE_NICE=-10
# (as root) runs the servers, the demo and stress-ng ahead of that work, so
# that they compete only with each other, as on a machine of their own.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
busy=0
seconds=30
build="$here/../build"
pacat_ms=""
while [ $# -gt 0 ]; do
  case "$1" in
    --busy) busy=1 ;;
    --seconds) seconds="$2"; shift ;;
    --build) build="$2"; shift ;;
    --pacat) pacat_ms="$2"; shift ;;
    *) echo "usage: $0 [--busy] [--seconds N] [--build DIR] [--pacat MS]" >&2; exit 2 ;;
  esac
  shift
done
build="$(cd "$build" && pwd)"

if [ "$(id -u)" -eq 0 ]; then
  if [ -z "${MEASURE_USER:-}" ]; then
    echo "$0: PulseAudio does not run as root; set MEASURE_USER to a plain user" >&2
    exit 2
  fi
  args=(--seconds "$seconds" --build "$build")
  [ "$busy" -eq 1 ] && args+=(--busy)
  [ -n "$pacat_ms" ] && args+=(--pacat "$pacat_ms")
  exec nice -n "${MEASURE_NICE:-0}" runuser -u "$MEASURE_USER" -- env -u MEASURE_USER ${MEASURE_KEEP:+MEASURE_KEEP="$MEASURE_KEEP"} "$0" "${args[@]}"
fi

for tool in pulseaudio parec pactl Xvfb sox python3; do
  command -v "$tool" >/dev/null || { echo "$0: needs $tool" >&2; exit 1; }
done
[ "$busy" -eq 0 ] || command -v stress-ng >/dev/null || { echo "$0: needs stress-ng" >&2; exit 1; }

work="$(mktemp -d /tmp/sound-dropouts.XXXXXX)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The sound server: private runtime folder and socket, no autospawn, no other modules.
export XDG_RUNTIME_DIR="$work/run" PULSE_RUNTIME_PATH="$work/run/pulse"
export PULSE_SERVER="unix:$work/pulse.socket" PULSE_CLIENTCONFIG="$work/client.conf"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
echo "autospawn = no" > "$PULSE_CLIENTCONFIG"
cat > "$work/server.pa" <<EOF
load-module module-null-sink sink_name=recorder format=float32le rate=44100 channels=2
load-module module-native-protocol-unix socket=$work/pulse.socket auth-anonymous=1
set-default-sink recorder
EOF
pulseaudio --daemonize=no --exit-idle-time=-1 -n -F "$work/server.pa" --log-target=file:"$work/pulse.log" &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null || { echo "$0: PulseAudio did not start (see below)" >&2; cat "$work/pulse.log" >&2; exit 1; }

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
pids+=($!)
read -r -t 10 number <&"$displayfd" || { echo "$0: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

sox "$build/data/music/[pELMAR] Tolmire.ogg" -t raw -e signed -b 16 "$work/track.raw"

parec -d recorder.monitor --format=float32le --rate=44100 --channels=2 --raw --latency-msec=1000 > "$work/recording.f32" &
recorder=$!
pids+=($recorder)
if [ "$busy" -eq 1 ]; then
  stress-ng --cpu 2 --timeout "$((seconds + 5))s" --temp-path "$work" --quiet &
  pids+=($!)
fi
sleep 0.5
if [ -n "$pacat_ms" ]; then
  pacat --format=s16le --rate=44100 --channels=2 --raw --latency-msec="$pacat_ms" "$work/track.raw" > "$work/demo.log" 2>&1 &
  player="pacat, ${pacat_ms} ms buffer"
else
  (cd "$build/data" && SDL_AUDIODRIVER=pulseaudio exec ../demo --no-dialog --windowed --batch) > "$work/demo.log" 2>&1 &
  player="demo"
fi
demo=$!
pids+=($demo)
sleep "$seconds"
kill -TERM "$demo" 2>/dev/null || true
wait "$demo" 2>/dev/null || true
sleep 0.5
kill -TERM "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true
[ -z "${MEASURE_KEEP:-}" ] || cp "$work/recording.f32" "$work/track.raw" "$MEASURE_KEEP/"

echo "$player ${seconds} s, $([ "$busy" -eq 1 ] && echo 'stress-ng --cpu 2 beside it' || echo 'nothing else started')"
python3 "$here/count_dropouts.py" "$work/recording.f32" "$work/track.raw"
