#include "platform/audio_pulse.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr double kConnectWaitSeconds = 1.0;   // a server that has not answered by then is taken as stuck
constexpr double kStreamWaitSeconds = 2.0;
constexpr int kWaitStepMs = 2;
// libpulse's own timing reports come further and further apart (up to 1.5 s),
// and one taken before the sound started holds the position still until the
// next: the position asks for one itself when the last is older than this.
constexpr pa_usec_t kTimingReportAge = 100 * PA_USEC_PER_MSEC;

struct PulseOutput {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_sample_spec spec{};
    AudioFillFunction fill = nullptr;
    void* user = nullptr;
    size_t frameBytes = 0;
    pa_buffer_attr attr{};
    bool priorityRaised = false;            // libpulse's thread, on its first fill
    bool timingAsked = false;               // a timing report asked for has not come yet
    // The position smoothed against the clock (program thread): reports come
    // in the server's steps (PipeWire's quantum), the position moves on evenly.
    bool tracking = false;
    double offsetFrames = 0.0;              // heard frame less the clock in frames
    int64_t lastRaw = -1, lastHeard = 0;
    std::atomic<int64_t> written{0};        // frames handed to the server so far
    std::atomic<bool> lost{false};
    bool ready = false;                     // the stream reached PA_STREAM_READY (program thread)
};

PulseOutput out;


void contextState(pa_context* context, void*)
{
    if (out.ready && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) out.lost = true;
    pa_threaded_mainloop_signal(out.loop, 0);
}

void streamState(pa_stream* stream, void*)
{
    if (out.ready && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) out.lost = true;
    pa_threaded_mainloop_signal(out.loop, 0);
}

