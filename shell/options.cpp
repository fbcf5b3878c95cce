/*
 * Turns the command line into a DemoOptions, builds the help text and carries the live show's
 * choices over to the DemoState. One table, kOptions, drives both parsing and help:
 * parseDemoOptions finds the row of each word and lets it store a flag or check its arguments.
 * Only when every word has been read does checkOfflineOptions judge the combination, so the order
 * of options on the command line does not matter to it. Failures come back as false with one line
 * in `error`; nothing here prints or ends the process. Values outside an option's range (negative
 * times, zero rates or counts) stand for "not given", which the combination checks and
 * applyDemoOptions rely on.
 */
#include "shell/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "shell/demo_state.h"
#include "shell/offline_plan.h"
#include "timing/frame_driver.h"

namespace {
// A row takes either no argument (apply) or `argumentCount` arguments
// (takeArguments, which fails with a message naming what was wrong).
struct OptionRow {
    const char* name;
    const char* help;
    void (*apply)(DemoOptions&) = nullptr;
    // Shown after the name in the help and in the message for missing arguments.
    const char* argumentNames = "";
    // Must equal the number of words takeArguments reads: parseDemoOptions checks that this many
    // are left before the call and skips this many after it, and the function itself checks no
    // count.
    int argumentCount = 0;
    bool (*takeArguments)(DemoOptions&, const char* const* arguments, std::string& error) = nullptr;
};

// Accepts the text only when the whole of it is one finite number: `end != text` refuses an empty
// word, `*end == '\0'` refuses a tail as in "60fps", and isfinite refuses "inf", "nan" and
// overflow such as "1e999". `value` is written even when the result is false.
bool readNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

// Both ends are allowed, 0 and kShowEnd. The refusal of negative times lets a negative value mean
// "not given" elsewhere. The message spells the limit as text, so it has to be changed together
// with kShowEnd.
bool readShowTime(const char* text, double& value, const char* what, std::string& error)
{
    if (readNumber(text, value) && value >= 0.0 && value <= kShowEnd) return true;
    error = programName() + ": " + what + " '" + text + "' is not a show time (0 to 187.5 seconds)";
    return false;
}

bool takeStill(DemoOptions& o, const char* const* a, std::string& error)
{
    // The mode and path are stored before the time is checked; a bad time still ends the parse,
    // because parseDemoOptions returns on the first false.
    o.still = true;
    o.stillPath = a[1];
    return readShowTime(a[0], o.stillTime, "--still time", error);
}

bool takeSize(DemoOptions& o, const char* const* a, std::string& error)
{
    // parseSize decides what is a valid size; the limits in the message are only text and must
    // follow it.
    if (parseSize(a[0], o.width, o.height)) return true;
    error = programName() + std::string(": bad --size '") + a[0] + "' (want WxH, even numbers from 16 to 4096, e.g. 1280x720)";
    return false;
}

bool takeFps(DemoOptions& o, const char* const* a, std::string& error)
{
    // The lower limit of 1 also keeps a given rate above 0, the test by which checkOfflineOptions
    // knows that --fps was used.
    if (readNumber(a[0], o.fps) && o.fps >= 1.0 && o.fps <= 240.0) return true;
    error = programName() + std::string(": bad --fps '") + a[0] + "' (want a frame rate from 1 to 240)";
    return false;
}

// Every frame time of every pass is kept for the statistics: 100 passes at
// 240 fps are 36 MB.
constexpr double kMaxRepeat = 100.0;

// A whole number from 1 to most, or false.
bool readWholeNumber(const char* text, double most, int& number)
{
    double value = 0.0;
    // The range is checked before the cast, so the conversion to int cannot overflow. The text is
    // read as a real number first: "2.5" fails the floor test, while "1e2" is accepted as 100.
    // `number` keeps its old value on failure.
    if (!readNumber(text, value) || value < 1.0 || value > most || value != std::floor(value)) return false;
    number = static_cast<int>(value);
    return true;
}

bool takeRepeat(DemoOptions& o, const char* const* a, std::string& error)
{
    if (readWholeNumber(a[0], kMaxRepeat, o.repeat)) return true;
    error = programName() + std::string(": bad --repeat '") + a[0] + "' (want a whole number of passes, 1 to 100)";
    return false;
}

constexpr int kMaxSupersample = 4;

bool takeSupersample(DemoOptions& o, const char* const* a, std::string& error)
{
    if (readWholeNumber(a[0], kMaxSupersample, o.supersample)) return true;
    error = programName() + std::string(": bad --supersample '") + a[0] + "' (want 1, 2, 3 or 4)";
    return false;
}

constexpr double kMaxJobs = 256.0;

bool takeJobs(DemoOptions& o, const char* const* a, std::string& error)
{
    if (readWholeNumber(a[0], kMaxJobs, o.jobs)) return true;
    error = programName() + std::string(": bad --jobs '") + a[0] + "' (want a whole number of processes, 1 to 256)";
    return false;
}

bool takePart(DemoOptions& o, const char* const* a, std::string& error)
{
    int used = 0;
    // %n stores how many characters were read, so the test on a[0][used] refuses a tail: "2/4"
    // gives part 2, parts 4, used 3 and ends there, "2/4x" does not. The count of 2 must be tested
    // first, since `used` is set only when both numbers were read. Parts count from 1, so "0/4"
    // and "5/4" are refused.
    if (std::sscanf(a[0], "%d/%d%n", &o.part, &o.parts, &used) == 2 && a[0][used] == '\0' && o.parts >= 1 &&
        o.parts <= kMaxJobs && o.part >= 1 && o.part <= o.parts)
        return true;
    error = programName() + std::string(": bad --part '") + a[0] + "' (want K/N, part K of N, e.g. 2/4)";
    return false;
}

// Rows without arguments fill `apply`; the others pass nullptr there and give names, count and
// function. The help lists them in this order. `windowed` and `music` are 0 or 1 once chosen and
// negative otherwise, and a later option overwrites an earlier one: --windowed --fullscreen leaves
// 0.
constexpr OptionRow kOptions[] = {
    {"--help", "print this help and end", [](DemoOptions& o) { o.help = true; }},
    {"--windowed", "run in an 800 x 600 window", [](DemoOptions& o) { o.windowed = 1; }},
    {"--fullscreen", "run fullscreen at 800 x 600", [](DemoOptions& o) { o.windowed = 0; }},
    {"--native", "run fullscreen at the desktop's own resolution (no display-mode change), the picture 4:3 with black bars",
     [](DemoOptions& o) { o.native = true; o.windowed = 0; }},
    {"--vsync", "swap on the display's refresh (or sleep to its rate where the driver refuses)",
     [](DemoOptions& o) { o.vsync = true; }},
    {"--no-music", "run without the sound track (show time follows the clock)",
     [](DemoOptions& o) { o.music = 0; }},
    {"--no-dialog", "skip the setup dialog and use the options' choices",
     [](DemoOptions& o) { o.noDialog = true; }},
    {"--start", "start the live show at show time T (seconds), with its music", nullptr, "T", 1,
     [](DemoOptions& o, const char* const* a, std::string& e) { return readShowTime(a[0], o.start, "--start time", e); }},
    {"--loop", "start the live show again at 0 when it ends, until Escape",
     [](DemoOptions& o) { o.loop = true; }},
    {"--batch", "non-interactive: no dialog, message boxes go to stderr with their default answer",
     [](DemoOptions& o) { o.batch = true; o.noDialog = true; }},
    {"--still", "render the frame at show time T (seconds) into a PNG file and end", nullptr, "T FILE", 2,
     takeStill},
    {"--capture", "render the show into an H.264 video with its sound track (needs ffmpeg)", nullptr, "FILE", 1,
     [](DemoOptions& o, const char* const* a, std::string&) { o.capturePath = a[0]; return true; }},
    {"--frames", "render the show into numbered PNG files in DIR (made if missing)", nullptr, "DIR", 1,
     [](DemoOptions& o, const char* const* a, std::string&) { o.framesDir = a[0]; return true; }},
    {"--benchmark", "render as fast as possible; print frame times per section of the show",
     [](DemoOptions& o) { o.benchmark = true; }},
    {"--json", "with --benchmark: print the figures as JSON", [](DemoOptions& o) { o.json = true; }},
    {"--repeat", "with --benchmark: render the range N times (1 to 100) in one run and print the memory in use after each pass", nullptr, "N", 1, takeRepeat},
    {"--size", "run in a sizable window of this client size, or the picture size of --still/--capture/--frames/--benchmark (default 800x600)",
     nullptr, "WxH", 1, takeSize},
    {"--fps", "fixed frame rate of the offline modes (default 60)", nullptr, "N", 1, takeFps},
    {"--supersample", "with --still/--capture/--frames: draw each frame at N times the size (1 to 4) and average it down for smooth edges",
     nullptr, "N", 1, takeSupersample},
    {"--jobs", "with --capture/--frames: render in N processes side by side, each a contiguous part of the range on its share of the processors (default: half the processors, no more than the free memory holds; the same frames and video as 1)",
     nullptr, "N", 1, takeJobs},
    {"--part", "with --capture/--frames: render only part K of N of the range (for several machines); the same command without --part joins the parts into the video",
     nullptr, "K/N", 1, takePart},
    {"--from", "start of the rendered range, show seconds (default 0)", nullptr, "S", 1,
     [](DemoOptions& o, const char* const* a, std::string& e) { return readShowTime(a[0], o.from, "--from", e); }},
    {"--to", "end of the rendered range, show seconds (default 187.5, the end)", nullptr, "S", 1,
     [](DemoOptions& o, const char* const* a, std::string& e) { return readShowTime(a[0], o.to, "--to", e); }},
};

// The offline options make sense only together, in one mode at a time.
bool checkOfflineOptions(const DemoOptions& o, std::string& error)
{
    // --capture and --frames count as one mode, since one run can write both the video and the
    // pictures.
    const int modes = int(o.still) + int(!o.capturePath.empty() || !o.framesDir.empty()) + int(o.benchmark);
    // True when an option that only shapes an offline run was given. A time of 0 counts as given,
    // while --repeat 1 is the same as leaving it out.
    const bool shaped = o.fps > 0.0 || o.from >= 0.0 || o.to >= 0.0 || o.json || o.repeat != 1;
    // The first test that matches gives the message, so the order matters: --json alone is told
    // that it needs a mode, and only with --still, say, does it reach the later line that ties it
    // to --benchmark. The last two tests refuse an empty range, the final one for a range that
    // starts at 0 because --from is absent.
    if (modes > 1)
        error = programName() + ": --still, --capture/--frames and --benchmark cannot be combined";
    else if (modes == 0 && shaped)
        error = programName() + ": --fps, --from, --to, --json and --repeat need --still, --capture, --frames or --benchmark";
    else if (modes > 0 && (o.native || o.vsync))
        error = programName() + ": --native and --vsync go with the live show, not with --still, --capture, --frames or --benchmark";
    else if (modes == 0 && o.native && o.width > 0)
        error = programName() + ": --native and --size cannot be combined (--native takes the desktop's size)";
    else if (modes > 0 && (o.start >= 0.0 || o.loop))
        error = programName() + ": --start and --loop go with the live show (the offline modes take --from and --to)";
    else if (o.supersample != 1 && (modes == 0 || o.benchmark))
        error = programName() + ": --supersample goes with --still, --capture or --frames";
    else if ((o.jobs > 0 || o.parts > 0) && o.capturePath.empty() && o.framesDir.empty())
        error = programName() + ": --jobs and --part go with --capture or --frames";
    else if (o.jobs > 0 && o.parts > 0)
        error = programName() + ": --jobs and --part cannot be combined (a part is one process)";
    else if ((o.json || o.repeat != 1) && !o.benchmark)
        error = programName() + ": --json and --repeat go with --benchmark";
    else if (o.still && (o.from >= 0.0 || o.to >= 0.0))
        error = programName() + ": --from and --to do not go with --still";
    else if (o.from >= 0.0 && o.to >= 0.0 && o.to <= o.from)
        error = programName() + ": --to must be later than --from";
    else if (o.to >= 0.0 && o.from < 0.0 && o.to <= 0.0)
        error = programName() + ": --to must be later than 0";
    // The result is read from the message, so `error` must be empty on entry, and therefore also
    // when parseDemoOptions is called.
    return error.empty();
}
}

