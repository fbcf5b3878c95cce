/*
 * These tests run the generator's file-handling side against a real disk. Most work in a scratch
 * folder that they fill, pass to copyEffectFiles, copyFont or writeFileBytes, and read back byte
 * for byte. Failures are checked through the text of the DataError, or through the exit status and
 * stderr of the datagen program itself. The last test instead inspects the data folder under the
 * build directory, so it needs the build to have run the generator first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "datagen/data_folder.h"
#include "datagen/image.h"

namespace fs = std::filesystem;

namespace {

// An empty folder for the length of one test. The random seed can be the same from run to run, so
// the name can repeat; that is why the constructor removes leftovers before it creates the folder.
// It asks gtest for the current test's name and so must be constructed inside a running test.
struct ScratchFolder {
    fs::path path;
    ScratchFolder()
    {
        path = fs::temp_directory_path() /
               ("datagen_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchFolder() { fs::remove_all(path); }
};

void writeText(const fs::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // function returns. Parent folders are not created here.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
    // proves that the file exists.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}   // namespace

TEST(DataFolder, CopiesEveryEffectFileAndTheFirstFontFound)
{
    ScratchFolder scratch;
    const fs::path source = scratch.path / "src", data = scratch.path / "data";
    fs::create_directories(source / "cgeffects");
    writeText(source / "cgeffects" / "fragment_Blur256.glsl", "void main() {}\n");
    writeText(source / "cgeffects" / "fragment_Enhance2.glsl", "// enhance\n");
    writeText(scratch.path / "font.ttf", "font bytes");
    copyEffectFiles(source.string(), data.string());
    // The first candidate does not exist, so the copy succeeds only if the search goes on to the
    // second one.
    copyFont(data.string(), {(scratch.path / "missing.ttf").string(), (scratch.path / "font.ttf").string()});
    EXPECT_EQ(readText(data / "cgeffects" / "fragment_Blur256.glsl"), "void main() {}\n");
    EXPECT_EQ(readText(data / "cgeffects" / "fragment_Enhance2.glsl"), "// enhance\n");
    EXPECT_EQ(readText(data / "meshes" / "Acknowledge_TT_BRK.ttf"), "font bytes");
}

TEST(DataFolder, FailuresNameTheFile)
{
    ScratchFolder scratch;
    try {
        copyFont(scratch.path.string(), {"/nonexistent/Font-Black.ttf"});
        // Reached only when nothing was thrown. It records the failure and lets the rest of the
        // test run.
        ADD_FAILURE() << "a missing font must fail";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/Font-Black.ttf"), std::string::npos) << e.what();
    }
    const std::string blocked = (scratch.path / "no_such_folder" / "x.jpg").string();
    try {
        writeFileBytes(blocked, {1, 2, 3});
        ADD_FAILURE() << "writing into a missing folder must fail";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find(blocked), std::string::npos) << e.what();
    }
}

// The generator program reports a folder it cannot create in one line and exits non-zero.
TEST(DataFolder, GeneratorExitsNonZeroWhenItCannotWrite)
{
    ScratchFolder scratch;
    writeText(scratch.path / "file", "not a folder");
    // The parent of the target folder is a regular file, so creating the folder fails whatever the
    // user's rights. The single quotes keep paths with spaces in one piece for the shell.
    const std::string command = std::string("'") + TOLMIRE_BINARY_DIR + "/datagen' '" +
                                (scratch.path / "file" / "data").string() + "' '" + TOLMIRE_SOURCE_DIR + "' 2>'" +
                                (scratch.path / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_NE(status, 0);
    // A shell that cannot find the program also returns non-zero, so the message is needed to show
    // that datagen itself ran and reported the folder.
    const std::string message = readText(scratch.path / "err.txt");
    EXPECT_NE(message.find("datagen: "), std::string::npos) << message;
    EXPECT_NE(message.find((scratch.path / "file" / "data").string()), std::string::npos) << message;
}

// The build fills <build>/data; everything the show opens must be there.
TEST(DataFolder, TheBuildsDataFolderHoldsEveryFileTheShowReads)
{
    const fs::path data = fs::path(TOLMIRE_BINARY_DIR) / "data";
    std::vector<std::string> files = {"try1.rcc", "try2.rcc", "try3.rcc", "meshes/Acknowledge_TT_BRK.ttf",
                                      "music/[pELMAR] Tolmire.ogg", "textures/superfilm3.jpg", "textures/blob41b.jpg",
                                      "textures/6a.jpg", "textures/6dota.jpg", "textures/7a.jpg", "textures/7dota.jpg"};
    for (int i = 0; i < 8; ++i)
        files.push_back("textures/bird" + std::to_string(i) + ".jpg");
    for (int g = 1; g <= 7; ++g)
        for (int i = 1; i <= 3; ++i)
            files.push_back("textures/" + std::to_string(g) + "-" + std::to_string(i) + ".jpg");
    for (const std::string& file : files)
        EXPECT_TRUE(fs::is_regular_file(data / file)) << "missing " << (data / file).string();
    const fs::path effects = fs::path(TOLMIRE_SOURCE_DIR) / "cgeffects";
    // Without a cgeffects folder in the source tree there is nothing to compare, and the directory
    // iterator below would throw.
    if (!fs::is_directory(effects))
        return;
    for (const fs::directory_entry& effect : fs::directory_iterator(effects))
        EXPECT_TRUE(fs::is_regular_file(data / "cgeffects" / effect.path().filename())) << effect.path();
}
