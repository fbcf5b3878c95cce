// The man pages document exactly the options that --help prints: an option
// added to a program needs its entry in the program's man page.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "screensaver/options.h"
#include "shell/options.h"

namespace {

using Names = std::set<std::string>;

// The option each line of the usage starts with ("  --still T FILE   render ...").
Names optionsOfUsage(const std::string& usage)
{
    Names names;
    static const std::regex item(R"(^  (--?[a-z][a-z-]*))");
    std::istringstream lines(usage);
    std::smatch match;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, match, item)) names.insert(match[1]);
    return names;
}

std::string readManPage(const char* name)
{
    std::ifstream in(std::string(TOLMIRE_SOURCE_DIR) + "/packaging/" + name);
    EXPECT_TRUE(in) << "no man page packaging/" << name;
    std::stringstream text;
    text << in.rdbuf();
    return std::regex_replace(text.str(), std::regex(R"(\\-)"), "-");   // troff's \- is a minus
}

// The option of each tagged paragraph (".TP" then ".B --name" or ".BI --name ...").
Names optionsOfManPage(const std::string& page)
{
    Names names;
    static const std::regex item(R"(\.TP\n\.BI? (--?[a-z][a-z-]*))");
    for (std::sregex_iterator it(page.begin(), page.end(), item), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

struct ProgramPages {
    const char* manPage;
    std::string usage;
};

class ManPage : public testing::TestWithParam<ProgramPages> {};

TEST_P(ManPage, ListsEveryOptionOfTheHelpAndNoOther)
{
    const Names help = optionsOfUsage(GetParam().usage);
    const Names documented = optionsOfManPage(readManPage(GetParam().manPage));
    ASSERT_GE(help.size(), 4u) << GetParam().usage;
    for (const std::string& option : help)
        EXPECT_TRUE(documented.count(option)) << option << " is in --help but not in packaging/" << GetParam().manPage;
    for (const std::string& option : documented)
        EXPECT_TRUE(help.count(option)) << option << " is in packaging/" << GetParam().manPage << " but not in --help";
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPage,
                         testing::Values(ProgramPages{"tolmire.6", demoUsage("tolmire")},
                                         ProgramPages{"tolmire-screensaver.6",
                                                      screensaver::saverUsage("tolmire-screensaver")}),
                         [](const testing::TestParamInfo<ProgramPages>& info) {
                             return info.index == 0 ? std::string("Show") : std::string("Screensaver");
                         });
}
