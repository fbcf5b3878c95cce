// Renders the sound track and prints how long synthesis and encoding took.
// Usage: bench_soundtrack [OUTPUT.ogg] [SECONDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "datagen/soundtrack.h"

int main(int argc, char** argv)
{
    const std::string path = argc > 1 ? argv[1] : "soundtrack-bench.ogg";
    const double seconds = argc > 2 ? std::atof(argv[2]) : soundTrackSeconds;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = writeSoundTrackExcerpt(path, 0.0, seconds);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("sound track: %.1f s of music written to %s in %.2f s (%s)\n", seconds, path.c_str(), elapsed, ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
