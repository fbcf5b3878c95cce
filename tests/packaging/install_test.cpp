// The installed programs, as users get them: the build installed into a
// scratch prefix (and once more with DESTDIR), started from a folder that holds
// no data; and the Debian package's contents and dependencies.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/sanitizer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
const std::string kBuildDir = TOLMIRE_BINARY_DIR;

std::string shellWord(const fs::path& path) { return "'" + path.string() + "'"; }

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One installation for the whole suite; each test works in its own empty folder.
class Installed : public testing::Test {
protected:
    static fs::path root;
    static fs::path prefix;
    static std::string installLog;

    static void SetUpTestSuite()
    {
        root = fs::path(testing::TempDir()) / ("install_" + std::to_string(getpid()));
        prefix = root / "opt" / "tolmire";
        fs::remove_all(root);
        const CommandRun run = runCommand("cmake --install " + shellWord(kBuildDir) + " --prefix " + shellWord(prefix));
        installLog = run.out + run.err;
        if (run.code != 0) prefix.clear();
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    void SetUp() override
    {
        ASSERT_FALSE(prefix.empty()) << "cmake --install failed:\n" << installLog;
        folder = root / "work" / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
    }

    fs::path folder;   // the working folder of the programs a test starts: no data in it
};
fs::path Installed::root;
fs::path Installed::prefix;
std::string Installed::installLog;

TEST_F(Installed, PutsEveryPieceInItsPlace)
{
    const char* const pieces[] = {
        "bin/tolmire",
        "bin/tolmire-screensaver",
        "share/tolmire/music/[pELMAR] Tolmire.ogg",
        "share/tolmire/textures/superfilm3.jpg",
        "share/tolmire/textures/7dota.jpg",
        "share/tolmire/cgeffects/fragment_Blur256.glsl",
        "share/tolmire/try1.rcc",
        "share/tolmire/try3.rcc",
        "share/applications/tolmire.desktop",
        "share/icons/hicolor/48x48/apps/tolmire.png",
        "share/icons/hicolor/256x256/apps/tolmire.png",
        "share/man/man6/tolmire.6.gz",
        "share/man/man6/tolmire-screensaver.6.gz",
        "share/doc/tolmire/copyright",
        "share/doc/tolmire/changelog.gz",
        "share/xscreensaver/config/tolmire-screensaver.xml",
        "libexec/tolmire/xscreensaver-programs",
    };
    for (const char* piece : pieces) EXPECT_TRUE(fs::is_regular_file(prefix / piece)) << piece << " missing";
    const fs::path hack = prefix / "libexec/xscreensaver/tolmire-screensaver";
    ASSERT_TRUE(fs::is_symlink(hack));
    EXPECT_EQ(fs::canonical(hack), fs::canonical(prefix / "bin/tolmire-screensaver"));
    EXPECT_EQ(fs::read_symlink(hack).string().front(), '.') << "the link must survive a move of the installation";
    // The font: a link to the system font package's file that the build tree holds a copy of.
    const fs::path font = prefix / "share/tolmire/meshes/Acknowledge_TT_BRK.ttf";
    ASSERT_TRUE(fs::is_symlink(font)) << "a second copy of the font instead of a link to its package's file";
    EXPECT_TRUE(readFile(fs::canonical(font)) == readFile(kBuildDir + "/data/meshes/Acknowledge_TT_BRK.ttf"));
    EXPECT_EQ(fs::canonical(font).string().rfind("/usr/share/fonts/", 0), 0u) << fs::canonical(font);
    EXPECT_FALSE(fs::exists(font.string() + ".copyright")) << "a licence of a font the installation does not hold";
    // Compressed as Debian wants: gzip -9 (flags byte 8 = 2) without a name or time stamp; the
    // man pages are the source tree's.
    for (const char* page : {"tolmire.6", "tolmire-screensaver.6"}) {
        const fs::path compressed = prefix / "share/man/man6" / (std::string(page) + ".gz");
        const std::string bytes = readFile(compressed);
        ASSERT_GT(bytes.size(), 10u) << compressed;
        EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b") << compressed << " is not gzip";
        EXPECT_EQ(bytes[3] & 0x08, 0) << compressed << " holds a file name";
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << compressed << " holds a time stamp";
        EXPECT_EQ(bytes[8], 2) << compressed << " is not compressed at the highest level";
        const CommandRun text = runCommand("gzip -dc " + shellWord(compressed));
        EXPECT_TRUE(text.out == readFile(std::string(TOLMIRE_SOURCE_DIR) + "/packaging/" + page)) << page;
    }
    // The copyright file in Debian's machine-readable format, with the licence of the project's code.
    const std::string copyright = readFile(prefix / "share/doc/tolmire/copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("fonts-lato"), std::string::npos) << "the font's origin is not named:\n" << copyright;
    const std::string entry = readFile(prefix / "share/applications/tolmire.desktop");
    EXPECT_NE(entry.find("\nExec=tolmire\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=tolmire\n"), std::string::npos) << entry;
}

// The frame at 100 s from the installation, run elsewhere, is the build tree's.
TEST_F(Installed, StillFromAnotherFolderIsTheBuildTreesStill)
{
    const CommandRun installed = runCommand(shellWord(prefix / "bin/tolmire") + " --still 100 installed.png", folder.string());
    ASSERT_EQ(installed.code, 0) << installed.err;
    EXPECT_EQ(installed.err.find("Outline font"), std::string::npos) << installed.err;
    const fs::path reference = folder / "build-tree.png";
    const CommandRun built = runCommand(shellWord(kBuildDir + "/demo") + " --still 100 " + shellWord(reference), kBuildDir + "/data");
    ASSERT_EQ(built.code, 0) << built.err;
    const std::string picture = readFile(folder / "installed.png");
    EXPECT_GT(picture.size(), 10000u);
    EXPECT_TRUE(picture == readFile(reference)) << "the installed program's still differs from the build tree's";
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder), {}).size(), 2u) << "it wrote more than the stills";
}

