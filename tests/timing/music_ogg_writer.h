// Test helper: writes interleaved float samples (-1..1) as an Ogg Vorbis file.
#pragma once
#include <string>
#include <vector>

bool writeOggFile(const std::string& path, int rate, int channels, const std::vector<float>& interleaved);

// `seconds` of a sine at `hertz` with amplitude `amplitude` on every channel.
std::vector<float> sineSamples(int rate, int channels, double seconds, double hertz, double amplitude);
