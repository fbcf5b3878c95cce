/*
 * Feeds raw frames to an ffmpeg child process through a pipe and commits the output only when the
 * encoder ended well. openVideo prepares the output and forks, writeVideoFrame fills the pipe, and
 * closeVideo closes it, reaps the child, checks the file and commits it. VideoWriter carries the
 * state between these calls; -1 in pipe or pid means there is nothing to close or wait for.
 * joinVideos shares the closing path but hands the encoder a list of files instead of frames.
 */
#include "platform/video_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/output_file.h"

namespace {
constexpr const char* kEncoderProgram = "ffmpeg";
// Tries the folders between colons in turn. With "/usr/bin:/bin" the colon at 8 ends the first,
// start moves to 9 and the end is taken as 13; start 14 then ends the loop.
bool programOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Fixed notation, so no exponent reaches the command line: 29.97 becomes "29.970000".
std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

void addSoundTrack(std::vector<std::string>& args, const std::string& audioPath, double audioFrom, double audioLength)
{
    // The maps count inputs from 0, so the video input must already be in `args`. -ss and -t stand
    // before -i and so select the part of the audio file, not of the output.
    if (!audioPath.empty())
        args.insert(args.end(), {"-ss", number(audioFrom), "-t", number(audioLength), "-i", audioPath,
                                 "-map", "0:v", "-map", "1:a", "-c:a", "aac", "-b:a", "192k", "-shortest"});
}

// A device or FIFO cannot be sought back in to write the index: a fragmented
// MP4 (playable as it arrives) goes to it on the encoder's stdout.
void addOutput(std::vector<std::string>& args, const OutputFile& file)
{
    args.insert(args.end(), {"-movflags", file.direct ? "+frag_keyframe+empty_moov+default_base_moof" : "+faststart",
                             "-f", "mp4", file.direct ? "pipe:1" : file.temporary});
}

std::vector<std::string> encoderArguments(const VideoWriter& video, double fps, const std::string& audioPath,
                                          double audioFrom, double audioLength)
{
    // Options before an -i describe that input: rgb24 and the size tell ffmpeg how to cut the
    // headerless stream into frames. Those after the last input, such as yuv420p, describe the
    // output.
    std::vector<std::string> args = {kEncoderProgram, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24",
                                     "-s", std::to_string(video.width) + "x" + std::to_string(video.height),
                                     "-framerate", number(fps), "-i", "pipe:0"};
    addSoundTrack(args, audioPath, audioFrom, audioLength);
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
                             "-threads", std::to_string(kEncoderThreads)});
    addOutput(args, video.file);
    return args;
}

std::vector<std::string> joinArguments(const std::string& listPath, const OutputFile& file,
                                       const std::string& audioPath, double audioFrom, double audioLength)
{
    std::vector<std::string> args = {kEncoderProgram, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f", "concat", "-safe", "0", "-i", listPath};
    addSoundTrack(args, audioPath, audioFrom, audioLength);
    args.insert(args.end(), {"-c:v", "copy"});
    addOutput(args, file);
    return args;
}

// Starts ffmpeg with `args`; its stdin is the read end of a new pipe (the
// write end in `pipeEnd`, or closed when `pipeEnd` is null), its stdout the
// direct output's descriptor.
pid_t startEncoder(const std::vector<std::string>& args, const OutputFile& file, int* pipeEnd, std::string& error)
{
    std::vector<char*> argv;
    // These pointers borrow from `args`, which must stay unchanged until execvp.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    if (::pipe(ends) != 0) {
        error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return -1;
    }
    std::signal(SIGPIPE, SIG_IGN);   // a failed encoder shows as a failed write, not a dead demo
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        setpgid(0, 0);   // Ctrl-C reaches the demo only; it closes the stream
        dup2(ends[0], STDIN_FILENO);
        if (file.direct) dup2(file.fd, STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; endEncoder turns 127 into its own message. _exit skips
        // the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    // With the parent's read end gone, writes fail once the encoder has ended instead of filling a
    // pipe nobody reads.
    close(ends[0]);
    // An encoder started later must not inherit this end: while another process holds it open,
    // this encoder does not see the end of its input.
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    if (pipeEnd) *pipeEnd = ends[1];
    else close(ends[1]);
    return pid;
}
}

bool openVideo(VideoWriter& video, const std::string& path, int width, int height, double fps,
               const std::string& audioPath, double audioFrom, double audioLength, std::string& error)
{
    if (!programOnPath(kEncoderProgram)) {
        error = "no video encoder: the ffmpeg program was not found (install the ffmpeg package)";
        return false;
    }
    if (!beginOutput(video.file, path, error)) return false;
    if (!video.file.direct) {
        close(video.file.fd);   // the encoder writes it by name; committing syncs it by name
        video.file.fd = -1;
    }
    video.width = width;
    video.height = height;
    const std::vector<std::string> args = encoderArguments(video, fps, audioPath, audioFrom, audioLength);
    const pid_t pid = startEncoder(args, video.file, &video.pipe, error);
    if (pid < 0) {
        discardOutput(video.file);
        return false;
    }
    video.pid = pid;
    return true;
}

