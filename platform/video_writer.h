// H.264 video files through Debian's `ffmpeg` program, fed raw RGB frames on a
// pipe, with an optional sound track muxed in from an audio file.
//  - openVideo: starts the encoder for width x height at `fps`; the audio is
//    the part [audioFrom, audioFrom + audioLength) of `audioPath` (none when
//    the path is empty). The video ends with the last frame written and the
//    sound is cut there too, so a capture ended early is still a whole,
//    playable file. The encoder writes a temporary file beside `path`
//    (platform/output_file.h), which gets the final name only when the
//    encoder has finished it. False with a one-line reason when no file can
//    be made there or no ffmpeg program with an H.264 encoder is found.
//  - writeVideoFrame: one frame, top row first. False when the encoder has gone.
//  - closeVideo: ends the stream, waits for the encoder to finish the file and
//    gives it its final name; false (with the reason) when the encoder failed
//    (a full disk among others), and the file is then removed. Safe to call twice.
//  - discardVideo: ends the stream, waits for the encoder and removes the file.
//  - endVideoStream: ends the stream without waiting: the encoder finishes
//    the file while the caller goes on; closeVideo then waits for it.
//  - joinVideos: the videos `parts` (each starting on a key frame, as every
//    video made here does) one after the other into `path`, without encoding
//    them again (ffmpeg's concat demuxer), with the sound track muxed in as
//    openVideo does; `listPath` is a scratch file for ffmpeg's list. The same
//    all-or-nothing rules as a capture. False with a one-line reason.
// The H.264 encoder always runs with kEncoderThreads threads: its output
// depends on that number, so a fixed one makes a video the same bytes on
// every machine and in every process.
// The encoder runs in its own process group, so Ctrl-C on the terminal reaches
// only the demo, which then closes the file properly.
//
// Process helpers of the offline modes:
//  - preferOffscreenVideo: selects SDL's offscreen driver unless the user
//    chose a driver (SDL_VIDEODRIVER); the offline modes need no screen.
//  - stderrIsTerminal: the progress bar redraws one line only on a terminal.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_file.h"

constexpr int kEncoderThreads = 4;

struct VideoWriter {
    int pid = -1;
    int pipe = -1;
    int width = 0, height = 0;
    OutputFile file;

    VideoWriter() = default;
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;
    ~VideoWriter();   // discards a video that was not closed (an exception on the way out)
};

bool openVideo(VideoWriter& video, const std::string& path, int width, int height, double fps,
               const std::string& audioPath, double audioFrom, double audioLength, std::string& error);
bool writeVideoFrame(VideoWriter& video, const uint8_t* rgbRows);
bool closeVideo(VideoWriter& video, std::string& error);
void discardVideo(VideoWriter& video);
void endVideoStream(VideoWriter& video);
bool joinVideos(const std::vector<std::string>& parts, const std::string& listPath, const std::string& path,
                const std::string& audioPath, double audioFrom, double audioLength, std::string& error);

void preferOffscreenVideo();
bool stderrIsTerminal();