// The server asks for `bytes` more: as much as it offers in one piece at a time.
void writeRequested(pa_stream* stream, size_t bytes, void*)
{
    if (!out.priorityRaised) {
        out.priorityRaised = true;
        raiseAudioThreadPriority();
    }
    while (bytes >= out.frameBytes) {
        void* data = nullptr;
        size_t length = bytes;
        if (pa_stream_begin_write(stream, &data, &length) < 0 || !data) return;
        length -= length % out.frameBytes;
        if (length == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        const auto frames = int(length / out.frameBytes);
        out.fill(out.user, static_cast<float*>(data), frames);
        if (pa_stream_write(stream, data, length, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        out.written.fetch_add(frames, std::memory_order_release);
        bytes -= length;
    }
}

// The server ran dry: a longer buffer from now on, up to the longest.
void ranDry(pa_stream* stream, void*)
{

    const auto longest = uint32_t(pa_usec_to_bytes(pa_usec_t(kPulseMaxLatency * 1e6), &out.spec));
    if (out.attr.tlength >= longest) return;
    out.attr.tlength = std::min(longest, out.attr.tlength * 2);
    out.attr.minreq = uint32_t(-1);
    out.attr.prebuf = 0;
    pa_operation* operation = pa_stream_set_buffer_attr(stream, &out.attr, nullptr, nullptr);
    if (operation) pa_operation_unref(operation);
}

// Waits, with the loop locked, until `done` says so or the time is up.
template <class Done>
bool waitLocked(double seconds, Done done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pa_threaded_mainloop_unlock(out.loop);
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
        pa_threaded_mainloop_lock(out.loop);
    }
    return true;
}

std::string serverError(const char* what)
{
    return std::string("PulseAudio: ") + what + " (" + pa_strerror(pa_context_errno(out.context)) + ")";
}

// Connected, or NoServer when nothing listens, or Failed when a server is there but does not answer.
PulseOpen connectContext(std::string& error)
{
    pa_context_set_state_callback(out.context, contextState, nullptr);
    if (pa_context_connect(out.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return PulseOpen::NoServer;
    const bool settled = waitLocked(kConnectWaitSeconds, [] {
        const pa_context_state_t state = pa_context_get_state(out.context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (settled && pa_context_get_state(out.context) == PA_CONTEXT_READY) return PulseOpen::Opened;
    if (!settled) {
        error = "PulseAudio: the sound server does not answer";
        return PulseOpen::Failed;
    }
    const int code = pa_context_errno(out.context);
    if (code == PA_ERR_CONNECTIONREFUSED || code == PA_ERR_INVALIDSERVER || code == PA_ERR_NOENTITY)
        return PulseOpen::NoServer;
    error = serverError("the sound server refused the connection");
    return PulseOpen::Failed;
}

PulseOpen openStream(std::string& error)
{
    pa_channel_map map;
    pa_channel_map_init_extend(&map, out.spec.channels, PA_CHANNEL_MAP_DEFAULT);
    out.stream = pa_stream_new(out.context, "Tolmire", &out.spec, &map);
    if (!out.stream) {
        error = serverError("the sound track's format is refused");
        return PulseOpen::Failed;
    }
    pa_stream_set_state_callback(out.stream, streamState, nullptr);
    pa_stream_set_write_callback(out.stream, writeRequested, nullptr);
    pa_stream_set_underflow_callback(out.stream, ranDry, nullptr);
    out.attr.maxlength = uint32_t(-1);
    out.attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kPulseStartLatency * 1e6), &out.spec));
    out.attr.prebuf = 0;   // never held back waiting for a fill: the frames count on, and sync holds
    out.attr.minreq = uint32_t(-1);
    out.attr.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING |
                                         PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(out.stream, nullptr, &out.attr, flags, nullptr, nullptr) < 0) {
        error = serverError("no sound output");
        return PulseOpen::Failed;
    }
    const bool settled = waitLocked(kStreamWaitSeconds, [] {
        const pa_stream_state_t state = pa_stream_get_state(out.stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled) {
        error = "PulseAudio: the sound server does not answer";
        return PulseOpen::Failed;
    }
    if (pa_stream_get_state(out.stream) != PA_STREAM_READY) {
        error = serverError("the sound server has no output");
        return PulseOpen::Failed;
    }
    return PulseOpen::Opened;
}

void releaseAll()
{
    if (out.loop) pa_threaded_mainloop_stop(out.loop);
    if (out.stream) {
        pa_stream_set_write_callback(out.stream, nullptr, nullptr);
        pa_stream_set_state_callback(out.stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(out.stream, nullptr, nullptr);
        pa_stream_disconnect(out.stream);
        pa_stream_unref(out.stream);
    }
    if (out.context) {
        pa_context_set_state_callback(out.context, nullptr, nullptr);
        pa_context_disconnect(out.context);
        pa_context_unref(out.context);
    }
    if (out.loop) pa_threaded_mainloop_free(out.loop);
    out.loop = nullptr;
    out.context = nullptr;
    out.stream = nullptr;
    out.ready = false;
    out.lost = false;
    out.written = 0;
    out.priorityRaised = false;
    out.timingAsked = false;
    out.tracking = false;
    out.offsetFrames = 0.0;
    out.lastRaw = -1;
    out.lastHeard = 0;
}

// Runs `operation` on the stream with the loop locked and lets it go.
template <class Operation>
void onStream(Operation operation)
{
    if (!out.stream) return;
    pa_threaded_mainloop_lock(out.loop);
    if (pa_operation* done = operation(out.stream)) pa_operation_unref(done);
    pa_threaded_mainloop_unlock(out.loop);
}
}

PulseOpen pulseOpen(int rate, int channels, AudioFillFunction fill, void* user, AudioDeviceFormat& obtained,
                    std::string& error)
{
    pulseClose();
    out.spec.format = PA_SAMPLE_FLOAT32NE;
    out.spec.rate = uint32_t(rate);
    out.spec.channels = uint8_t(channels);
    if (!pa_sample_spec_valid(&out.spec)) {
        error = "PulseAudio: the sound track's format is not one the server takes";
        return PulseOpen::Failed;
    }
    out.fill = fill;
    out.user = user;
    out.frameBytes = pa_frame_size(&out.spec);
    out.loop = pa_threaded_mainloop_new();
    if (!out.loop) return PulseOpen::NoServer;
    out.context = pa_context_new(pa_threaded_mainloop_get_api(out.loop), "Tolmire");
    if (!out.context || pa_threaded_mainloop_start(out.loop) < 0) {
        releaseAll();
        return PulseOpen::NoServer;
    }
    pa_threaded_mainloop_lock(out.loop);
    PulseOpen result = connectContext(error);
    if (result == PulseOpen::Opened) result = openStream(error);
    if (result == PulseOpen::Opened) {
        out.ready = true;
        const pa_buffer_attr* granted = pa_stream_get_buffer_attr(out.stream);
        obtained.rate = rate;
        obtained.channels = channels;
        obtained.bufferFrames = int((granted ? granted->minreq : out.attr.tlength / 4) / out.frameBytes);
        obtained.latencyFrames = int((granted ? granted->tlength : out.attr.tlength) / out.frameBytes);
    }
    pa_threaded_mainloop_unlock(out.loop);
    if (result != PulseOpen::Opened) releaseAll();
    return result;
}

// The timing report is asked for again at once: one taken while corked would
// hold the position still until the next automatic report (up to 1.5 s later).
void pulseResume()
{
    onStream([](pa_stream* stream) { return pa_stream_cork(stream, 0, nullptr, nullptr); });
    onStream([](pa_stream* stream) { return pa_stream_update_timing_info(stream, nullptr, nullptr); });
}

void pulsePause()
{
    onStream([](pa_stream* stream) { return pa_stream_cork(stream, 1, nullptr, nullptr); });
}

namespace {
// The clock, less the reports' own jitter: the heard frame follows the clock
// at the stream's rate and is pulled a tenth of the way towards each report.
// A report that stands still (not started, stalled, dry) or lies far off (the
// stream started, or caught up) is taken as it is. Never runs backwards.
int64_t smoothHeard(int64_t raw)
{
    constexpr double pull = 0.1;
    constexpr double farOff = 0.05;   // seconds
    const double nowFrames = double(pa_rtclock_now()) * 1e-6 * out.spec.rate;
    const double predicted = nowFrames + out.offsetFrames;
    const bool moving = out.lastRaw >= 0 && raw > out.lastRaw;
    out.lastRaw = raw;
    if (!out.tracking || !moving || std::fabs(predicted - double(raw)) > farOff * out.spec.rate) {
        out.tracking = moving;
        out.offsetFrames = double(raw) - nowFrames;
    } else {
        out.offsetFrames += pull * (double(raw) - predicted);
    }
    const auto heard = std::min(int64_t(nowFrames + out.offsetFrames), out.written.load(std::memory_order_acquire));
    out.lastHeard = std::max(out.lastHeard, heard);
    return out.lastHeard;
}
}

int64_t pulseFramesHeard()
{
    if (!out.stream) return 0;
    pa_usec_t played = 0;
    pa_threaded_mainloop_lock(out.loop);
    const pa_timing_info* timing = pa_stream_get_timing_info(out.stream);
    if ((!timing || pa_timeval_age(&timing->timestamp) > kTimingReportAge) && !out.timingAsked) {
        out.timingAsked = true;
        pa_operation* asked = pa_stream_update_timing_info(
            out.stream, [](pa_stream*, int, void*) { out.timingAsked = false; }, nullptr);
        if (asked) pa_operation_unref(asked);
        else out.timingAsked = false;
    }
    const bool known = pa_stream_get_time(out.stream, &played) == 0;
    pa_threaded_mainloop_unlock(out.loop);
    if (!known) return 0;
    const auto raw = std::min(int64_t(played * out.spec.rate / 1000000), out.written.load(std::memory_order_acquire));
    return smoothHeard(raw);
}

bool pulseLost() { return out.stream && out.lost.load(); }

void pulseClose()
{
    if (out.loop) releaseAll();
}
