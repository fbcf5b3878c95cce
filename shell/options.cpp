#include "shell/options.h"

#include "shell/demo_state.h"

namespace {
struct OptionRow {
    const char* name;
    const char* help;
    void (*apply)(DemoOptions&);
};

constexpr OptionRow kOptions[] = {
    {"--help", "print this help and end", [](DemoOptions& o) { o.help = true; }},
    {"--windowed", "run in an 800 x 600 window", [](DemoOptions& o) { o.windowed = 1; }},
    {"--fullscreen", "run fullscreen at 800 x 600", [](DemoOptions& o) { o.windowed = 0; }},
    {"--no-music", "run without the sound track (show time follows the clock)",
     [](DemoOptions& o) { o.music = 0; }},
    {"--no-dialog", "skip the setup dialog and use the options' choices",
     [](DemoOptions& o) { o.noDialog = true; }},
    {"--batch", "non-interactive: no dialog, message boxes go to stderr with their default answer",
     [](DemoOptions& o) { o.batch = true; o.noDialog = true; }},
};
}

bool parseDemoOptions(int argc, const char* const* argv, DemoOptions& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const OptionRow* match = nullptr;
        for (const OptionRow& row : kOptions)
            if (argument == row.name) match = &row;
        if (!match) {
            error = "demo: unknown option '" + argument + "' (try --help)";
            return false;
        }
        match->apply(options);
    }
    return true;
}

std::string demoUsage(const char* program)
{
    std::string usage = std::string("usage: ") + program + " [options]\n"
                        "Plays the show from the data in the working folder.\n";
    for (const OptionRow& row : kOptions) {
        std::string name = row.name;
        name.resize(14, ' ');
        usage += "  " + name + row.help + "\n";
    }
    return usage;
}

void applyDemoOptions(const DemoOptions& options, DemoState& state)
{
    if (options.windowed >= 0) state.fullscreen = options.windowed == 0;
    if (options.music >= 0) state.musicEnabled = options.music == 1;
    if (options.noDialog) state.showSetupDialog = false;
}
