// packaging/xscreensaver-programs, which the Debian package's scripts run to
// list the hack in xscreensaver: on a folder of app-defaults lists shaped like
// xscreensaver's own (a GL list with its GL hacks on, the no-GL list with them
// off), with the installed packages named instead of read from dpkg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/child_process.h"

namespace fs = std::filesystem;

namespace {

const char* const kGlList =
    "! list\n"
    "*programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "  GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "\n"
    "*hacks.maze.name:           Maze\n"
    "*hacks.superquadrics.name:  Super Quadrics\n"
    "\n"
    "! (xrdb prevention kludge: whole file) */\n";

std::string noGl(std::string list)
{
    list.replace(list.find("  GL: "), 6, "- GL: ");
    return list;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

struct ListCase {
    const char* name;
    const char* before;      // the installed packages of a first add ("" : none)
    const char* installed;   // the installed packages
    const char* command;     // add or remove
    const char* linkBefore;  // where XScreenSaver points first ("" : no link)
    const char* linkAfter;   // "" : no link
    bool glHacksOn;          // in our list: the GL hacks of the GL list on
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class XscreensaverList : public testing::TestWithParam<ListCase> {
protected:
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) / ("app_defaults_" + std::to_string(getpid()) + "_" + GetParam().name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile(dir / "XScreenSaver-gl", kGlList);      // xscreensaver-gl's: left behind when removed, not purged
        writeFile(dir / "XScreenSaver-nogl", noGl(kGlList));
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

// The list the link points to is built from what is installed.
TEST_P(XscreensaverList, FollowsTheInstalledPackages)
{
    const ListCase& c = GetParam();
    if (*c.linkBefore) fs::create_symlink(c.linkBefore, dir / "XScreenSaver");
    const auto listing = [&](const char* installed, const char* command) {
        return runCommand("TOLMIRE_APP_DEFAULTS='" + dir.string() + "' TOLMIRE_INSTALLED_PACKAGES='" + installed +
                          "' sh '" TOLMIRE_SOURCE_DIR "/packaging/xscreensaver-programs' " + command);
    };
    if (*c.before) {
        ASSERT_EQ(listing(c.before, "add").code, 0);
    }
    const CommandRun run = listing(c.installed, c.command);
    ASSERT_EQ(run.code, 0) << run.err;
    const fs::path link = dir / "XScreenSaver";
    if (!*c.linkAfter) {
        EXPECT_FALSE(fs::is_symlink(link)) << "points to " << fs::read_symlink(link);
    } else {
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), c.linkAfter);
    }
    const fs::path ours = dir / "XScreenSaver-tolmire";
    if (std::string(c.linkAfter) != "XScreenSaver-tolmire") {
        EXPECT_FALSE(fs::exists(ours));
        return;
    }
    const std::string list = readFile(ours);
    const std::string entry = "*programs:\t\t\t\t\t\t\t\t      \\\n  GL: \t\t\t\ttolmire-screensaver --root";
    EXPECT_NE(list.find(entry), std::string::npos) << "the hack is not first in the programs:\n" << list;
    EXPECT_NE(list.find("\n*hacks.tolmire-screensaver.name:\tOrv Tolmire\n"), std::string::npos)
        << "xscreensaver would show the hack as 'Tolmire-screensaver':\n" << list;
    EXPECT_LT(list.find("Orv Tolmire"), list.find("! (xrdb prevention kludge")) << list;
    EXPECT_EQ(list.find("  GL: \t\t\t\tsuperquadrics") != std::string::npos, c.glHacksOn) << list;
    EXPECT_EQ(list.find("- GL: \t\t\t\tsuperquadrics") != std::string::npos, !c.glHacksOn) << list;
}

const char* const kAll = "xscreensaver xscreensaver-data xscreensaver-gl";
const char* const kNoGl = "xscreensaver xscreensaver-data";

INSTANTIATE_TEST_SUITE_P(
    Cases, XscreensaverList,
    testing::Values(
        ListCase{"Gl", "", kAll, "add", "XScreenSaver-gl", "XScreenSaver-tolmire", true},
        ListCase{"NoGl", "", kNoGl, "add", "XScreenSaver-nogl", "XScreenSaver-tolmire", false},
        ListCase{"GlRemovedNotPurged", kAll, kNoGl, "add", "XScreenSaver-gl", "XScreenSaver-tolmire", false},
        ListCase{"GlInstalledLater", kNoGl, kAll, "add", "XScreenSaver-nogl", "XScreenSaver-tolmire", true},
        ListCase{"XscreensaverRemoved", kAll, "xscreensaver-data", "add", "XScreenSaver-gl", "", false},
        ListCase{"AdministratorsLink", "", kAll, "add", "my-list", "my-list", false},
        ListCase{"Remove", kAll, kNoGl, "remove", "XScreenSaver-gl", "XScreenSaver-nogl", false}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

}  // namespace
