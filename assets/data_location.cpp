/*
 * Finds the folder that holds the show's data and turns file names into paths inside it.
 * locateShowData gathers the candidate folders, chooseDataFolder tests them in order through the
 * check it is handed, and the winner is stored in demoState.dataFolder. dataPath reads that field
 * on each call, so paths built before the choice is stored resolve against the working folder.
 */
#include "assets/data_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "shell/demo_state.h"

#ifndef TOLMIRE_DATA_FROM_PROGRAM
#define TOLMIRE_DATA_FROM_PROGRAM "../share/tolmire"   // the installed data folder, seen from bin/
#endif

namespace fs = std::filesystem;

namespace {
constexpr const char* kDataVariable = "TOLMIRE_DATA";
// The one part the show cannot start without; every other file missing or
// damaged gets its own handling (the sound track's message, glow passes
// without their programs when the effect files do not load, the fallback
// letters without the font ...).
constexpr const char* kTexturesFolder = "textures";
}

std::string dataPath(const char* name)
{
    const std::string& folder = demoState.dataFolder;
    if (folder.empty() || name[0] == '/') return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool holdsShowData(const std::string& folder)
{
    const fs::path base = folder.empty() ? fs::path(".") : fs::path(folder);
    std::error_code error;
    // The error_code overload returns false for a folder that is missing or cannot be read, where
    // the plain one could throw.
    return fs::is_directory(base / kTexturesFolder, error);
}

DataFolderChoice chooseDataFolder(const char* dataVariable, const std::string& workingFolder,
                                  const std::string& installed, bool (*holdsData)(const std::string&))
{
    DataFolderChoice choice;
    if (dataVariable && *dataVariable) {
        // A variable that is set ends the search either way: a wrong folder is reported, not
        // replaced by a fallback.
        choice.found = holdsData(dataVariable);
        if (choice.found) choice.folder = dataVariable;
        else choice.looked = std::string("no show data in '") + dataVariable + "' (named by " + kDataVariable + ")";
        return choice;
    }
    if (holdsData("")) {
        choice.found = true;
        return choice;
    }
    if (!installed.empty() && holdsData(installed)) {
        choice.found = true;
        choice.folder = installed;
        return choice;
    }
    choice.looked = "no show data in the working folder '" + workingFolder + "'";
    if (!installed.empty()) choice.looked += " nor in '" + installed + "'";
    choice.looked += std::string(" (run it from the data folder, or set ") + kDataVariable + "=DIR)";
    return choice;
}

std::string installedDataFolder(const std::string& programFolder)
{
    if (programFolder.empty()) return "";
    // Normalised as text only, without following links: "/usr/bin" gives
    // "/usr/bin/../share/tolmire", then "/usr/share/tolmire".
    return (fs::path(programFolder) / TOLMIRE_DATA_FROM_PROGRAM).lexically_normal().string();
}

DataFolderChoice locateShowData()
{
    std::error_code error;
    // On failure this is empty, which only affects the message text.
    const std::string working = fs::current_path(error).string();
    const DataFolderChoice choice = chooseDataFolder(std::getenv(kDataVariable), working,
                                                     installedDataFolder(programFolder()), holdsShowData);
    if (choice.found) demoState.dataFolder = choice.folder;
    return choice;
}
