/*
 * Runs argument lists through parseDemoOptions and, where they are accepted, mostly hands the
 * result to applyDemoOptions and checks the fields it sets in a DemoState. Those states are local
 * to each check, so no test depends on what another left behind. Refused lists are checked for an
 * error text that stays on one line. The help texts of the two programs are measured as plain
 * strings, without starting either program.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "screensaver/options.h"
#include "shell/demo_state.h"
#include "shell/options.h"

namespace {
// The outcome of one parse, with the error text kept beside the options so that a test can examine
// a refusal as well as the choices made.
struct Parsed {
    bool ok;
    DemoOptions options;
    std::string error;
};

Parsed parse(std::vector<const char*> arguments)
{
    // The program's name takes index 0, as in main's argv, so the options under test start at
    // index 1.
    arguments.insert(arguments.begin(), "demo");
    Parsed result{};
    // The vector has no closing null pointer, unlike main's argv, so the parser must go by the
    // count alone.
    result.ok = parseDemoOptions(static_cast<int>(arguments.size()), arguments.data(), result.options, result.error);
    return result;
}
}

TEST(DemoOptions, NoOptionsKeepTheBuiltInBehaviour)
{
    const Parsed parsed = parse({});
    ASSERT_TRUE(parsed.ok);
    auto state = std::make_unique<DemoState>();
    applyDemoOptions(parsed.options, *state);
    EXPECT_TRUE(state->showSetupDialog);
    EXPECT_TRUE(state->fullscreen);
    EXPECT_TRUE(state->musicEnabled);
    EXPECT_EQ(state->startSection, -4);
    // The rate is a float widened to double, about 0.80000001, so an exact comparison with the
    // double 0.8 would fail.
    EXPECT_EQ(state->fadeOutRate, static_cast<double>(0.8f));
}

TEST(DemoOptions, ChoicesReachTheState)
{
    const Parsed parsed = parse({"--no-dialog", "--fullscreen", "--windowed", "--no-music"});
    ASSERT_TRUE(parsed.ok);
    auto state = std::make_unique<DemoState>();
    applyDemoOptions(parsed.options, *state);
    EXPECT_FALSE(state->showSetupDialog);
    EXPECT_FALSE(state->fullscreen);   // the last of --fullscreen/--windowed wins
    EXPECT_FALSE(state->musicEnabled);

    const Parsed batch = parse({"--batch"});
    ASSERT_TRUE(batch.ok);
    EXPECT_TRUE(batch.options.batch);
    EXPECT_TRUE(batch.options.noDialog);   // nobody could answer a dialog
    EXPECT_TRUE(parse({"--help"}).options.help);
}

TEST(DemoOptions, UnknownOptionsAndStrayArgumentsAreRefused)
{
    for (const char* bad : {"--frobnicate", "-w", "windowed", "--windowed=1", ""}) {
        // A valid option goes first, so the refusal has to come from the second argument, and an
        // accepted option before it must not hide it.
        const Parsed parsed = parse({"--windowed", bad});
        EXPECT_FALSE(parsed.ok) << bad;
        EXPECT_NE(parsed.error.find("unknown option"), std::string::npos);
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
}

// Live display choices: a sizable window of any size, the desktop-sized
// fullscreen, swaps on the refresh; without them the 800 x 600 window or mode.
TEST(DemoOptions, LiveSizeNativeAndVsyncReachTheState)
{
    struct Case {
        std::vector<const char*> arguments;
        bool fullscreen, native, resizable, vsync;
        int width, height;
    };
    // A size asks for a resizable window, but an explicit --fullscreen before it still holds.
    // --native alone keeps the fullscreen default; with --windowed its flag stays set while
    // fullscreen goes off. Neither it nor --vsync changes the 800 x 600 size.
    const Case cases[] = {
        {{}, true, false, false, false, 800, 600},
        {{"--size", "1280x720"}, false, false, true, false, 1280, 720},
        {{"--fullscreen", "--size", "1024x768"}, true, false, true, false, 1024, 768},
        {{"--native"}, true, true, false, false, 800, 600},
        {{"--native", "--windowed"}, false, true, false, false, 800, 600},
        {{"--vsync", "--windowed"}, false, false, false, true, 800, 600},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.arguments);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_FALSE(parsed.options.offline());
        auto state = std::make_unique<DemoState>();
        applyDemoOptions(parsed.options, *state);
        // Only the first argument names the row, so both --native rows report the same name; the
        // expected values tell them apart.
        const std::string name = c.arguments.empty() ? "no options" : c.arguments[0];
        EXPECT_EQ(state->fullscreen, c.fullscreen) << name;
        EXPECT_EQ(state->nativeFullscreen, c.native) << name;
        EXPECT_EQ(state->windowResizable, c.resizable) << name;
        EXPECT_EQ(state->vsync, c.vsync) << name;
        EXPECT_EQ(state->windowWidth, c.width) << name;
        EXPECT_EQ(state->windowHeight, c.height) << name;
    }
}

// Both programs' --help fits a terminal of 80 columns: long option texts go on
// over lines of their own (the man page test reads every option still).
TEST(Usage, EveryLineOfBothProgramsFitsIn80Columns)
{
    struct Case { const char* program; std::string usage; };
    const Case cases[] = {{"tolmire", demoUsage("tolmire")},
                          {"tolmire-screensaver", screensaver::saverUsage("tolmire-screensaver")}};
    for (const Case& c : cases) {
        std::istringstream lines(c.usage);
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            // getline has taken the newline off, so a line of exactly 80 characters still passes.
            EXPECT_LE(line.size(), 80u) << c.program << ": " << line;
        }
        // An empty text would go through the loop without a single check, so a least number of
        // lines is asked for too.
        EXPECT_GE(count, 8) << c.usage;
    }
}

// The player's options: --start and --loop reach the live show with any
// display choice; --supersample goes with the offline pictures; each refuses
// what it cannot take with one line.
TEST(DemoOptions, PlayerAndSupersampleOptions)
{
    for (const std::vector<const char*>& display :
         {std::vector<const char*>{}, {"--windowed"}, {"--native"}, {"--no-dialog", "--fullscreen"}}) {
        // The display choice is copied because the loop's list is const, and the player options
        // are appended after it.
        std::vector<const char*> arguments = display;
        for (const char* a : {"--start", "74.5", "--loop"}) arguments.push_back(a);
        const Parsed parsed = parse(arguments);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        auto state = std::make_unique<DemoState>();
        applyDemoOptions(parsed.options, *state);
        EXPECT_DOUBLE_EQ(state->player.startTime, 74.5);
        EXPECT_TRUE(state->player.loop);
    }
    auto defaults = std::make_unique<DemoState>();
    applyDemoOptions(parse({}).options, *defaults);
    EXPECT_EQ(defaults->player.startTime, 0.0);
    EXPECT_FALSE(defaults->player.loop);
    EXPECT_FALSE(defaults->player.timeLineShown);

    EXPECT_EQ(parse({"--still", "3", "x.png", "--supersample", "4"}).options.supersample, 4);
    EXPECT_EQ(parse({"--frames", "d", "--supersample", "2"}).options.supersample, 2);
    // Without --supersample an offline run keeps the factor 1.
    EXPECT_EQ(parse({"--capture", "a.mp4"}).options.supersample, 1);
    // The rows cover start times out of range or not a number, player options combined with
    // offline output, and --supersample without pictures to apply it to. Its factor must be a
    // whole number: 4 was accepted above, while 5, 0 and 1.5 are refused here.
    const std::vector<std::vector<const char*>> bad = {
        {"--start", "-1"},          {"--start", "188"},           {"--start", "x"},
        {"--start", "5", "--still", "3", "x.png"},                {"--loop", "--capture", "a.mp4"},
        {"--supersample", "2"},     {"--still", "3", "x.png", "--supersample", "5"},
        {"--still", "3", "x.png", "--supersample", "0"},          {"--still", "3", "x.png", "--supersample", "1.5"},
        {"--benchmark", "--supersample", "2"}};
    for (const auto& arguments : bad) {
        const Parsed parsed = parse(arguments);
        // The message reads the first two arguments, so each row in the table needs at least two
        // entries.
        EXPECT_FALSE(parsed.ok) << arguments[0] << " " << arguments[1];
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
    }
}
