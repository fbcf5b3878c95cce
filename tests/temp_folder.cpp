// Every test process gets a scratch folder of its own: testing::TempDir() is
// /tmp/ for all of them otherwise, and suites run side by side (CTest with -j,
// scripts/run-shuffled.sh's parallel seeds, two checkouts on one machine) wrote
// and removed each other's files under the same fixed names. The folder is
// made before main (GoogleTest's TempDir() reads TEST_TMPDIR at each call) and
// removed when the process that made it ends; a TEST_TMPDIR set by the caller
// is kept as it is.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
struct TestTempFolder {
    std::string path;
    pid_t owner = 0;

    TestTempFolder()
    {
        const char* given = std::getenv("TEST_TMPDIR");
        if (given != nullptr && *given != '\0') return;
        char pattern[] = "/tmp/tolmire-tests-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;   // the tests then share /tmp/ as before
        chmod(pattern, 01777);   // as /tmp itself: tests run programs as a plain user in it
        path = pattern;
        owner = getpid();
        setenv("TEST_TMPDIR", pattern, 1);
    }

    // Only the process that made it: forked children end through here too.
    ~TestTempFolder()
    {
        if (path.empty() || getpid() != owner) return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

TestTempFolder testTempFolder;
}
