#include "tests/child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

int waitForExit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

namespace {
std::string takeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::remove(path.c_str());
    return text.str();
}
}

CommandRun runCommand(const std::string& commandLine, const std::string& folder)
{
    static std::atomic<int> runs{0};
    const std::string stem = testing::TempDir() + "command_" + std::to_string(getpid()) + "_" + std::to_string(runs++);
    const std::string out = stem + ".out", err = stem + ".err";
    const std::string enter = folder.empty() ? "" : "cd '" + folder + "' && ";
    const int status = std::system((enter + "{ " + commandLine + " ; } >'" + out + "' 2>'" + err + "'").c_str());
    CommandRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = takeFile(out);
    run.err = takeFile(err);
    return run;
}
