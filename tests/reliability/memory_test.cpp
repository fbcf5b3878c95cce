// Too little memory: the address space limited (setrlimit RLIMIT_AS, as
// `ulimit -v` does) in a child. The offline spectrum must not need room for the
// whole sound track (it did, and a limited address space made the track look
// missing); a still that cannot be made ends non-zero, names the limit and
// leaves no file. Address-space limits mean nothing under AddressSanitizer
// (its shadow memory alone is terabytes), so these run only without it.
#include <sys/resource.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "tests/child_process.h"
#include "tests/sanitizer.h"
#include "timing/music_track.h"

namespace fs = std::filesystem;

namespace {
const std::string kBuildDir = TOLMIRE_BINARY_DIR;
const std::string kMusic = kBuildDir + "/data/music/[pELMAR] Tolmire.ogg";

// The address space this process holds now, in bytes.
long addressSpaceBytes()
{
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * 4096;
}

constexpr long kMegabyte = 1024 * 1024;
}

// The whole decoded track is 33 MB; reading its spectrum keeps a short
// stretch, so 24 MB of address space to spare is plenty.
TEST(TooLittleMemory, TheOfflineSpectrumDoesNotNeedRoomForTheWholeTrack)
{
    if (kUnderAddressSanitizer) GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
    ASSERT_TRUE(fs::exists(kMusic)) << "no generated data";
    const MeasuredRun run = runMeasured([] {
        const rlimit limit{rlim_t(addressSpaceBytes() + 24 * kMegabyte), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
        TrackSpectrum* track = nullptr;
        try {
            track = openTrackSpectrum(kMusic.c_str());
        } catch (const std::bad_alloc&) {
            return 3;
        }
        if (!track) return 0;
        float spectrum[spectrumSize];
        trackSpectrumAt(*track, int64_t(100) * trackSpectrumRate(*track), spectrum);
        closeTrackSpectrum(track);
        return 1;
    });
    EXPECT_EQ(run.result, 1) << "the track was not opened within the limit";
}

// Below what the graphics driver may need: how far the still gets changes
// from run to run (the driver's threads reserve address space or not), and
// the driver may even end it with a crash. Whatever happens: the limit is
// named first, no false reason such as a missing sound track is given, and
// there is either a whole still and exit code 0, or no file and another code.
TEST(TooLittleMemory, AStillUnderALimitIsWholeOrAbsentAndTheLimitIsNamed)
{
    if (kUnderAddressSanitizer) GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
    const std::string folder = testing::TempDir() + "memory_still_" + std::to_string(getpid());
    for (const int limitMb : {300, 400}) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string still = folder + "/still.png";
        const CommandRun run = runCommand("ulimit -v " + std::to_string(limitMb * 1024) +
                                              " && SDL_VIDEODRIVER=offscreen exec '" + kBuildDir + "/demo' --still 20 '" +
                                              still + "'",
                                          kBuildDir + "/data");
        const std::string warning =
            "demo: warning: the address space is limited to " + std::to_string(limitMb) + " MB (ulimit -v)";
        EXPECT_EQ(run.err.rfind(warning, 0), 0u) << run.err;
        EXPECT_EQ(run.err.find("no sound track"), std::string::npos) << run.err;
        if (run.code == 0) {
            int width = 0, height = 0;
            std::vector<uint8_t> rgb;
            EXPECT_TRUE(readPng(still, width, height, rgb)) << "exit code 0 without a whole still";
        } else {
            EXPECT_FALSE(fs::exists(still)) << limitMb << " MB, exit code " << run.code << ": a still was left, "
                                            << fs::file_size(still) << " bytes\n" << run.err;
        }
        if (run.code == 1) {
            EXPECT_NE(run.err.find("demo: not enough memory"), std::string::npos) << run.err;
        }
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path(), still) << "something temporary was left";
    }
    fs::remove_all(folder);
}
