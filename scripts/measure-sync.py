#!/usr/bin/env python3
"""Measures how well the live show's picture and sound agree on a real sound server.

    scripts/measure-sync.py [--build DIR] [--cpus LIST] [--server pulseaudio|pipewire]
                            [--check] [--keep DIR]

Starts, in a scratch folder, a sound server with one null sink (44.1 kHz float
stereo) on its own socket and an Xvfb server; records the sink's monitor with
parec (every block read is stamped with the monotonic clock); runs the demo
(windowed, no dialog, pinned to --cpus, default 0,1) with TOLMIRE_SYNC_LOG, so
that each presented frame's show time is logged against the same clock; and
types keys into its window: Space (pause) at 6 s, Space (resume) at 8 s, Right
(5 s on) at 11 s, Escape at 15 s. The recording is then aligned sample by
sample with the decoded sound track (the show hands each track sample to the
server as value / 32768, so a recorded frame of music equals a track frame).

Prints:
  offset     picture time - sound heard (median, 5 and 95 % and their spread),
             over the playing stretches, the picture's time taken between the
             frames presented before and after each instant
  pause      how long after Space the sound stopped; how much of the track was
             heard again (or skipped) on resume; how long after resume the
             picture moved on
  cuts       the largest step between two recorded samples where the sound
             leaves or rejoins the track (pause, resume, seek, the end), as a
             share of full scale; a cut without a ramp steps by the music's own
             level (0.2-0.6), a ramp by a few thousandths
With --check the figures are held to loose bounds (a loaded machine) that each
fault still fails: |median offset| <= 60 ms, the sound stopped within 150 ms of
Space, on resume nothing heard twice and no more than 15 ms skipped (the
ramps down and up are 10 ms of the track scaled, so -10 ms is exact), the picture moving within
150 ms of resume, no cut step over 0.05; and, the sink unloaded, the demo must
end at start with the "No sound device" message and exit code 1, and mid-show
play on, say once that the sound is lost and once that it is back when the
sink returns, and end cleanly on SIGTERM. Exit code 1 when one fails, 77
(skip) when no server starts.

The timestamps say when parec received each block; the earliest arrival of
the whole run stands for the moment the sound was rendered, so the figures
lean towards the sound being early by the sink's own latency (a null sink
renders ahead of its clock by 1-3 ms at the show's buffer size).
As root PulseAudio runs with explicit modules (no configuration of its own).
"""
import argparse
import array
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RATE = 44100
KEY_FRAMES = 4
SKIP = 77


def monotonic():
    return time.clock_gettime(time.CLOCK_MONOTONIC)


