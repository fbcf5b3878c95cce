// packaging/xscreensaver-programs, which the Debian package's scripts run to
// list the hack in xscreensaver: on a folder of app-defaults lists shaped like
// xscreensaver's own (a GL list with its GL hacks on, the no-GL list with them
// off), with the installed packages named instead of read from dpkg. Also: an
// administrator's edits of the list outlive every rebuild, a link to
// xscreensaver's list counts in each form it may be written in, and a one-line
// "programs" gets a proper first entry.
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

// Runs the script on the folder with the installed packages named.
CommandRun listing(const fs::path& dir, const std::string& installed, const char* command)
{
    return runCommand("TOLMIRE_APP_DEFAULTS='" + dir.string() + "' TOLMIRE_STATE='" + (dir / "state").string() +
                      "' TOLMIRE_INSTALLED_PACKAGES='" + installed + "' sh '" TOLMIRE_SOURCE_DIR
                      "/packaging/xscreensaver-programs' " + command);
}

// Lines of a resource file that are neither a resource, a comment nor blank
// must continue the line before: anything else is a resource of its own.
std::string strayLines(const std::string& list)
{
    std::istringstream in(list);
    std::string stray, line, previous;
    while (std::getline(in, line)) {
        const bool continued = !previous.empty() && previous.back() == '\\';
        if (!continued && !line.empty() && line[0] != '*' && line[0] != '!') stray += line + "\n";
        previous = line;
    }
    return stray;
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
    const char* linkBefore;  // where XScreenSaver points first ("" : no link; "@" : the folder's path)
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
    std::string linkBefore = c.linkBefore;
    if (linkBefore.rfind('@', 0) == 0) linkBefore = dir.string() + linkBefore.substr(1);
    if (!linkBefore.empty()) fs::create_symlink(linkBefore, dir / "XScreenSaver");
    if (*c.before) {
        ASSERT_EQ(listing(dir, c.before, "add").code, 0);
    }
    const CommandRun run = listing(dir, c.installed, c.command);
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
        ListCase{"LinkWithDotSlash", "", kAll, "add", "./XScreenSaver-gl", "XScreenSaver-tolmire", true},
        ListCase{"AbsoluteLink", "", kAll, "add", "@/XScreenSaver-gl", "XScreenSaver-tolmire", true},
        ListCase{"AbsoluteLinkElsewhere", "", kAll, "add", "/usr/share/XScreenSaver-gl", "/usr/share/XScreenSaver-gl",
                 false},
        ListCase{"Remove", kAll, kNoGl, "remove", "XScreenSaver-gl", "XScreenSaver-nogl", false}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

class XscreensaverListEdits : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) / ("app_defaults_edits_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile(dir / "XScreenSaver-gl", kGlList);
        writeFile(dir / "XScreenSaver-nogl", noGl(kGlList));
        fs::create_symlink("XScreenSaver-gl", dir / "XScreenSaver");
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

// An edit made through the link (it points at our list then) stays through a
// reconfiguration, a changed xscreensaver list (its trigger) and the GL hacks'
// package going; an edit that clashes with a change of xscreensaver's list
// leaves our list as it was, and says so.
TEST_F(XscreensaverListEdits, SurviveEveryRebuild)
{
    const std::string edit = "*timeout: 0:42:00\n";
    ASSERT_EQ(listing(dir, kAll, "add").code, 0);
    std::ofstream(dir / "XScreenSaver", std::ios::app) << edit;

    ASSERT_EQ(listing(dir, kAll, "add").code, 0);   // dpkg-reconfigure
    EXPECT_NE(readFile(dir / "XScreenSaver").find(edit), std::string::npos) << "lost on reconfiguring";

    std::string changed = kGlList;   // a new xscreensaver-data: one more hack
    changed.insert(changed.find("  GL: "), "\t\t\t\tdeco --root\t\t\t\t    \\n\\\n");
    writeFile(dir / "XScreenSaver-gl", changed);
    ASSERT_EQ(listing(dir, kAll, "add").code, 0);   // the trigger
    std::string list = readFile(dir / "XScreenSaver");
    EXPECT_NE(list.find(edit), std::string::npos) << "lost on a changed list:\n" << list;
    EXPECT_NE(list.find("deco --root"), std::string::npos) << "the changed list was not taken:\n" << list;

    ASSERT_EQ(listing(dir, kNoGl, "add").code, 0);   // xscreensaver-gl removed
    list = readFile(dir / "XScreenSaver");
    EXPECT_NE(list.find(edit), std::string::npos) << "lost when the GL hacks went:\n" << list;
    EXPECT_NE(list.find("- GL: \t\t\t\tsuperquadrics"), std::string::npos) << list;

    // The administrator turns maze off; xscreensaver's new list changes maze's line too.
    list.replace(list.find("\t\t\t\tmaze --root"), 4, "-\t\t\t");
    writeFile(dir / "XScreenSaver-tolmire", list);
    std::string clashing = noGl(kGlList);
    clashing.replace(clashing.find("maze --root"), 11, "maze --root --grid-size 4");
    writeFile(dir / "XScreenSaver-nogl", clashing);
    const CommandRun run = listing(dir, kNoGl, "add");
    ASSERT_EQ(run.code, 0);
    EXPECT_EQ(readFile(dir / "XScreenSaver"), list) << "a clashing edit was changed";
    EXPECT_NE(run.err.find("left as it was"), std::string::npos) << run.err;
}

// "*programs: maze --root" on one line: the hack comes first in a continued
// value, and nothing becomes a resource of its own.
TEST_F(XscreensaverListEdits, OneLineProgramsGetAProperEntry)
{
    writeFile(dir / "XScreenSaver-gl", "*programs: maze --root\n*hacks.maze.name: Maze\n");
    ASSERT_EQ(listing(dir, kAll, "add").code, 0);
    const std::string list = readFile(dir / "XScreenSaver");
    EXPECT_EQ(strayLines(list), "") << list;
    EXPECT_NE(list.find("      \\\n  GL: \t\t\t\ttolmire-screensaver --root\t\t\t    \\n\\\n\t\t\t\tmaze --root\n"),
              std::string::npos)
        << list;
}

}  // namespace
