/*
 * Builds the data folder in one call to generateData: folders first, then the font, effect files
 * and camera paths, and last the textures and the sound track side by side. Small inputs are
 * copied by reading a whole file into memory and writing it under its new name. Failures travel as
 * DataError, except that a missing effect folder or font licence only prints a warning. The sound
 * track runs on its own thread and reports through a flag, which is read after the join.
 */
#include "datagen/data_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "datagen/camera_paths.h"
#include "datagen/image.h"
#include "datagen/soundtrack.h"
#include "datagen/textures.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTextureThreads = 2;
const char* const kFontPath = "meshes/Acknowledge_TT_BRK.ttf";
// The licence of the font goes with it, from its Debian package.
const char* const kFontLicencePath = "meshes/Acknowledge_TT_BRK.ttf.copyright";
const char* const kMusicPath = "music/[pELMAR] Tolmire.ogg";

// A folder that already exists passes, so the generator can run again over an earlier result.
void makeFolder(const fs::path& path)
{
    std::error_code error;
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path))
        throw DataError("cannot create folder " + path.string() + ": " + error.message());
}

std::vector<uint8_t> readFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw DataError("cannot read " + path.string());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw DataError("cannot read " + path.string());
    return bytes;
}

struct FontSource {
    const char* font;
    const char* licence;   // the copyright file of the Debian package that ships it
};

// The order is the preference: copyFont takes the first font that is installed. Each licence is
// found by its font's exact path, so the two must stay paired.
const FontSource kFontSources[] = {
    {"/usr/share/fonts/truetype/lato/Lato-Black.ttf", "/usr/share/doc/fonts-lato/copyright"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/doc/fonts-dejavu-core/copyright"},
};

// Copies the licence of a packaged font beside the font; fonts of no known
// package (tests) have none.
void copyFontLicence(const std::string& dataDir, const std::string& font)
{
    for (const FontSource& source : kFontSources) {
        if (font != source.font) continue;
        if (!fs::is_regular_file(source.licence)) {
            std::fprintf(stderr, "datagen: warning: no licence %s for the font %s\n", source.licence, source.font);
            return;
        }
        writeFileBytes((fs::path(dataDir) / kFontLicencePath).string(), readFileBytes(source.licence));
    }
}

}   // namespace

const std::vector<std::string>& fontCandidates()
{
    // Built once, on the first call, from the table above, so the search order and the licence
    // lookup share one list.
    static const std::vector<std::string> candidates = [] {
        std::vector<std::string> fonts;
        for (const FontSource& source : kFontSources) fonts.push_back(source.font);
        return fonts;
    }();
    return candidates;
}

// Copies the regular files directly inside cgeffects; subfolders are not entered.
void copyEffectFiles(const std::string& sourceDir, const std::string& dataDir)
{
    const fs::path from = fs::path(sourceDir) / "cgeffects";
    const fs::path to = fs::path(dataDir) / "cgeffects";
    makeFolder(to);
    std::error_code error;
    if (!fs::is_directory(from, error)) {
        // Nothing to copy yet; the show reports each effect file it misses.
        std::fprintf(stderr, "datagen: warning: no effect folder %s\n", from.string().c_str());
        return;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // If the folder cannot be opened the loop above sees an empty range, so the error has to be
    // checked here to tell that from an empty folder.
    if (error)
        throw DataError("cannot read effect folder " + from.string() + ": " + error.message());
    // Directory order is unspecified; sorting makes the copying order the same on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        writeFileBytes((to / file.filename()).string(), readFileBytes(file));
}

// Whichever candidate is found is written under the one fixed name kFontPath, so its reader need
// not know which font was installed. If none exists, the error lists the candidates joined by
// "or".
void copyFont(const std::string& dataDir, const std::vector<std::string>& candidates)
{
    for (const std::string& candidate : candidates) {
        if (!fs::is_regular_file(candidate))
            continue;
        makeFolder(fs::path(dataDir) / "meshes");
        writeFileBytes((fs::path(dataDir) / kFontPath).string(), readFileBytes(candidate));
        copyFontLicence(dataDir, candidate);
        return;
    }
    std::string names;
    for (const std::string& candidate : candidates)
        names += (names.empty() ? "" : " or ") + candidate;
    throw DataError("missing font " + names + " (install fonts-lato; scripts/setup.sh does) for " +
                    (fs::path(dataDir) / kFontPath).string());
}

void generateData(const std::string& dataDir, const std::string& sourceDir)
{
    makeFolder(dataDir);
    makeFolder(fs::path(dataDir) / "textures");
    makeFolder(fs::path(dataDir) / "music");
    // A missing font throws here, before the time is spent on textures and sound.
    copyFont(dataDir, fontCandidates());
    copyEffectFiles(sourceDir, dataDir);
    writeCameraPaths(dataDir);

    // The sound track synthesises beside the textures.
    bool musicOk = true;
    const std::string musicPath = (fs::path(dataDir) / kMusicPath).string();
    // The thread holds references to musicOk and musicPath, so it must be joined before this
    // function leaves. The join also makes the plain bool readable without a lock.
    std::thread music([&] { musicOk = writeSoundTrack(musicPath); });
    try {
        writeTextures((fs::path(dataDir) / "textures").string(), kTextureThreads);
    } catch (...) {
        // Destroying a thread that is still joinable ends the program, so a texture error waits
        // for the sound track to finish before it is passed on.
        music.join();
        throw;
    }
    music.join();
    if (!musicOk)
        throw DataError("cannot write " + musicPath);
}
