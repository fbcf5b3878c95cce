// The show's sound track, synthesised and encoded as Ogg Vorbis (44,100 Hz stereo).
#pragma once
#include <string>

// Writes the track to path; returns false (with a message on stderr) on failure.
bool writeSoundTrack(const std::string& path);
