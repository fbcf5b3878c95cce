// H.264 video files through Debian's `ffmpeg` program, fed raw RGB frames on a
// pipe, with an optional sound track muxed in from an audio file.
//  - openVideo: starts the encoder for width x height at `fps`; the audio is
//    the part [audioFrom, audioFrom + audioLength) of `audioPath` (none when
//    the path is empty). The video ends with the last frame written and the
//    sound is cut there too, so a capture ended early is still a whole,
//    playable file. False with a one-line reason when the output path cannot
//    be written or no ffmpeg program with an H.264 encoder is found.
//  - writeVideoFrame: one frame, top row first. False when the encoder has gone.
//  - closeVideo: ends the stream and waits for the encoder; false (with the
//    reason) when the encoder failed. Safe to call twice.
// The encoder runs in its own process group, so Ctrl-C on the terminal reaches
// only the demo, which then closes the file properly.
//
// Process helpers of the offline modes:
//  - catchInterrupt / interruptRequested: SIGINT and SIGTERM set a flag
//    instead of ending the process.
//  - preferOffscreenVideo: selects SDL's offscreen driver unless the user
//    chose a driver (SDL_VIDEODRIVER); the offline modes need no screen.
//  - stderrIsTerminal: the progress bar redraws one line only on a terminal.
#pragma once
#include <cstdint>
#include <string>

struct VideoWriter {
    int pid = -1;
    int pipe = -1;
    int width = 0, height = 0;
    std::string path;
};

bool openVideo(VideoWriter& video, const std::string& path, int width, int height, double fps,
               const std::string& audioPath, double audioFrom, double audioLength, std::string& error);
bool writeVideoFrame(VideoWriter& video, const uint8_t* rgbRows);
bool closeVideo(VideoWriter& video, std::string& error);

void catchInterrupt();
bool interruptRequested();
void preferOffscreenVideo();
bool stderrIsTerminal();