// Stops at the first bad word, with the options before it already stored, so `options` is to be
// used only after true. --help merely sets its flag: the words after it are still parsed and the
// combination is still checked.
bool parseDemoOptions(int argc, const char* const* argv, DemoOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const OptionRow* match = nullptr;
        for (const OptionRow& row : kOptions)
            if (argument == row.name) match = &row;
        if (!match) {
            error = programName() + ": unknown option '" + argument + "' (try --help)";
            return false;
        }
        if (!match->takeArguments) {
            match->apply(options);
            continue;
        }
        // argc - 1 - i is the number of words after this option. For "demo --still 100", argc is 3
        // and i is 1, which leaves 1 where 2 are needed.
        if (argc - 1 - i < match->argumentCount) {
            error = programName() + ": " + argument + " needs " + match->argumentNames + " (try --help)";
            return false;
        }
        // The words are handed over whatever they look like, so the "-5" of "--from -5" reaches
        // readShowTime and is refused there, not looked up as an option.
        if (!match->takeArguments(options, argv + i + 1, error)) return false;
        // Steps onto the last argument; the loop's ++i then reaches the next option. With --still
        // at 1 and its arguments at 2 and 3, i becomes 3, then 4.
        i += match->argumentCount;
    }
    return checkOfflineOptions(options, error);
}

