// Music playback and its coupling to show time (the sound output of
// platform/audio.h: PulseAudio, or SDL's outputs; Ogg Vorbis through
// libvorbisfile, spectrum through FFTW).
//  - startMusic: opens the device and the file "music//[pELMAR] Tolmire.ogg".
//    No device: "No sound device: the sound output could not be opened
//    (<output>: <its error>)", the output being "PulseAudio" or "SDL". File missing or not Ogg Vorbis: "No sound file: '<path>'
//    is missing or not an Ogg Vorbis track the show can play." Both go on
//    that unchecking "Music" in the setup dialog, or --no-music, runs the show
//    without sound, and "Program will now exit."; exit code 1 for both.
//  - playMusic: starts playback at sample 0 (played once, never looped).
//  - musicTime: position of the sample being heard / the file's rate, seconds.
//  - musicFrequency / musicFinished: let the frame driver skip the pull when
//    the rate is 0 or the track has ended.
//  - copySpectrum: 512 magnitudes (0..1) of what is being played.
//  - seekMusic: to sample trunc(seconds * 44100), whatever the file's rate.
//  - pauseMusic / resumeMusic: the sound ramps down at once (5 ms, after
//    what the device already holds) and the track holds where the ramp ended;
//    the position holds at the sample heard at the pause. Resume ramps up
//    from the sample where the sound stopped, so nothing is heard twice (a
//    seek while paused moves where it resumes). musicPaused: between the two.
//  - musicSpectrumAt: the spectrum of the track at a time, at full volume,
//    whatever is playing (the spectrum an offline run gives that time).
//  - playMusicFrom: to that time of the track at the file's own rate (the
//    music taken back into step with show time).
//  - setMusicVolume: volume trunc(255 - grey * 255) for a fade amount grey in [0, 1].
//  - stopMusic: ramps the sound down (where the device says what it plays:
//    PulseAudio) and waits for that to be heard, then closes the device; afterwards the rate is 0 and the
//    track counts as finished. Calling it twice is harmless. A device that
//    does not close in time (its server stalled) is left to close by itself.
//  - stopMusicAfterPlayOut: stopMusic once what the device holds, and the
//    next fill that takes up the volume last set, have been heard (the end of
//    a fade-out is not cut); waits at most three device buffers and a quarter
//    second, should the device stall. A device that has stalled already (no
//    fill call for two buffers) or is lost is not waited for at all: it is
//    left to close by itself, so the end never hangs on a stopped server.
//  - keepMusicDevice: once a frame while the show plays. A device that SDL
//    reports lost (the sound server died, headphones were unplugged) is
//    closed and one line said on stderr; then the default device is opened
//    again at the first frame and once a second (clock readings) until that
//    works, and the music goes on from `showTime`. False while there is no
//    device: the music is not heard and its position means nothing.
//  - musicVolume: the volume last set, 0..255 (255 until a fade starts). The
//    output follows it through a ramp over the next fill call (never faster
//    than the whole range in 5 ms), so that steps do not click and a fade set
//    frame by frame is heard as a smooth slope.
//  - musicDecoded: true once the whole file is in memory. Decoding continues
//    on its own thread after startMusic and stays far ahead of playback; were
//    playback to catch up, the sound pauses and the position holds meanwhile.
//  - startMusicFile / startMusicTrack: startMusic with another file, or with a
//    track already in memory (tools, tests); same failures, same messages.
// Position: the sample being heard: the device's own word on which of its
// frames is heard now (platform/audio.h: the server's report through
// PulseAudio, an estimate from the buffer through SDL), looked up in the
// record of which track frames each fill handed over; a seek shows at once.
// It stops at the end of the track (never looped). Every start and stop of
// the sound is a 5 ms ramp (start, pause, resume, seek, close).
// Every call comes from the program thread; the audio thread only copies
// already-decoded samples and never waits on the program.
#pragma once
#include "timing/music_track.h"

// The sound device's state as keepMusicDevice sees it, frame by frame.
//  - watchDevice: what to do at this clock reading (seconds), given whether
//    the device works: a device that stops working is reported once
//    (ReportLoss, with the first attempt due at once), then a reopen is due
//    every kReopenInterval (TryReopen) until deviceBack.
struct DeviceWatch {
    bool lost = false;
    double nextAttempt = 0.0;   // clock reading when the next reopen is due
};
enum class DeviceStep { Nothing, ReportLoss, TryReopen };
constexpr double kReopenInterval = 1.0;   // seconds between reopen attempts

DeviceStep watchDevice(DeviceWatch& watch, bool deviceWorks, double clockReading);
void deviceBack(DeviceWatch& watch);

void startMusic();
void playMusic();
double musicTime();
double musicFrequency();
bool musicFinished();
void copySpectrum(float* destination);
void seekMusic(double seconds);
void pauseMusic();
void resumeMusic();
bool musicPaused();
void musicSpectrumAt(double seconds, float* destination);
void playMusicFrom(double seconds);
bool keepMusicDevice(double showTime, double clockReading);
void setMusicVolume(double grey);
void stopMusic();
void stopMusicAfterPlayOut();
int musicVolume();
bool musicDecoded();
void startMusicFile(const char* path);
void startMusicTrack(DecodedTrack track);