class Recorder(threading.Thread):
    """Reads parec's raw output, stamping every block with the clock."""

    def __init__(self, process):
        super().__init__(daemon=True)
        self.process = process
        self.data = bytearray()
        self.stamps = []   # (clock, frames received so far)

    def run(self):
        out = self.process.stdout
        while True:
            block = os.read(out.fileno(), 4096)
            if not block:
                return
            now = monotonic()
            self.data += block
            self.stamps.append((now, len(self.data) // 8))


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def start_server(kind, work, env):
    socket = os.path.join(work, 'native')
    env['PULSE_SERVER'] = 'unix:' + socket
    env['PULSE_CLIENTCONFIG'] = os.path.join(work, 'client.conf')
    with open(env['PULSE_CLIENTCONFIG'], 'w') as f:
        f.write('autospawn = no\n')
    env['XDG_RUNTIME_DIR'] = os.path.join(work, 'run')
    os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700, exist_ok=True)
    log = open(os.path.join(work, 'server.log'), 'w')
    if kind == 'pulseaudio':
        if not shutil.which('pulseaudio'):
            return None
        env['PULSE_RUNTIME_PATH'] = os.path.join(work, 'run', 'pulse')
        command = ['pulseaudio', '-n', '--daemonize=no', '--system=false', '--exit-idle-time=-1',
                   '-L', 'module-null-sink sink_name=out format=float32le rate=44100 channels=2',
                   '-L', 'module-native-protocol-unix socket=%s auth-anonymous=1' % socket]
        server = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
        helpers = [server]
    else:
        for tool in ('pipewire', 'pipewire-pulse', 'wireplumber', 'dbus-run-session'):
            if not shutil.which(tool):
                return None
        # PipeWire, its session manager (which links streams to sinks; it wants
        # a D-Bus session of its own) and its PulseAudio service on our socket.
        server = subprocess.Popen(['pipewire'], env=env, stdout=log, stderr=subprocess.STDOUT)
        time.sleep(0.5)
        manager = subprocess.Popen(['dbus-run-session', '--', 'wireplumber'], env=env, stdout=log,
                                   stderr=subprocess.STDOUT)
        pulse = subprocess.Popen(['pipewire-pulse'], env=env, stdout=log, stderr=subprocess.STDOUT)
        os.makedirs(os.path.join(env['XDG_RUNTIME_DIR'], 'pulse'), exist_ok=True)
        env['PULSE_SERVER'] = 'unix:' + os.path.join(env['XDG_RUNTIME_DIR'], 'pulse', 'native')
        helpers = [server, manager, pulse]
    ok = wait_for(lambda: subprocess.run(['pactl', 'info'], env=env, capture_output=True).returncode == 0, 10)
    if ok and kind != 'pulseaudio':
        # The graph at the track's rate, so that the recording stays sample-exact (no resampling).
        subprocess.run(['pw-metadata', '-n', 'settings', '0', 'clock.force-rate', '44100'], env=env,
                       capture_output=True)
        subprocess.run(['pactl', 'load-module', 'module-null-sink', 'sink_name=out', 'format=float32le',
                        'rate=44100', 'channels=2'], env=env, capture_output=True)
    if ok:
        subprocess.run(['pactl', 'set-default-sink', 'out'], env=env, capture_output=True)
    if not ok:
        for h in helpers:
            h.terminate()
        return None
    return helpers


def start_display(work, env):
    read, write = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1024x768x24', '-nolisten', 'tcp',
                             '-noreset'], pass_fds=[write], stderr=open(os.path.join(work, 'xvfb.log'), 'w'))
    os.close(write)
    number = b''
    while not number.endswith(b'\n'):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    env['DISPLAY'] = ':' + number.decode().strip()
    return xvfb


def find_window(env, pid):
    for _ in range(200):
        found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--pid', str(pid)], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.05)
    return None


def key(env, window, name):
    subprocess.run(['xdotool', 'mousemove', '--window', window, '100', '100', 'windowfocus', window], env=env,
                   capture_output=True)
    before = monotonic()
    subprocess.run(['xdotool', 'key', name], env=env, capture_output=True)
    return (before + monotonic()) / 2


def load_track(path, frames):
    raw = subprocess.run(['sox', path, '-t', 'raw', '-e', 'signed', '-b', '16', '-'], capture_output=True).stdout
    track = array.array('h')
    track.frombytes(raw[:frames * 4])
    return track


class Aligner:
    """Finds recorded frames in the track: exact matches of KEY_FRAMES frames."""

    def __init__(self, track):
        self.track = track
        self.bytes = track.tobytes()
        self.index = {}
        for frame in range(len(track) // 2 - KEY_FRAMES):
            k = self.bytes[frame * 4:(frame + KEY_FRAMES) * 4]
            if k in self.index:
                old = self.index[k]
                self.index[k] = old + [frame] if isinstance(old, list) else [old, frame]
            else:
                self.index[k] = frame

    def find(self, rec_bytes, n, expected):
        k = rec_bytes[n * 4:(n + KEY_FRAMES) * 4]
        if k == b'\0' * len(k):
            return None
        if expected is not None and 0 <= expected < len(self.track) // 2 - KEY_FRAMES and \
                self.bytes[expected * 4:(expected + KEY_FRAMES) * 4] == k:
            return expected
        hit = self.index.get(k)
        if hit is None:
            return None
        if isinstance(hit, list):
            return min(hit, key=lambda f: abs(f - (expected or 0)))
        return hit


def to_s16(data):
    values = array.array('f')
    values.frombytes(bytes(data[:len(data) - len(data) % 8]))
    return array.array('h', (max(-32768, min(32767, int(round(v * 32768.0)))) for v in values))


def picture_time(frames, t):
    """Show time of the picture at clock t, between the frames presented around it."""
    lo, hi = 0, len(frames) - 1
    if t < frames[0][0] or t >= frames[-1][0]:
        return None
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if frames[mid][0] <= t:
            lo = mid
        else:
            hi = mid
    (t0, s0), (t1, s1) = frames[lo][:2], frames[hi][:2]
    if s1 < s0 or s1 - s0 > 0.2:   # a seek or the pause between them
        return s0
    return s0 + (s1 - s0) * (t - t0) / (t1 - t0)


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * (len(ordered) - 1) + 0.5))]