namespace {
constexpr size_t kUsageWidth = 80;     // columns of a terminal
constexpr size_t kHelpColumn = 18;     // where an option's text starts

// "  NAME            text", the text broken at spaces so that no line passes
// kUsageWidth; its later lines start in the text's column.
std::string usageItem(std::string name, const std::string& help)
{
    // Pads the name to 16 characters, which with the two leading spaces makes 18, but would also
    // cut a longer one. "--supersample N" has 15, so a new option with its argument names has one
    // character more at most before it touches the text.
    name.resize(kHelpColumn - 2, ' ');
    std::string item = "  " + name;
    size_t column = kHelpColumn;
    size_t start = 0;
    while (start < help.size()) {
        size_t end = help.find(' ', start);
        if (end == std::string::npos) end = help.size();
        const std::string word = help.substr(start, end - start);
        // A column beyond kHelpColumn means that the line already holds a word. At column 75 a
        // word of 4 letters still fits (75 + 1 + 4 = 80) and one of 5 goes to the next line. The
        // first word of a line is placed without this test, so an overlong word runs past the
        // width instead of leaving an empty line.
        if (column > kHelpColumn && column + 1 + word.size() > kUsageWidth) {
            item += "\n" + std::string(kHelpColumn, ' ');
            column = kHelpColumn;
        } else if (column > kHelpColumn) {
            item += ' ';
            ++column;
        }
        item += word;
        column += word.size();
        // Skips the space. After the last word, `end` is help.size(), so `start` passes the end
        // and the loop stops.
        start = end + 1;
    }
    return item + "\n";
}
}

