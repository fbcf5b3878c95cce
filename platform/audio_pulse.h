// The sound output through a PulseAudio server (or PipeWire's PulseAudio
// service) of our own, beside SDL's: SDL 2.26 cannot say what is being heard,
// and its PulseAudio code crashes when the server has no output.
// Used by platform/audio.cpp only.
//  - pulseOpen: connects to the default server (PULSE_SERVER, the user's
//    session) without starting one, and opens a playback stream in 32-bit
//    float at the rate and channels given. Unlike SDL's device it is not
//    paused: fill calls begin at once (the fill function plays silence until
//    it has something to play), so that the server sizes its own buffers for
//    the stream from the start. PulseOpen::NoServer when
//    no server answers within a second (the caller may try other outputs);
//    PulseOpen::Failed when a server answers but gives no output (no sink,
//    refused format): `error` says why, and nothing else may be tried, since
//    SDL's own PulseAudio code would crash on such a server.
//  - The stream asks for kPulseStartLatency of sound in the server; each time
//    the server reports that it ran dry, the request doubles, up to
//    kPulseMaxLatency (a machine too busy to serve the short one gets a longer
//    one, as PulseAudio's own clients do).
//  - pulseResume / pulsePause: uncork / cork (nothing is dropped); the stream
//    starts uncorked.
//  - pulseFramesHeard: the frame of the stream being heard now, from the
//    server's own timing report (the sink's latency included), interpolated
//    between reports; never more than the frames written; 0 before the first
//    report.
//  - pulseLost: the stream or the connection failed (the server died, the sink
//    went away with no other to move to).
//  - pulseClose: disconnects; harmless when nothing is open. Never waits on a
//    server that does not answer: the stream's thread is stopped, and libpulse
//    does not wait for the server when it disconnects.
// The fill function runs on libpulse's thread (raised as SDL's would be).
#pragma once
#include <cstdint>
#include <string>

#include "platform/audio.h"

enum class PulseOpen { Opened, NoServer, Failed };

constexpr double kPulseStartLatency = 0.025;   // seconds of sound the server is asked to hold at first
constexpr double kPulseMaxLatency = 0.4;

// Shared by both outputs (platform/audio.cpp): the calling sound thread taken
// to real-time where the user may, else to the lowest nice value allowed.
void raiseAudioThreadPriority();

PulseOpen pulseOpen(int rate, int channels, AudioFillFunction fill, void* user, AudioDeviceFormat& obtained,
                    std::string& error);
void pulseResume();
void pulsePause();
int64_t pulseFramesHeard();
bool pulseLost();
void pulseClose();
