/*
 * Pins down the text of two diagnostic outputs, the asset list and the frame-rate log, by writing
 * them into a scratch folder and reading them back. An asset list goes through printAssetList in
 * one call and is compared as raw text. A log goes through open, which sizes the buckets from a
 * duration, then record, then save, which smooths, writes and empties them. A saved log has the
 * bucket count on its first line and then three lines per bucket: time, value and tag. The
 * remaining tests cover ranges, short logs and places that cannot be written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "assets/debug_outputs.h"
#include "assets/textures.h"
#include "test_files.h"

namespace {

// Goes through raw bytes, so line endings and a missing final newline show up in comparisons.
std::string readText(const std::string& path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A newline at the very end of the file does not add an empty last line, so the line counts below
// are exact.
std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string assetList(const ScratchFolder& folder, const AssetRegistry& assets, double loadTime)
{
    const std::string path = folder.path("3dsjpglist.txt");
    std::ofstream out(path);
    printAssetList(out, assets, loadTime);
    // printAssetList has to close the stream itself; otherwise buffered text might not be in the
    // file yet when it is read back.
    EXPECT_FALSE(out.is_open());
    return readText(path);
}

// Saves the log and returns bucket i's value line.
double savedValue(const std::vector<std::string>& lines, size_t bucket) { return std::stod(lines[2 + 3 * bucket]); }

}  // namespace

TEST(AssetList, TwoTexturesByteForByte)
{
    ScratchFolder folder;
    const AssetRegistry assets = {{"textures/blob41b.jpg", 11, 64, 64}, {"textures/1-1.jpg", 400, 256, 256}};
    // The first list keeps registration order, the later ones are sorted. The total counts three
    // bytes per pixel: 3 * (64 * 64 + 256 * 256) = 208896.
    EXPECT_EQ(assetList(folder, assets, 1.25),
              "\n-- JPG LIST\n"
              "textures/blob41b.jpg (64,64) @ 11 position. \n"
              "textures/1-1.jpg (256,256) @ 400 position. \n"
              "\n-- 3DS LIST\n\n"
              "Total : 2 files,  208896 bytes\n"
              "Loadtime :1.25\n"
              "\n\n-- JPG Sorted\n"
              "Name  : textures/1-1.jpg\n"
              "Name  : textures/blob41b.jpg\n"
              "\n-- JPG LIST\n"
              "Name  : textures/1-1.jpg\n"
              "Name  : textures/blob41b.jpg\n"
              "\n-- 3DS LIST\n\n"
              "Total sorted : 2");
}

TEST(AssetList, EmptyRegistryStillWritesEveryHeading)
{
    ScratchFolder folder;
    // The load time is printed with six significant digits, so 1234567 turns into 1.23457e+06.
    EXPECT_EQ(assetList(folder, {}, 1234567.0),
              "\n-- JPG LIST\n"
              "\n-- 3DS LIST\n\n"
              "Total : 0 files,  0 bytes\n"
              "Loadtime :1.23457e+06\n"
              "\n\n-- JPG Sorted\n"
              "\n-- JPG LIST\n"
              "\n-- 3DS LIST\n\n"
              "Total sorted : 0");
}

TEST(AssetList, SortsByByteValueAndListsRepeatsOnceInTheDistinctList)
{
    ScratchFolder folder;
    // The two bytes C3 A9 are above the ASCII range, so they sort last only if bytes compare as
    // unsigned. The capital B comes before a, and the second b is dropped from the distinct list,
    // leaving 5 of 6.
    const AssetRegistry assets = {{"b", 1, 1, 1}, {"\xC3\xA9", 2, 1, 1}, {"ab", 3, 1, 1},
                                  {"a", 4, 1, 1}, {"b", 5, 1, 1},        {"B", 6, 1, 1}};
    const std::string text = assetList(folder, assets, 0.0);
    EXPECT_NE(text.find("Total : 6 files,  18 bytes\n"), std::string::npos);
    EXPECT_NE(text.find("-- JPG Sorted\nName  : B\nName  : a\nName  : ab\nName  : b\nName  : b\nName  : \xC3\xA9\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("-- JPG LIST\nName  : B\nName  : a\nName  : ab\nName  : b\nName  : \xC3\xA9\n\n"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("Total sorted : 5"));
}

TEST(AssetList, ByteTotalWrapsAsASigned32BitNumber)
{
    ScratchFolder folder;
    // 3 * 2^30 is 3221225472, which is past the signed 32-bit maximum; taking off 2^32 gives
    // -1073741824.
    const AssetRegistry assets = {{"big", 0, 65536, 16384}};   // 3 * 2^30 bytes
    EXPECT_NE(assetList(folder, assets, 0.0).find("Total : 1 files,  -1073741824 bytes\n"), std::string::npos);
}

TEST(FpsLog, BucketsKeepTheLatestSampleOfEachTenth)
{
    FpsLog log;
    ScratchFolder folder;
    log.open(folder.path("fps.log"), 450.0);
    ASSERT_EQ(log.buckets.size(), 4500u);
    // Both times fall in bucket 123, which covers 12.3 up to 12.4 s, so the second call replaces
    // time, value and tag of the first.
    log.record(60.0, 12.31, 0);
    log.record(30.0, 12.38, 7);
    EXPECT_DOUBLE_EQ(log.buckets[123].time, 12.38);
    EXPECT_DOUBLE_EQ(log.buckets[123].value, 30.0);
    EXPECT_EQ(log.buckets[123].tag, 7);

    log.record(50.0, 449.99, 0);
    EXPECT_DOUBLE_EQ(log.buckets[4499].value, 50.0);
    // The end of the range is exclusive: 450.0 would be bucket 4500, one past the last. The huge
    // and infinite times must be refused before they are turned into an index, as that conversion
    // would be undefined.
    for (double late : {450.0, 1e300, std::numeric_limits<double>::infinity()}) log.record(99.0, late, 0);
    // -0.05 s is the subtle one: cut towards zero it would give index 0, so the sign has to be
    // tested on the time and not on the index.
    for (double early : {-0.05, -1e300, std::numeric_limits<double>::quiet_NaN()}) log.record(99.0, early, 0);
    EXPECT_DOUBLE_EQ(log.buckets[4499].value, 50.0);
    EXPECT_DOUBLE_EQ(log.buckets[0].time, 0.0);
    EXPECT_DOUBLE_EQ(log.buckets[0].value, 0.0);
    // A bucket without a sample keeps its own start time, here 1 * 0.1.
    EXPECT_DOUBLE_EQ(log.buckets[1].time, 0.1);
}

TEST(FpsLog, SmoothingRunsInPlaceOverBuckets3ToNMinus4)
{
    ScratchFolder folder;
    const std::string path = folder.path("fps.log");
    FpsLog log;
    log.open(path, 450.0);
    std::vector<double> values(4500);
    for (size_t i = 0; i < values.size(); ++i) {
        // Alternating 0 and 100 makes neighbours differ as much as possible, so a smoothed bucket
        // cannot keep its old value unnoticed.
        values[i] = (i % 2 == 0) ? 0.0 : 100.0;
        // Half a bucket is added so that rounding in i * 0.1 cannot push a sample into the bucket
        // before.
        log.record(values[i], i * 0.1 + 0.05, 0);
    }
    log.save();
    EXPECT_TRUE(log.buckets.empty());
    EXPECT_FALSE(log.file.is_open());

    const std::vector<std::string> lines = readLines(path);
    ASSERT_EQ(lines.size(), 13501u);
    EXPECT_EQ(lines[0], "4500");
    std::vector<double> smoothed = values;
    // Runs upwards in place, so the three left neighbours are already smoothed and the three right
    // ones still raw; a separate output array would give other numbers. The weights add up to 42.
    // Bucket 3 becomes (3 * 100 + 20 * 100 + 3 * 100) / 42, about 61.9.
    for (size_t i = 3; i <= 4496; ++i)
        smoothed[i] = (2 * smoothed[i - 3] + 3 * smoothed[i - 2] + 6 * smoothed[i - 1] + 20 * smoothed[i] +
                       6 * smoothed[i + 1] + 3 * smoothed[i + 2] + 2 * smoothed[i + 3]) / 42.0;
    // Three buckets at each end lack a full set of neighbours and are written as recorded.
    for (size_t i : {0u, 1u, 2u, 4497u, 4498u, 4499u}) EXPECT_EQ(savedValue(lines, i), values[i]) << i;
    for (size_t i : {3u, 4u, 5u, 2000u, 4495u, 4496u}) {
        EXPECT_NE(savedValue(lines, i), values[i]) << i;
        // The tolerance of 0.01 leaves room for digits lost when the values are printed.
        EXPECT_NEAR(savedValue(lines, i), smoothed[i], 1e-4 * 100.0) << i;
    }
}

TEST(FpsLog, EmptyLogAndShortLogs)
{
    ScratchFolder folder;
    const std::string path = folder.path("logs/Project Morvanth post 6.log");   // the folder is made
    FpsLog log;
    log.open(path, 450.0);
    log.save();
    const std::vector<std::string> lines = readLines(path);
    ASSERT_EQ(lines.size(), 13501u);
    EXPECT_EQ(lines[1 + 3 * 25], "2.5");
    EXPECT_EQ(lines[2 + 3 * 25], "0");
    EXPECT_EQ(lines[3 + 3 * 25], "0");

    // too short to smooth, or no buckets at all
    for (double duration : {0.5, 0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        FpsLog shortLog;
        shortLog.open(folder.path("short.log"), duration);
        shortLog.record(10.0, 0.25, 0);
        shortLog.save();
        const std::vector<std::string> shortLines = readLines(folder.path("short.log"));
        ASSERT_FALSE(shortLines.empty());
        // Checks the file against its own first line, so the number of buckets for each odd
        // duration stays open.
        EXPECT_EQ(shortLines.size(), 1 + 3 * std::stoul(shortLines[0])) << duration;
    }
    // Recording and saving must also be harmless on a log that was never opened.
    FpsLog unopened;
    unopened.record(1.0, 1.0, 0);
    unopened.save();
}

// A working folder where the outputs cannot be written ("logs" is a file, the
// list's name is a folder): both are dropped without a word and nothing breaks.
TEST(DebugOutputs, UnwritablePlacesDropTheWritesQuietly)
{
    ScratchFolder folder;
    writeText(folder.path("logs"), "not a folder");
    FpsLog log;
    log.open(folder.path("logs/Project Morvanth post 6.log"), kFpsLogDuration);
    EXPECT_FALSE(log.file.is_open());
    for (int i = 0; i < 100; ++i) log.record(60.0, i * 0.1, 0);
    log.save();
    EXPECT_TRUE(log.buckets.empty());
    EXPECT_EQ(readText(folder.path("logs")), "not a folder");

    std::filesystem::create_directory(folder.path("3dsjpglist.txt"));
    std::ofstream list(folder.path("3dsjpglist.txt"));
    EXPECT_FALSE(list.is_open());
    // The stream failed to open, so the function has to cope with a closed one.
    printAssetList(list, AssetRegistry{}, 1.0);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path("3dsjpglist.txt")));
}