series = []


def analyse(rec, stamps, track, frames, events, args):
    aligner = Aligner(track)
    rec_bytes = rec.tobytes()
    count = len(rec) // 2
    origin = min(t - n / RATE for t, n in stamps)   # clock of recorded frame 0 (earliest arrival)

    def clock(n):
        return origin + n / RATE

    # Track frame of every recorded frame that continues the track exactly (None elsewhere).
    matched = [None] * count
    expected = None
    n = 0
    while n < count - KEY_FRAMES:
        f = aligner.find(rec_bytes, n, expected)
        if f is None:
            expected = None
            n += 1
            continue
        matched[n] = f
        expected = f + 1
        n += 1
    # Offset over the playing stretches: every 10 ms of matched sound, from a
    # second after the sound began (a null sink that was idle takes up to its
    # idle block, 2 s, to render a new stream; the picture waits meanwhile).
    first_sound = next((n for n in range(count) if matched[n] is not None), 0)
    quiet = [(0, clock(first_sound) + 1.0), (events['pause'] - 0.05, events['resume'] + 0.3), (events['seek'] - 0.05, events['seek'] + 0.6),
             (events['escape'] - 0.05, 1e18)]
    offsets = []
    offsets_at = []
    for n in range(0, count, RATE // 100):
        if matched[n] is None:
            continue
        t = clock(n)
        if any(a <= t <= b for a, b in quiet):
            continue
        shown = picture_time(frames, t)
        if shown is not None:
            offsets.append(shown - matched[n] / RATE)
            offsets_at.append((t - events['start'], shown - matched[n] / RATE))
    # Pause: the last frame of the track heard after Space, the first after resume.
    pause_at, resume_at = events['pause'], events['resume']
    stop_n = None
    for n in range(max(0, int((pause_at - origin) * RATE)), min(count, int((resume_at - origin) * RATE))):
        if matched[n] is not None:
            stop_n = n
    restart_n = None
    for n in range(max(0, int((resume_at - origin) * RATE)), count):
        if matched[n] is not None:
            restart_n = n
            break
    # Cuts: where the sound leaves the track or rejoins it, how far the sample
    # next to the last (or first) exact one lies from the track's own.
    def deviation(n, f):
        if not 0 <= f < len(track) // 2 or not 0 <= n < count:
            return 0
        return max(abs(rec[2 * n + c] - track[2 * f + c]) for c in range(2))

    steps = []
    for event in ('pause', 'resume', 'seek', 'escape'):
        start = max(1, int((events[event] - origin - 0.1) * RATE))
        end = min(count - 1, int((events[event] - origin + (2.0 if event == 'escape' else 0.8)) * RATE))
        largest = 0
        for n in range(start, end):
            if matched[n - 1] is not None and (matched[n] is None or matched[n] != matched[n - 1] + 1):
                largest = max(largest, deviation(n, matched[n - 1] + 1))   # leaves the track
            if matched[n] is not None and (matched[n - 1] is None or matched[n - 1] != matched[n] - 1):
                largest = max(largest, deviation(n - 1, matched[n] - 1))   # rejoins it
        steps.append((event, largest / 32768.0))
    series.extend(offsets_at)
    moved = None
    held = None
    for t, s, _ in frames:
        if t < resume_at:
            held = s
        elif held is not None and s > held + 1e-6:
            moved = t - resume_at
            break

    # Drop-outs: runs of digital silence over 1 ms while the track plays.
    dropouts, silent_ms, run = 0, 0.0, 0
    for n in range(first_sound, count):
        t = clock(n)
        playing = not any(a <= t <= b for a, b in quiet[1:])
        if playing and rec[2 * n] == 0 and rec[2 * n + 1] == 0 and matched[n] is None:
            run += 1
            continue
        if run > RATE // 1000 and n < count - 1 and matched[n] is not None:
            dropouts += 1
            silent_ms += run * 1000.0 / RATE
        run = 0

    result = {}
    print('start      sound first heard %.2f s after the first frame' % (clock(first_sound) - frames[0][0]))
    print('server %s, demo pinned to %s, load: %s' % (args.server, args.cpus, os.getloadavg()))
    if offsets:
        med, p5, p95 = statistics.median(offsets), percentile(offsets, 0.05), percentile(offsets, 0.95)
        print('offset     median %+.1f ms, 5 %% %+.1f ms, 95 %% %+.1f ms, spread %.1f ms (%d points)'
              % (med * 1e3, p5 * 1e3, p95 * 1e3, (p95 - p5) * 1e3, len(offsets)))
        result['median'] = med
    else:
        print('offset     no matched sound')
    if stop_n is not None and restart_n is not None:
        stop_delay = clock(stop_n) - pause_at
        replay = (matched[stop_n] - matched[restart_n]) / RATE
        print('pause      sound stopped %.1f ms after Space; on resume %.1f ms heard again (negative: skipped), '
              'sound back %.1f ms after Space' % (stop_delay * 1e3, replay * 1e3, (clock(restart_n) - resume_at) * 1e3))
        result['stop'] = stop_delay
        result['replay'] = replay
    else:
        print('pause      no sound around the pause')
    if moved is not None:
        print('           picture moved on %.1f ms after resume' % (moved * 1e3))
        result['moved'] = moved
    print('drop-outs  %d (%.0f ms of silence)%s' % (dropouts, silent_ms, ', stress-ng --cpu 2 on the same processors'
                                                    if args.busy else ''))
    print('cuts       largest step: ' + ', '.join('%s %.4f' % s for s in steps))
    result['step'] = max(s for _, s in steps)
    return result


def unload_sinks(env):
    """Unloads every null sink, by module index (PipeWire's service knows no names here)."""
    listed = subprocess.run(['pactl', 'list', 'short', 'modules'], env=env, capture_output=True, text=True).stdout
    for line in listed.splitlines():
        fields = line.split()
        if len(fields) > 1 and fields[1] == 'module-null-sink':
            subprocess.run(['pactl', 'unload-module', fields[0]], env=env, capture_output=True)


def check_outputs_going(build, env):
    """With the server's only output gone: at start, the "No sound device"
    message and exit code 1; mid-show, the show plays on, says so once and
    takes the sound back when an output returns. Returns the failures."""
    failures = []
    demo_env = dict(env, SDL_VIDEODRIVER='offscreen')
    demo_env.pop('DISPLAY', None)
    command = [os.path.join(build, 'demo'), '--no-dialog', '--windowed', '--batch']
    data = os.path.join(build, 'data')
    sink = 'module-null-sink sink_name=out format=float32le rate=44100 channels=2'.split()
    unload_sinks(env)
    for driver in (None, 'pulseaudio'):   # the default choice, and SDL's PulseAudio named
        run_env = dict(demo_env, SDL_AUDIODRIVER=driver) if driver else demo_env
        try:
            run = subprocess.run(command, cwd=data, env=run_env, capture_output=True, text=True, timeout=60)
            said = 'No sound device' in run.stderr
            print('no output  at start%s: exit code %d, %s' % (', SDL_AUDIODRIVER=' + driver if driver else '',
                  run.returncode, 'the message said' if said else 'no message: ' + run.stderr[-300:]))
            if run.returncode != 1 or not said:
                failures.append('no output at start')
        except subprocess.TimeoutExpired:
            print('no output  at start: the demo did not end')
            failures.append('no output at start')
    subprocess.run(['pactl', 'load-module'] + sink, env=env, capture_output=True)
    subprocess.run(['pactl', 'set-default-sink', 'out'], env=env, capture_output=True)
    demo = subprocess.Popen(command, cwd=data, env=demo_env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    time.sleep(3.0)
    unload_sinks(env)
    time.sleep(2.5)
    subprocess.run(['pactl', 'load-module'] + sink, env=env, capture_output=True)
    subprocess.run(['pactl', 'set-default-sink', 'out'], env=env, capture_output=True)
    time.sleep(3.0)
    demo.send_signal(signal.SIGTERM)
    try:
        _, err = demo.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        demo.kill()
        _, err = demo.communicate()
    lost, back = err.count('sound device was lost'), err.count('sound is back')
    print('no output  mid-show: exit code %d, lost said %d time(s), back said %d time(s)' % (demo.returncode, lost, back))
    if demo.returncode != 0 or lost != 1 or back != 1:
        failures.append('no output mid-show')
    return failures


def check(result, failures):
    if abs(result.get('median', 1.0)) > 0.060:
        failures.append('offset')
    if result.get('stop', 1.0) > 0.150:
        failures.append('pause stop')
    if not -0.015 <= result.get('replay', 1.0) <= 0.005:   # the two 5 ms ramps count as -10 ms
        failures.append('resume sample')
    if result.get('moved', 1.0) > 0.150:
        failures.append('picture after resume')
    if result.get('step', 1.0) > 0.05:
        failures.append('cut step')
    if failures:
        print('FAILED: ' + ', '.join(failures))
        return 1
    print('within bounds')
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument('--build', default=os.path.join(here, '..', 'build'))
    parser.add_argument('--cpus', default='0,1')
    parser.add_argument('--server', default='pulseaudio', choices=['pulseaudio', 'pipewire'])
    parser.add_argument('--check', action='store_true')
    parser.add_argument('--keep')
    parser.add_argument('--busy', action='store_true', help='stress-ng --cpu 2 on the same processors meanwhile')
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    for tool in ('parec', 'pactl', 'Xvfb', 'xdotool', 'sox', 'taskset'):
        if not shutil.which(tool):
            print('measure-sync: needs %s' % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix='measure-sync.')
    env = dict(os.environ)
    for name in ('SDL_AUDIODRIVER', 'SDL_VIDEODRIVER', 'PULSE_SINK'):
        env.pop(name, None)
    started = []
    try:
        helpers = start_server(args.server, work, env)
        if helpers is None:
            print('measure-sync: no %s server starts here (see %s/server.log)' % (args.server, work))
            return SKIP
        started += helpers
        started.append(start_display(work, env))
        parec = subprocess.Popen(['parec', '-d', 'out.monitor', '--format=float32le', '--rate=44100', '--channels=2',
                                  '--raw', '--latency-msec=10'], env=env, stdout=subprocess.PIPE)
        started.append(parec)
        recorder = Recorder(parec)
        recorder.start()
        log = os.path.join(work, 'frames.log')
        demo_env = dict(env, TOLMIRE_SYNC_LOG=log)
        time.sleep(0.5)
        demo = subprocess.Popen(['taskset', '-c', args.cpus, os.path.join(build, 'demo'), '--no-dialog', '--windowed',
                                 '--batch'], cwd=os.path.join(build, 'data'), env=demo_env,
                                stdout=open(os.path.join(work, 'demo.log'), 'w'), stderr=subprocess.STDOUT)
        started.append(demo)
        if args.busy:
            started.append(subprocess.Popen(['taskset', '-c', args.cpus, 'stress-ng', '--cpu', '2', '--timeout', '40s',
                                             '--quiet'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        window = find_window(env, demo.pid)
        if window is None:
            print('measure-sync: the demo showed no window')
            return 1
        wait_for(lambda: os.path.exists(log) and os.path.getsize(log) > 0, 30)
        first = monotonic()
        events = {'start': first}
        for at, name, keyname in ((6.0, 'pause', 'space'), (8.0, 'resume', 'space'), (11.0, 'seek', 'Right'),
                                  (15.0, 'escape', 'Escape')):
            time.sleep(max(0.0, first + at - monotonic()))
            events[name] = key(env, window, keyname)
        try:
            demo.wait(15)
        except subprocess.TimeoutExpired:
            print('measure-sync: the demo did not end after Escape')
        ended = monotonic()
        time.sleep(0.5)
        parec.terminate()
        recorder.join(5)
        print('demo ended %.2f s after Escape, exit code %s' % (ended - events['escape'], demo.returncode))
        frames = []
        with open(log) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3:
                    frames.append(tuple(float(p) for p in parts))
        rec = to_s16(recorder.data)
        track = load_track(os.path.join(build, 'data', 'music', '[pELMAR] Tolmire.ogg'), 40 * RATE)
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            with open(os.path.join(args.keep, 'recording.s16'), 'wb') as f:
                f.write(rec.tobytes())
            shutil.copy(log, args.keep)
        result = analyse(rec, recorder.stamps, track, frames, events, args)
        if args.keep:
            with open(os.path.join(args.keep, 'offsets.txt'), 'w') as f:
                f.writelines('%.3f %.4f\n' % point for point in series)
        if not args.check:
            return 0
        if args.server == 'pipewire':   # its service keeps a sink of its own (module-always-sink): never without output
            return check(result, [])
        return check(result, check_outputs_going(build, env))
    finally:
        for p in reversed(started):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
