#!/usr/bin/env python3
"""Counts the drop-outs in a recording of the demo's sound.

    count_dropouts.py RECORDING TRACK

RECORDING: raw float32 little-endian stereo at 44.1 kHz, as recorded from a
sound server's monitor of the demo's output (parec --format=float32le --raw).
TRACK: the same sound track decoded to raw signed 16-bit little-endian stereo
(sox TRACK.ogg -t raw -e signed -b 16 TRACK.raw).

The demo writes each track sample as value / 32768 at full volume, so every
recorded frame inside the music equals a track frame exactly. The recording is
aligned with the track on its first sound and walked frame by frame; where it
stops matching, the stretch that follows is found again in the track:
- a drop-out is a run of exact digital silence where the track has sound;
- track audio skipped is the jump forward in the track after a drop-out (or
  after a mismatch without silence).
Prints one line per drop-out and a summary line:
    dropouts N, silence S ms, skipped K ms, music M s
"""
import array
import sys

RATE = 44100
KEY_FRAMES = 4          # frames that identify a place in the track
SEARCH_SECONDS = 10     # the index covers this much track beyond the recording


def read_values(path, typecode):
    values = array.array(typecode)
    with open(path, 'rb') as f:
        values.frombytes(f.read())
    if sys.byteorder != 'little':
        values.byteswap()
    return values


def load_recording(path):
    values = read_values(path, 'f')
    values = values[: len(values) - len(values) % 2]
    return array.array('i', (int(round(v * 32768.0)) for v in values))


def load_track(path):
    return read_values(path, 'h')


def key_at(samples, frame):
    return tuple(samples[2 * frame: 2 * (frame + KEY_FRAMES)])


def index_track(track, frames):
    index = {}
    for frame in range(frames - KEY_FRAMES):
        index.setdefault(key_at(track, frame), frame)
    return index


def silent(rec, frame):
    return rec[2 * frame] == 0 and rec[2 * frame + 1] == 0


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rec = load_recording(sys.argv[1])
    track = load_track(sys.argv[2])
    rec_frames = len(rec) // 2
    track_frames = len(track) // 2
    first = next((f for f in range(rec_frames) if not silent(rec, f)), None)
    if first is None:
        sys.exit('count_dropouts: the recording is all silence')
    last = next(f for f in range(rec_frames - 1, first - 1, -1) if not silent(rec, f))
    index = index_track(track, min(track_frames, rec_frames + SEARCH_SECONDS * RATE))

    def find(frame):
        return index.get(key_at(rec, frame))

    pos = find(first)
    if pos is None:
        sys.exit('count_dropouts: the recording does not match the track (not bit-exact?)')
    dropouts = 0
    silence_frames = 0
    skipped_frames = 0
    frame = first
    while frame <= last and pos < track_frames:
        if rec[2 * frame] == track[2 * pos] and rec[2 * frame + 1] == track[2 * pos + 1]:
            frame += 1
            pos += 1
            continue
        run = 0
        while frame + run <= last and silent(rec, frame + run):
            run += 1
        resumed = frame + run
        found = None
        while found is None and resumed <= last - KEY_FRAMES:
            found = find(resumed)
            if found is None:
                resumed += 1
        if found is None:
            break
        jump = found - pos - (resumed - frame - run)
        if run > 0:
            dropouts += 1
            silence_frames += run
        if jump > 0:
            skipped_frames += jump
        print('at %8.3f s of recording: silence %6.1f ms, track %+7.1f ms'
              % ((frame - first) / RATE, 1000.0 * run / RATE, 1000.0 * jump / RATE))
        frame = resumed
        pos = found
    print('dropouts %d, silence %.0f ms, skipped %.0f ms, music %.1f s'
          % (dropouts, 1000.0 * silence_frames / RATE, 1000.0 * skipped_frames / RATE, (last - first) / RATE))


if __name__ == '__main__':
    main()
