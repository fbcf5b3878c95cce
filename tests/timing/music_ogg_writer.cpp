/*
 * Encodes interleaved float samples as a single-stream Ogg Vorbis file and makes sine test
 * signals. Samples pass through the encoder's analysis buffer into blocks, packets and pages,
 * which go to the file as they fill. The three header packets must come first, and an empty write
 * must end the audio.
 */
#include "tests/timing/music_ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

struct Encoder {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    std::FILE* file = nullptr;

    // Without flush only filled pages are written; with it the partly filled last page goes out
    // too.
    void writePages(bool flush)
    {
        ogg_page page;
        while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            std::fwrite(page.header, 1, size_t(page.header_len), file);
            std::fwrite(page.body, 1, size_t(page.body_len), file);
        }
    }

    void drainBlocks()
    {
        ogg_packet packet;
        // One write can complete several blocks or none; a remainder stays in dsp for the next
        // call.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                writePages(false);
            }
        }
    }
};

}

bool writeOggFile(const std::string& path, int rate, int channels, const std::vector<float>& interleaved)
{
    Encoder e;
    e.file = std::fopen(path.c_str(), "wb");
    if (!e.file) return false;
    vorbis_info_init(&e.info);
    if (vorbis_encode_init_vbr(&e.info, channels, rate, 0.6f) != 0) {
        std::fclose(e.file);
        return false;
    }
    vorbis_comment_init(&e.comment);
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    ogg_stream_init(&e.stream, 1);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &commentHeader);
    ogg_stream_packetin(&e.stream, &codeHeader);
    // Vorbis requires audio to begin on a fresh page, so the headers are flushed out here.
    e.writePages(true);

    const long frames = long(interleaved.size()) / channels;
    constexpr long chunk = 4096;
    for (long first = 0; first < frames; first += chunk) {
        // The last chunk is shorter: 10000 frames go in as 4096, 4096 and 1808.
        const long count = std::min(chunk, frames - first);
        float** buffer = vorbis_analysis_buffer(&e.dsp, int(count));
        for (long i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[size_t((first + i) * channels + c)];
        vorbis_analysis_wrote(&e.dsp, int(count));
        e.drainBlocks();
    }
    // A count of zero marks the end of the stream, so the encoder releases its remaining blocks.
    vorbis_analysis_wrote(&e.dsp, 0);
    e.drainBlocks();
    e.writePages(true);

    ogg_stream_clear(&e.stream);
    // The block and dsp state refer to info, so info is cleared last.
    vorbis_block_clear(&e.block);
    vorbis_dsp_clear(&e.dsp);
    vorbis_comment_clear(&e.comment);
    vorbis_info_clear(&e.info);
    return std::fclose(e.file) == 0;
}

std::vector<float> sineSamples(int rate, int channels, double seconds, double hertz, double amplitude)
{
    // The fraction is cut off: 0.25 s at 22050 Hz gives 5512 frames.
    const size_t frames = size_t(seconds * rate);
    std::vector<float> samples(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        const float value = float(amplitude * std::sin(2.0 * std::numbers::pi * hertz * double(i) / rate));
        for (int c = 0; c < channels; ++c) samples[i * size_t(channels) + size_t(c)] = value;
    }
    return samples;
}