// DESTDIR stages the installation elsewhere than its prefix: the programs find
// their data relative to themselves, wherever the tree lies.
TEST_F(Installed, StagedWithDestdirRunsTheBenchmark)
{
    const fs::path stage = root / "stage";
    const CommandRun install = runCommand("DESTDIR=" + shellWord(stage) + " cmake --install " + shellWord(kBuildDir) +
                                          " --prefix /usr");
    ASSERT_EQ(install.code, 0) << install.out << install.err;
    const CommandRun run = runCommand(shellWord(stage / "usr/bin/tolmire") + " --benchmark --to 1 --fps 10", folder.string());
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("frames per second"), std::string::npos) << run.out;
}

struct NoDataCase {
    const char* name;
    const char* environment;
    const char* options;
    std::vector<std::string> looked;   // pieces of the one line on stderr; {} when the show runs
};

class InstalledData : public Installed, public testing::WithParamInterface<NoDataCase> {};

// A program without its share/tolmire: the working folder, TOLMIRE_DATA or nothing.
TEST_P(InstalledData, IsFoundOrNamedInOneLine)
{
    const NoDataCase& c = GetParam();
    const fs::path lonely = root / "lonely" / c.name / "bin";
    fs::create_directories(lonely);
    fs::copy_file(prefix / "bin/tolmire", lonely / "tolmire", fs::copy_options::overwrite_existing);
    std::string environment = c.environment;
    const std::string data = (prefix / "share/tolmire").string();
    if (const auto at = environment.find("@DATA@"); at != std::string::npos) environment.replace(at, 6, data);
    const CommandRun run = runCommand(environment + " " + shellWord(lonely / "tolmire") + " " + c.options, folder.string());
    if (c.looked.empty()) {
        EXPECT_EQ(run.code, 0) << run.err;
        return;
    }
    EXPECT_EQ(run.code, 1) << run.err;
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line:\n" << run.err;
    EXPECT_EQ(run.err.rfind("tolmire: ", 0), 0u) << "not under the installed name: " << run.err;
    EXPECT_EQ(run.err.find("Jpg"), std::string::npos) << run.err;
    for (std::string piece : c.looked) {
        for (auto [from, to] : {std::pair<std::string, std::string>{"@HERE@", fs::canonical(folder).string()},
                                {"@LONELY@", (lonely.parent_path() / "share/tolmire").string()}})
            if (const auto at = piece.find(from); at != std::string::npos) piece.replace(at, from.size(), to);
        EXPECT_NE(run.err.find(piece), std::string::npos) << "'" << piece << "' not in: " << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstalledData,
    testing::Values(
        NoDataCase{"Live", "", "--batch --windowed", {"working folder '@HERE@'", "'@LONELY@'", "TOLMIRE_DATA"}},
        NoDataCase{"Still", "", "--still 1 s.png", {"working folder '@HERE@'", "'@LONELY@'"}},
        NoDataCase{"VariableWithoutData", "TOLMIRE_DATA=/nonexistent", "--benchmark --to 0.2",
                   {"'/nonexistent'", "TOLMIRE_DATA"}},
        NoDataCase{"VariableNamesTheData", "TOLMIRE_DATA=@DATA@", "--benchmark --to 0.2 --fps 10", {}}),
    [](const testing::TestParamInfo<NoDataCase>& info) { return std::string(info.param.name); });

// The installed hack, as xscreensaver starts it: drawing into the root window
// until SIGTERM, then a clean end.
TEST_F(Installed, ScreensaverHackRunsUntilTerminated)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (the test run uses Xvfb)";
    const std::string hack = (prefix / "libexec/xscreensaver/tolmire-screensaver").string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(90);
        unsetenv("SDL_VIDEODRIVER");   // the X display, not SDL's offscreen driver
        execl(hack.c_str(), hack.c_str(), "--root", static_cast<char*>(nullptr));
        _exit(91);
    }
    const int early = waitForExit(pid, 1500ms);
    EXPECT_EQ(early, -1) << "ended by itself with status " << early;
    if (early != -1) return;
    kill(pid, SIGTERM);
    const int status = waitForExit(pid, 10s);
    if (status == -1) kill(pid, SIGKILL), waitForExit(pid, 5s);
    ASSERT_NE(status, -1) << "did not end on SIGTERM";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// cpack's Debian package: its files, maintainer scripts and dependencies, its
