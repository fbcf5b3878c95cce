// Plays the show's music (or a synthetic stand-in when the data is not built)
// for a few seconds while a frame loop reads the position and the spectrum,
// and prints the audio thread's share of one core and the per-frame costs.
// With the show's music it also prints how the two spectrum bins that steer
// the folds (110 and 206) move over the track.
// Usage: bench_music [seconds]   (sound driver: $SDL_AUDIODRIVER, else dummy)
#include "platform/platform.h"
#include "timing/music.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU seconds used so far by this process's SDL playback threads ("SDLAudioP...").
// schedstat gives nanoseconds on the CPU; stat's clock ticks serve where it is missing.
double audioThreadCpuSeconds()
{
    double total = 0.0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0.0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        if (name.rfind("SDLAudioP", 0) != 0) continue;
        unsigned long long nanoseconds = 0;
        if (std::ifstream(task + "/schedstat") >> nanoseconds) {
            total += double(nanoseconds) * 1e-9;
            continue;
        }
        std::string line;
        std::getline(std::ifstream(task + "/stat"), line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string skip;
        for (int field = 3; field < 14; ++field) fields >> skip;  // state .. cmajflt
        unsigned long long utime = 0, stime = 0;
        fields >> utime >> stime;
        total += double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    }
    closedir(tasks);
    return total;
}

DecodedTrack syntheticTrack(double seconds)
{
    DecodedTrack track;
    track.rate = 44100;
    track.channels = 2;
    const size_t frames = size_t(seconds * track.rate);
    track.samples.resize(frames * 2);
    uint32_t noise = 1;
    for (size_t i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(i) / track.rate;
        const double value = 0.3 * std::sin(2.0 * std::numbers::pi * 110.0 * t) + 0.1 * (int32_t(noise) / 2147483648.0);
        track.samples[2 * i] = track.samples[2 * i + 1] = int16_t(value * 32767.0);
    }
    return track;
}

// Bins 110 (about 4.7 kHz) and 206 (about 8.9 kHz): their mean and peak over
// each 10 s of the track, then a 25 ms trace of one second where the beat runs.
void printFoldBins(const char* path)
{
    DecodedTrack track;
    if (!decodeOggFile(path, track)) return;
    const int64_t step = track.rate / 40;  // 25 ms, the spectrum's slowest refresh
    float spectrum[spectrumSize];
    std::printf("\nfold bins over the track (%.1f s):\n  from    bin110 mean/max   bin206 mean/max\n",
                double(track.frames()) / track.rate);
    for (int64_t from = 0; from < track.frames(); from += int64_t(track.rate) * 10) {
        double sum110 = 0, sum206 = 0, max110 = 0, max206 = 0;
        int count = 0;
        for (int64_t at = from; at < std::min(from + int64_t(track.rate) * 10, track.frames()); at += step, ++count) {
            computeSpectrumAt(track, at, spectrum);
            sum110 += spectrum[110];
            sum206 += spectrum[206];
            max110 = std::max(max110, double(spectrum[110]));
            max206 = std::max(max206, double(spectrum[206]));
        }
        std::printf("  %5.0f s   %.3f / %.3f     %.3f / %.3f\n", double(from) / track.rate, sum110 / count, max110,
                    sum206 / count, max206);
    }
    const double traceStart = std::min(100.0, double(track.frames()) / track.rate / 2);
    std::printf("\n25 ms trace from %.0f s:\n  time      bin110  bin206\n", traceStart);
    for (int i = 0; i < 40; ++i) {
        const int64_t at = int64_t(traceStart * track.rate) + i * step;
        computeSpectrumAt(track, at, spectrum);
        std::printf("  %7.3f   %.3f   %.3f\n", double(at) / track.rate, spectrum[110], spectrum[206]);
    }
}

}

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 8.0;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setBatchMode(true);

    const std::string showFile = std::string(TOLMIRE_BINARY_DIR) + "/data/music//[pELMAR] Tolmire.ogg";
    const auto loadStart = Clock::now();
    if (std::ifstream(showFile).good()) {
        startMusicFile(showFile.c_str());
        std::printf("started %s (%.0f Hz) in %.2f s\n", showFile.c_str(), musicFrequency(), secondsSince(loadStart));
    } else {
        startMusicTrack(syntheticTrack(seconds + 2.0));
        std::printf("no show data: playing a synthetic 44.1 kHz stereo track\n");
    }

    playMusic();
    const double cpuStart = audioThreadCpuSeconds();
    const auto playStart = Clock::now();
    float spectrum[spectrumSize];
    double spectrumCost = 0.0, worstSpectrum = 0.0, drift = 0.0;
    int frames = 0;
    bool decodedReported = false;
    while (secondsSince(playStart) < seconds) {
        if (!decodedReported && musicDecoded()) {
            std::printf("whole track decoded %.2f s after start-up, in the background\n", secondsSince(loadStart));
            decodedReported = true;
        }
        const auto frameStart = Clock::now();
        copySpectrum(spectrum);
        const double cost = secondsSince(frameStart);
        spectrumCost += cost;
        worstSpectrum = std::max(worstSpectrum, cost);
        drift = secondsSince(playStart) - musicTime();
        ++frames;
        // A frame of the show's kind; every 50th frame is a slow one.
        std::this_thread::sleep_for(std::chrono::milliseconds(frames % 50 == 0 ? 100 : 25));
    }
    const double wall = secondsSince(playStart);
    if (!musicDecoded()) std::printf("the track was still being decoded when playback ended\n");
    const double cpu = audioThreadCpuSeconds() - cpuStart;
    std::printf("played %.2f s: audio thread used %.3f s of CPU = %.2f %% of one core (target < 3 %%)\n",
                wall, cpu, 100.0 * cpu / wall);
    std::printf("copySpectrum: %.1f us on average, %.1f us at worst over %d frames\n",
                1e6 * spectrumCost / frames, 1e6 * worstSpectrum, frames);
    std::printf("wall clock since play minus musicTime at the end: %.1f ms (device buffering; the dummy driver also runs a little slow)\n", 1e3 * drift);
    stopMusic();
    if (std::ifstream(showFile).good()) printFoldBins(showFile.c_str());
    return 0;
}