std::string demoUsage(const char* program)
{
    std::string usage = std::string("usage: ") + program + " [options]\n"
                        "Plays the show from the working folder when it holds the show's data, else from\n"
                        "the installation's data folder (share/tolmire); TOLMIRE_DATA=DIR names another.\n";
    // Names and texts come from the parser's own table, so a new row appears in the help by
    // itself; the key list and examples below are written by hand.
    for (const OptionRow& row : kOptions) {
        std::string name = row.name;
        if (row.argumentCount > 0) name += std::string(" ") + row.argumentNames;
        usage += usageItem(name, row.help);
    }
    usage += "Keys in the live show:\n"
             "  Space           pause / resume (the free camera and middle clicks still work)\n"
             "  Left, Right     5 seconds back / forward\n"
             "  PgUp, PgDn      30 seconds back / forward\n"
             "  Home            back to the start\n"
             "  T               show / hide the time line\n"
             "  middle click    record the free camera (printed and put on the clipboard)\n"
             "  Escape          fade out and end\n";
    // The neighbouring literals join into one before the first +, so `program` has to be wrapped
    // in a std::string there: two plain character pointers cannot be added.
    usage += "Offline modes run headless (no screen, no sound device) with show time stepped\n"
             "from the frame number, so the result is the same on a fast and a slow machine:\n"
             "  " + std::string(program) + " --still 100 still.png\n"
             "  " + program + " --capture show.mp4 --size 1280x720\n"
             "  " + program + " --benchmark --from 74 --to 110 --json\n";
    return usage;
}

// Options not given mostly leave the state's own value alone, but nativeFullscreen, vsync and
// player.loop are overwritten on each call, also with false.
void applyDemoOptions(const DemoOptions& options, DemoState& state)
{
    // takeSize fills width and height together, so a positive width stands for both.
    if (options.width > 0) {
        state.windowWidth = options.width;
        state.windowHeight = options.height;
        state.windowResizable = true;
        if (options.windowed < 0) state.fullscreen = false;   // a size asks for a window
    }
    state.nativeFullscreen = options.native;
    state.vsync = options.vsync;
    // Comes after the size block and has the last word: --size alone gives a window, while --size
    // with --fullscreen (windowed is 0) ends fullscreen.
    if (options.windowed >= 0) state.fullscreen = options.windowed == 0;
    if (options.music >= 0) state.musicEnabled = options.music == 1;
    if (options.noDialog) state.showSetupDialog = false;
    // 0 is a valid start, so --start 0 replaces the state's own start time too.
    if (options.start >= 0.0) state.player.startTime = options.start;
    state.player.loop = options.loop;
}
