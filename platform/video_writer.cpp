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

namespace {
constexpr const char* kEncoderProgram = "ffmpeg";
volatile sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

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

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// The output must be creatable before minutes of rendering go into it.
bool outputWritable(const std::string& path, std::string& error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

std::vector<std::string> encoderArguments(const VideoWriter& video, double fps, const std::string& audioPath,
                                          double audioFrom, double audioLength)
{
    std::vector<std::string> args = {kEncoderProgram, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24",
                                     "-s", std::to_string(video.width) + "x" + std::to_string(video.height),
                                     "-framerate", number(fps), "-i", "pipe:0"};
    if (!audioPath.empty())
        args.insert(args.end(), {"-ss", number(audioFrom), "-t", number(audioLength), "-i", audioPath,
                                 "-map", "0:v", "-map", "1:a", "-c:a", "aac", "-b:a", "192k", "-shortest"});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
                             "-movflags", "+faststart", "-f", "mp4", video.path});
    return args;
}
}

bool openVideo(VideoWriter& video, const std::string& path, int width, int height, double fps,
               const std::string& audioPath, double audioFrom, double audioLength, std::string& error)
{
    if (!programOnPath(kEncoderProgram)) {
        error = "no video encoder: the ffmpeg program was not found (install the ffmpeg package)";
        return false;
    }
    if (!outputWritable(path, error)) return false;
    video.width = width;
    video.height = height;
    video.path = path;
    const std::vector<std::string> args = encoderArguments(video, fps, audioPath, audioFrom, audioLength);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int ends[2];
    if (::pipe(ends) != 0) {
        error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    std::signal(SIGPIPE, SIG_IGN);   // a failed encoder shows as a failed write, not a dead demo
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        setpgid(0, 0);   // Ctrl-C reaches the demo only; it closes the stream
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        close(ends[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(ends[0]);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    video.pid = pid;
    video.pipe = ends[1];
    return true;
}

bool writeVideoFrame(VideoWriter& video, const uint8_t* rgbRows)
{
    if (video.pipe < 0) return false;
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

bool closeVideo(VideoWriter& video, std::string& error)
{
    if (video.pipe >= 0) close(video.pipe);
    video.pipe = -1;
    if (video.pid < 0) return true;
    int status = 0;
    while (waitpid(video.pid, &status, 0) < 0 && errno == EINTR) {}
    video.pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        error = "no video encoder: the ffmpeg program could not be started";
    else
        error = "the video encoder (ffmpeg) failed on '" + video.path + "' (see its message above)";
    return false;
}

void catchInterrupt()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interruptRequested() { return interrupted != 0; }

void preferOffscreenVideo() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }
