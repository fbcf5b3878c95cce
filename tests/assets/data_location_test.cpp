/*
 * Checks how the show's data folder is chosen, how file names are resolved against it, and which
 * folders count as holding the data. The choice is tested without touching the disk: each table
 * row fills the shared set holding, and chooseDataFolder asks fakeHolds about its candidates. Path
 * resolution goes through the global demoState.dataFolder instead, which dataPath reads. Only the
 * last test builds real folders, because holdsShowData looks at the file system itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "assets/data_location.h"
#include "shell/demo_state.h"

namespace fs = std::filesystem;

namespace {
std::set<std::string> holding;   // the folders the fake file system says hold the data

// Compares the exact string, so made-up paths such as /data/mine can hold data, and the working
// folder matches only when it is asked about as "".
bool fakeHolds(const std::string& folder) { return holding.count(folder) > 0; }

class DataLocation : public testing::Test {
protected:
    void SetUp() override { holding.clear(); }
    void TearDown() override { holding.clear(); }
};

// One row of the table. A found row compares folder and leaves looked empty, so its message loop
// does nothing; a not-found row leaves folder unused. The name becomes part of the test's name, so
// it must be unique and made of letters, digits or underscores.
struct ChoiceCase {
    const char* name;
    const char* variable;                 // TOLMIRE_DATA, or null
    std::set<std::string> holds;          // "" is the working folder
    const char* installed;
    bool found;
    const char* folder;                   // when found
    std::vector<std::string> looked;      // pieces of the message, when not found
};

class DataFolderChoiceTable : public testing::TestWithParam<ChoiceCase> {
protected:
    void TearDown() override { holding.clear(); }
};

// The order is variable, working folder, installation. A set variable is final: /data/empty fails
// although both other places hold the data. An empty variable falls through to them.
const ChoiceCase kChoices[] = {
    {"WorkingFolderFirst", nullptr, {"", "/opt/t/share/tolmire"}, "/opt/t/share/tolmire", true, "", {}},
    {"ThenTheInstallation", nullptr, {"/opt/t/share/tolmire"}, "/opt/t/share/tolmire", true, "/opt/t/share/tolmire", {}},
    {"VariableOverridesBoth", "/data/mine", {"", "/opt/t/share/tolmire", "/data/mine"}, "/opt/t/share/tolmire", true,
     "/data/mine", {}},
    {"VariableWithoutDataIsNotPassedOver", "/data/empty", {"", "/opt/t/share/tolmire"}, "/opt/t/share/tolmire", false,
     "", {"'/data/empty'", "TOLMIRE_DATA"}},
    {"EmptyVariableCountsAsUnset", "", {"/opt/t/share/tolmire"}, "/opt/t/share/tolmire", true, "/opt/t/share/tolmire",
     {}},
    {"NowhereSaysWhereItLooked", nullptr, {}, "/opt/t/share/tolmire", false, "",
     {"working folder '/home/u'", "'/opt/t/share/tolmire'", "TOLMIRE_DATA=DIR"}},
    {"UnknownInstallation", nullptr, {}, "", false, "", {"working folder '/home/u'", "TOLMIRE_DATA=DIR"}},
};
}

TEST_P(DataFolderChoiceTable, FollowsTheOrder)
{
    const ChoiceCase& c = GetParam();
    holding = c.holds;
    // /home/u serves only the message: the working folder is looked up and returned as "", yet
    // reported by this full path.
    const DataFolderChoice choice = chooseDataFolder(c.variable, "/home/u", c.installed, fakeHolds);
    EXPECT_EQ(choice.found, c.found);
    if (c.found) {
        EXPECT_EQ(choice.folder, c.folder);
    }
    for (const std::string& piece : c.looked)
        EXPECT_NE(choice.looked.find(piece), std::string::npos) << "'" << piece << "' not in: " << choice.looked;
    // The message must fit on one line.
    EXPECT_EQ(choice.looked.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFolderChoiceTable, testing::ValuesIn(kChoices),
                         [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(DataLocation, InstalledFolderIsShareTolmireBesideBin)
{
    // The argument is the program's own folder. An empty one stays empty, which is the input of
    // the UnknownInstallation row.
    EXPECT_EQ(installedDataFolder("/opt/tolmire/bin"), "/opt/tolmire/share/tolmire");
    EXPECT_EQ(installedDataFolder("/tmp/stage/usr/bin"), "/tmp/stage/usr/share/tolmire");
    EXPECT_EQ(installedDataFolder(""), "");
}

TEST_F(DataLocation, PathsLeadIntoTheChosenFolder)
{
    EXPECT_EQ(dataPath("textures/1-1.jpg"), "textures/1-1.jpg");   // the working folder
    demoState.dataFolder = "/usr/share/tolmire";
    EXPECT_EQ(dataPath("textures/1-1.jpg"), "/usr/share/tolmire/textures/1-1.jpg");
    // The join is plain text: the double slash inside the name survives. An absolute name ignores
    // the data folder, and a folder that already ends in a slash gets no second one.
    EXPECT_EQ(dataPath("music//[pELMAR] Tolmire.ogg"), "/usr/share/tolmire/music//[pELMAR] Tolmire.ogg");
    EXPECT_EQ(dataPath("/tmp/fixture.jpg"), "/tmp/fixture.jpg");
    demoState.dataFolder = "relative/";
    EXPECT_EQ(dataPath("try1.rcc"), "relative/try1.rcc");
}

// The textures are what the show cannot start without; a folder that lost its
// effect files or its music is still the data folder (their loaders handle them).
TEST_F(DataLocation, AFolderWithTheTexturesHoldsTheDataWhateverElseItLost)
{
    EXPECT_TRUE(holdsShowData(TOLMIRE_BINARY_DIR "/data"));
    const fs::path partial = fs::temp_directory_path() /
                             ("data_location_" + std::to_string(testing::UnitTest::GetInstance()->random_seed()));
    // The optional folders come first, so the refusal below can only be due to the missing
    // textures.
    fs::create_directories(partial / "music");
    fs::create_directories(partial / "cgeffects");
    EXPECT_FALSE(holdsShowData(partial.string())) << "no textures folder";
    fs::create_directories(partial / "textures");
    EXPECT_TRUE(holdsShowData(partial.string()));
    fs::remove(partial / "cgeffects");
    EXPECT_TRUE(holdsShowData(partial.string())) << "no cgeffects folder";
    fs::remove(partial / "music");
    EXPECT_TRUE(holdsShowData(partial.string())) << "no music folder either";
    fs::remove_all(partial);
}
