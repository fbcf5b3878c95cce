// The show's sound track, synthesised and encoded as Ogg Vorbis (44,100 Hz stereo).
//  - 120 BPM in 4/4: a bar lasts 2 s, bar n starts at 2n s, and a kick drum
//    opens every bar of the grooving sections from 42 s on, on the picture's
//    glow pulses; the snare lands on the odd seconds, on the picture's beats.
//  - 188 s long, silent from 187.2 s; peak below -1 dBFS.
//  - The same bytes at every run (fixed seeds, fixed stream serial number).
#pragma once
#include <string>

constexpr double soundTrackSeconds = 188.0;

// Writes the track to path (creating its folder); returns false (with a
// message on stderr) on failure.
bool writeSoundTrack(const std::string& path);

// Writes the part of the track from fromSeconds to toSeconds (limited to the
// track): the same music the whole track has there, for quick checks.
bool writeSoundTrackExcerpt(const std::string& path, double fromSeconds, double toSeconds);