// description as dpkg shows it, and Debian's own checks: lintian finds no error
// or warning tag and no hardening tag (those are information tags), and
// hardening-check finds every hardening feature in every program.
TEST_F(Installed, DebianPackageHoldsTheInstallationAndItsDependencies)
{
    if (runCommand("command -v dpkg-deb && command -v dpkg-shlibdeps").code != 0) GTEST_SKIP() << "no dpkg tools";
    const fs::path out = root / "deb";
    const CommandRun pack = runCommand("cpack -G DEB --config " + shellWord(kBuildDir + "/CPackConfig.cmake") + " -B " +
                                       shellWord(out));
    ASSERT_EQ(pack.code, 0) << pack.out << pack.err;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << pack.out;
    EXPECT_EQ(deb.filename().string().rfind("tolmire_", 0), 0u) << deb;

    const CommandRun files = runCommand("dpkg-deb -c " + shellWord(deb));
    ASSERT_EQ(files.code, 0) << files.err;
    std::cout << "[ deb      ] " << deb.filename().string() << ":\n" << files.out;
    for (const char* path : {"./usr/bin/tolmire", "./usr/bin/tolmire-screensaver",
                             "./usr/share/tolmire/textures/superfilm3.jpg", "./usr/share/tolmire/music/[pELMAR] Tolmire.ogg",
                             "./usr/share/tolmire/meshes/Acknowledge_TT_BRK.ttf -> ../../fonts/truetype/lato/Lato-Black.ttf",
                             "./usr/share/applications/tolmire.desktop", "./usr/share/icons/hicolor/64x64/apps/tolmire.png",
                             "./usr/share/man/man6/tolmire.6.gz", "./usr/share/doc/tolmire/copyright",
                             "./usr/share/doc/tolmire/changelog.gz", "./usr/libexec/tolmire/demo-clipboard",
                             "./usr/share/xscreensaver/config/tolmire-screensaver.xml",
                             "./usr/libexec/xscreensaver/tolmire-screensaver -> ../../bin/tolmire-screensaver",
                             "./usr/libexec/tolmire/xscreensaver-programs"})
        EXPECT_NE(files.out.find(path), std::string::npos)
            << path << " not in the package";

    const CommandRun depends = runCommand("dpkg-deb -f " + shellWord(deb) + " Depends");
    for (const char* library : {"libsdl2", "libgtk-3-0", "libvorbisfile3", "libfftw3-single3", "libfreetype6",
                                "libjpeg62-turbo", "libgl1-mesa-dri", "fonts-lato",
                                // loaded at run time: GLX for the live show, EGL for the offline modes
                                "libgl1,", "libglx-mesa0", "libegl1,", "libegl-mesa0"})
        EXPECT_NE(depends.out.find(library), std::string::npos) << library << " not in Depends: " << depends.out;
    // ffmpeg serves only the authoring option --capture, and pulls a hundred packages.
    const CommandRun recommends = runCommand("dpkg-deb -f " + shellWord(deb) + " Recommends");
    EXPECT_EQ(recommends.out.find("ffmpeg"), std::string::npos) << "Recommends: " << recommends.out;
    const CommandRun suggests = runCommand("dpkg-deb -f " + shellWord(deb) + " Suggests");
    EXPECT_NE(suggests.out.find("ffmpeg"), std::string::npos) << "Suggests: " << suggests.out;
    const CommandRun control = runCommand("dpkg-deb -I " + shellWord(deb));
    for (const char* script : {"postinst", "prerm", "triggers"})
        EXPECT_NE(control.out.find(script), std::string::npos) << script << " not in the package:\n" << control.out;

    // The synopsis once, then the long description's lines each indented by one space.
    const CommandRun description = runCommand("dpkg-deb -f " + shellWord(deb) + " Description");
    std::istringstream lines(description.out);
    std::string synopsis, line;
    std::getline(lines, synopsis);
    EXPECT_FALSE(synopsis.empty());
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.find(synopsis), std::string::npos) << "the synopsis again:\n" << description.out;
        EXPECT_TRUE(line.rfind(" ", 0) == 0 && line.rfind("  ", 0) != 0) << "'" << line << "' in\n" << description.out;
    }

    // A sanitized build is no package build: it has the sanitizers' run-time checks, not Debian's flags.
    if (kUnderAddressSanitizer) GTEST_SKIP() << "lintian and hardening-check look at the plain build's package";
    if (runCommand("command -v lintian && command -v hardening-check").code != 0)
        GTEST_SKIP() << "no lintian or hardening-check (scripts/setup.sh installs them)";
    const CommandRun lintian = runCommand("lintian --display-info --tag-display-limit 0 " + shellWord(deb));
    std::cout << "[ lintian  ]\n" << lintian.out << lintian.err;
    std::istringstream tags(lintian.out);
    for (std::string tag; std::getline(tags, tag);) {
        EXPECT_FALSE(tag.rfind("E: ", 0) == 0 || tag.rfind("W: ", 0) == 0) << tag;
        EXPECT_EQ(tag.find(": hardening-"), std::string::npos) << tag;
    }
    const fs::path unpacked = root / "deb-contents";
    ASSERT_EQ(runCommand("dpkg-deb -x " + shellWord(deb) + " " + shellWord(unpacked)).code, 0);
    // What Debian 12's dpkg-buildflags gives: no control-flow protection (later releases add it).
    // The clipboard helper has no call to fortify (packaging/lintian-overrides).
    for (const char* program : {"usr/bin/tolmire", "usr/bin/tolmire-screensaver", "usr/libexec/tolmire/demo-clipboard"}) {
        const bool fortifiable = std::string(program).find("clipboard") == std::string::npos;
        const CommandRun check = runCommand("hardening-check --nocfprotection " +
                                            std::string(fortifiable ? "" : "--nofortify ") + shellWord(unpacked / program));
        EXPECT_EQ(check.code, 0) << check.out << check.err;
    }
}
}
