// The sound track's opening path: openOggStream sizes the track from what the
// file states, then the chunks are decoded and the spectrum is read from them.
#include "fuzz/fuzz_file.h"
#include "platform/memory_shortage.h"
#include "timing/music_track.h"

namespace {
constexpr int kMaxChunks = 4096;   // keeps one input short; the rest of a long stream is left
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodedTrack track;
    OggStream* stream = nullptr;
    try {
        stream = openOggStream(writeFuzzFile(data, size), track);
    } catch (const NotEnoughMemory&) {   // a length stated beyond what this process may have
        return 0;
    }
    if (!stream) {
        if (!track.samples.empty()) __builtin_trap();
        return 0;
    }
    bool done = false;
    int64_t frames = 0;
    for (int chunk = 0; chunk < kMaxChunks && !done; ++chunk) frames = decodeOggChunk(*stream, track, done);
    closeOggStream(stream);
    if (frames < 0 || frames > track.frames()) __builtin_trap();
    float spectrum[spectrumSize];
    computeSpectrumAt(track, 0, spectrum, 1.0f, frames);
    computeSpectrumAt(track, frames, spectrum, 1.0f, frames);
    return 0;
}