bool writeVideoFrame(VideoWriter& video, const uint8_t* rgbRows)
{
    if (video.pipe < 0) return false;
    // The cast comes first so that the product is computed in size_t: 640 x 480 needs 921600
    // bytes. One write may take only a part of that, hence the loop.
    size_t left = static_cast<size_t>(video.width) * video.height * 3;
    const uint8_t* at = rgbRows;
    while (left > 0) {
        const ssize_t written = write(video.pipe, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

namespace {
uint64_t bigEndian(const unsigned char* bytes, int count)
{
    uint64_t value = 0;
    // The first byte is the most significant: 00 00 01 02 gives 258.
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// The file is a whole MP4: its top-level boxes fill it exactly, and the movie
// header (moov) and the media data (mdat) are among them. ffmpeg may end with
// code 0 although it could not write the end of the file (a full disk).
bool wholeMp4(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    const bool sized = fstat(fd, &status) == 0;
    const uint64_t size = sized ? static_cast<uint64_t>(status.st_size) : 0;
    uint64_t at = 0;
    bool movie = false, media = false, whole = sized;
    while (whole && at < size) {
        unsigned char header[16];
        // Eight bytes, a 32-bit size and a four-letter type, are the least a box has; a shorter
        // read means a cut file. Asking for 16 also fetches a 64-bit size.
        whole = pread(fd, header, sizeof header, static_cast<off_t>(at)) >= 8;
        if (!whole) break;
        uint64_t length = bigEndian(header, 4);
        if (length == 1) length = bigEndian(header + 8, 8);   // a 64-bit size follows the type
        else if (length == 0) length = size - at;              // up to the end of the file
        movie = movie || std::memcmp(header + 4, "moov", 4) == 0;
        media = media || std::memcmp(header + 4, "mdat", 4) == 0;
        // A size under 8 would not cover the header, and 0 would stall the walk. Comparing with
        // what is left avoids an overflowing sum: in a file of 1000 bytes, a box at 32 may have at
        // most 968.
        whole = length >= 8 && length <= size - at;
        at += length;
    }
    close(fd);
    return whole && at == size && movie && media;
}

// Ends the stream and waits for the encoder; true when it finished the file.
bool endEncoder(VideoWriter& video, std::string& error)
{
    // The encoder ends its work when its input ends, so waiting before closing would block for
    // ever.
    if (video.pipe >= 0) close(video.pipe);
    video.pipe = -1;
    // Nothing was started, or it was waited for before, so a repeated call returns here.
    if (video.pid < 0) return true;
    int status = 0;
    while (waitpid(video.pid, &status, 0) < 0 && errno == EINTR) {}
    video.pid = -1;
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (exited && (video.file.direct || wholeMp4(video.file.temporary))) return true;
    if (exited)
        error = "the video encoder (ffmpeg) could not finish '" + video.file.path + "' (see its message above)";
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        error = "no video encoder: the ffmpeg program could not be started";
    else
        error = "the video encoder (ffmpeg) failed on '" + video.file.path + "' (see its message above)";
    return false;
}
}

bool closeVideo(VideoWriter& video, std::string& error)
{
    if (video.file.temporary.empty() && !video.file.direct) return endEncoder(video, error);   // closed before
    if (!endEncoder(video, error)) {
        discardOutput(video.file);
        return false;
    }
    return commitOutput(video.file, error);
}

VideoWriter::~VideoWriter() { discardVideo(*this); }

void discardVideo(VideoWriter& video)
{
    std::string ignored;
    // Waiting first means the encoder no longer writes when its file is removed.
    endEncoder(video, ignored);
    discardOutput(video.file);
}

void endVideoStream(VideoWriter& video)
{
    // The -1 set below keeps endEncoder from closing the descriptor a second time, when its number
    // may belong to another file.
    if (video.pipe >= 0) close(video.pipe);
    video.pipe = -1;
}

bool joinVideos(const std::vector<std::string>& parts, const std::string& listPath, const std::string& path,
                const std::string& audioPath, double audioFrom, double audioLength, std::string& error)
{
    if (!programOnPath(kEncoderProgram)) {
        error = "no video encoder: the ffmpeg program was not found (install the ffmpeg package)";
        return false;
    }
    {
        std::FILE* list = std::fopen(listPath.c_str(), "w");
        if (!list) {
            error = "cannot write '" + listPath + "': " + std::strerror(errno);
            return false;
        }
        for (const std::string& part : parts) {
            std::string quoted;   // ffmpeg's list quoting: ' closes, \' is a quote, ' opens again
            for (char c : part) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            std::fprintf(list, "file '%s'\n", quoted.c_str());
        }
        // fclose writes out the buffer, so a full disk may show only here; the list must be
        // complete before the encoder starts.
        if (std::fclose(list) != 0) {
            error = "cannot write '" + listPath + "': " + std::strerror(errno);
            return false;
        }
    }
    VideoWriter video;
    if (!beginOutput(video.file, path, error)) return false;
    if (!video.file.direct) {
        close(video.file.fd);
        video.file.fd = -1;
    }
    const pid_t pid = startEncoder(joinArguments(listPath, video.file, audioPath, audioFrom, audioLength), video.file,
                                   nullptr, error);
    // The destructor of `video` discards the output here.
    if (pid < 0) return false;
    video.pid = pid;
    return closeVideo(video, error);
}

// The last argument 0 keeps a value already set. SDL reads the variable when video starts, so the
// call must come before that.
void preferOffscreenVideo() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }
