// The arithmetic of the offline modes and their command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/offline_plan.h"
#include "shell/options.h"

// Checks the planning arithmetic with fixed inputs and hand-worked results, with no rendering and
// no files. The numbers follow one chain: a time range and a rate give a frame count, frames group
// into segments, and segments are dealt out to parts that run as parallel jobs. The last test
// feeds argument lists to the parser and looks at the filled options or the error text. The tests
// share no state, so each can run alone.
TEST(OfflinePlan, FramesSitOnTheGridAndTheWarmUpSettlesOrStartsAtZero)
{
    // The end of the range is exclusive: 2 s at 10 fps are frames 0 to 19, and frame 19 lies at
    // 170 + 1.9 = 171.9, not at 172.
    EXPECT_EQ(capturedFrameCount(170.0, 172.0, 10.0), 20);
    EXPECT_EQ(capturedFrameCount(0.0, 187.5, 60.0), 11250);
    EXPECT_DOUBLE_EQ(gridTime(170.0, 10.0, 19), 171.9);
    // decimal text of a grid time lands on its frame; a time off the grid on the next one
    EXPECT_EQ(gridFrameAt(177.51666666666668, 60.0), 10651);
    EXPECT_TRUE(onGrid(177.51666666666668, 60.0));
    EXPECT_EQ(gridFrameAt(1.05, 10.0), 11);
    EXPECT_FALSE(onGrid(1.05, 10.0));
    // far from the start: kWarmUpFrames grid frames before the target
    EXPECT_DOUBLE_EQ(warmUpStart(100.0, 60.0), 98.5);
    EXPECT_EQ(warmUpFirstFrame(100.0, 60.0), 6000 - kWarmUpFrames);
    EXPECT_EQ(warmUpFrameCount(warmUpStart(100.0, 60.0), 100.0, 60.0), kWarmUpFrames);
    // near the start: the frames that play from 0
    EXPECT_DOUBLE_EQ(warmUpStart(1.0, 60.0), 0.0);
    EXPECT_EQ(warmUpFrameCount(0.0, 1.0, 60.0), 60);
    EXPECT_EQ(warmUpFrameCount(0.0, 1.05, 10.0), 11);   // a target off the grid: the grid frames before it
}

TEST(OfflinePlan, PartsAreWholeSegmentsAndTheDefaultJobsFitTheMachine)
{
    EXPECT_EQ(segmentFrames(60.0), 120);
    // 11250 / 120 = 93.75, rounded up; 93 full segments hold 11160 frames.
    EXPECT_EQ(segmentCount(11250, 120), 94);   // the last one 90 frames
    long covered = 0;
    for (int k = 0; k < 7; ++k) {
        const PartRange part = partRange(11250, 120, k, 7);
        EXPECT_EQ(part.firstFrame, covered) << k;   // contiguous, in order
        EXPECT_EQ(part.firstFrame % 120, 0) << k;
        // 94 segments over 7 parts make three parts of 14 and four of 13, so no job gets more than
        // one segment beyond another.
        EXPECT_GE(part.segments, 13) << k;
        EXPECT_LE(part.segments, 14) << k;
        covered += part.frames;
    }
    EXPECT_EQ(covered, 11250);
    // 60 frames in segments of 20 are 3 segments, which caps the 8 parts asked for.
    EXPECT_EQ(usableParts(8, 60, 20), 3);   // no part without a segment
    // Half the processors, rounded down, limits this case: 15 / 2 gives 7, while memory would hold
    // 30 processes of 2100 MB.
    EXPECT_EQ(defaultJobs(15, 64000.0, 2100.0), 7);
    EXPECT_EQ(defaultJobs(2, 64000.0, 2100.0), 1);
    EXPECT_EQ(defaultJobs(64, 8000.0, 2100.0), 3);   // memory holds three
    // Memory holds not even one process here, yet the result stays at 1.
    EXPECT_EQ(defaultJobs(64, 1000.0, 2100.0), 1);
    EXPECT_NEAR(processMemoryMb(3840, 2160, 2), 3260.0, 300.0);   // as measured
}

TEST(OfflinePlan, SizesAndPictureArea)
{
    struct Case { const char* text; bool ok; int w, h; };
    // 801x600 differs from the accepted 800x600 only in its odd width; 800x600x has valid numbers
    // but trailing text.
    const Case cases[] = {{"800x600", true, 800, 600}, {"1280x720", true, 1280, 720}, {"16x16", true, 16, 16},
                          {"801x600", false, 0, 0},    {"8x8", false, 0, 0},         {"800x", false, 0, 0},
                          {"800x600x", false, 0, 0},   {"-800x600", false, 0, 0},    {"5000x600", false, 0, 0},
                          {"", false, 0, 0}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(parseSize(c.text, w, h), c.ok) << c.text;
        // The outputs are compared only on success; what a refused text leaves in them is left
        // open.
        if (c.ok) {
            EXPECT_EQ(w, c.w) << c.text;
            EXPECT_EQ(h, c.h) << c.text;
        }
    }
    const PictureArea wide = pictureArea(1280, 720);   // pillar-boxed 4:3
    // 720 * 4 / 3 = 960, and the remaining 320 columns split into 160 on each side.
    EXPECT_EQ(wide.x, 160);
    EXPECT_EQ(wide.width, 960);
    EXPECT_EQ(wide.height, 720);
    const PictureArea tall = pictureArea(800, 800);    // letter-boxed
    // 800 * 3 / 4 = 600, which leaves 100 rows above and below.
    EXPECT_EQ(tall.y, 100);
    EXPECT_EQ(tall.height, 600);
}

TEST(OfflinePlan, SectionsCoverTheShowAndStatisticsRankTimes)
{
    const auto& sections = showSections();
    EXPECT_DOUBLE_EQ(sections.front().from, 0.0);
    EXPECT_DOUBLE_EQ(sections.back().to, 187.5);
    // Exact joins mean that no time falls between two sections or into both.
    for (size_t i = 1; i < sections.size(); ++i) EXPECT_DOUBLE_EQ(sections[i].from, sections[i - 1].to);
    EXPECT_STREQ(sections[sectionOf(0.0)].name, "intro");
    EXPECT_STREQ(sections[sectionOf(175.0)].name, "climax");
    // The end of the show itself still belongs to the last section, although nothing follows it.
    EXPECT_STREQ(sections[sectionOf(187.5)].name, "ending");

    std::vector<double> times;
    // Filled in descending order, so the ranks come out right only if the function orders the
    // times itself.
    for (int i = 20; i >= 1; --i) times.push_back(i);
    const FrameStatistics f = frameStatistics(times);
    // With an even count the median is the mean of the middle two, 10 and 11; p95 is the 19th of
    // the 20 times.
    EXPECT_DOUBLE_EQ(f.median, 10.5);
    EXPECT_DOUBLE_EQ(f.p95, 19.0);
    EXPECT_DOUBLE_EQ(f.p99, 20.0);
    EXPECT_DOUBLE_EQ(f.worst, 20.0);
    // 197 of 200 frames at 1 ms, two at 2 and one at 50: the 99th percentile is the 198th time, not the slowest.
    std::vector<double> steady(200, 1.0);
    steady[7] = 2.0;
    steady[70] = 2.0;
    steady[100] = 50.0;
    const FrameStatistics g = frameStatistics(steady);
    EXPECT_DOUBLE_EQ(g.p99, 2.0);
    EXPECT_DOUBLE_EQ(g.worst, 50.0);
    std::vector<double> none;
    // An empty list has no slowest time to pick and must give 0.
    EXPECT_DOUBLE_EQ(frameStatistics(none).worst, 0.0);
}

TEST(OfflineOptions, ModesParseAndBadCommandLinesAreRefused)
{
    // The list is taken by value so that the program name can go in front as argv[0]. Unlike
    // main's argv it has no closing null pointer, so the count is the parser's only bound.
    auto parse = [](std::vector<const char*> args, DemoOptions& o, std::string& error) {
        args.insert(args.begin(), "demo");
        return parseDemoOptions(static_cast<int>(args.size()), args.data(), o, error);
    };
    DemoOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--capture", "a.mp4", "--fps", "10", "--from", "170", "--to", "172", "--size", "320x240"}, o,
                      error)) << error;
    EXPECT_TRUE(o.offline());
    EXPECT_EQ(o.capturePath, "a.mp4");
    EXPECT_DOUBLE_EQ(o.from, 170.0);
    EXPECT_EQ(o.width, 320);

    // Only the refusal and the form of its message are checked, not the reason, so an entry with
    // two faults would hide which one was caught.
    const std::vector<std::vector<const char*>> bad = {
        {"--still", "100"},                           {"--still", "abc", "x.png"},
        {"--still", "200", "x.png"},                  {"--capture", "a.mp4", "--size", "80x6"},
        {"--capture", "a.mp4", "--fps", "0"},         {"--benchmark", "--from", "50", "--to", "40"},
        {"--still", "3", "x.png", "--benchmark"},     {"--json"},
        {"--capture", "a.mp4", "--json"},             {"--benchmark", "--repeat", "1.5"},
        {"--benchmark", "--repeat", "101"},          {"--benchmark", "--repeat", "0"},
        {"--size", "800x600", "--fps", "30"},         {"--still", "3", "x.png", "--from", "1"},
        {"--native", "--size", "1280x960"},           {"--still", "3", "x.png", "--native"},
        {"--benchmark", "--vsync"},                   {"--bogus"}};
    for (const auto& args : bad) {
        // Fresh objects for each entry keep an earlier message from satisfying the checks below.
        DemoOptions options;
        std::string message;
        EXPECT_FALSE(parse(args, options, message)) << args[0];
        // rfind from position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(message.rfind("demo: ", 0), 0u) << message;
        // Not even a closing newline is allowed in the message.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}
