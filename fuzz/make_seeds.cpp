// Writes the seed corpora of the fuzz targets into <corpus dir>/<target>/:
// the generator's camera paths (whole, and cut short), a few of its smaller
// textures, a short excerpt of its sound track, the show's font with two small
// PostScript-outline fonts from the system, and the show's effect files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datagen/soundtrack.h"

namespace fs = std::filesystem;

namespace {
// A file that cannot be opened gives an empty vector, just as an empty file does, so one empty()
// test catches both.
std::vector<char> readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes at most count bytes, clamped to what was read, so a count past the end copies the whole
// file.
void writeBytes(const fs::path& path, const std::vector<char>& bytes, size_t count)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(std::min(count, bytes.size())));
}
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_DIR DATA_DIR\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    const fs::path data = argv[2];
    // Output streams do not create folders, so each target's folder must exist before its first
    // seed; one already there is no error.
    for (const char* name : {"camera_path", "jpeg", "ogg", "font", "effect"}) fs::create_directories(corpus / name);

    for (const char* name : {"try1.rcc", "try2.rcc", "try3.rcc"}) {
        const std::vector<char> bytes = readAll(data / name);
        if (bytes.empty()) {
            std::fprintf(stderr, "fuzz_seeds: cannot read %s\n", (data / name).c_str());
            return 1;
        }
        writeBytes(corpus / "camera_path" / name, bytes, bytes.size());
        // The short copy ends after 8 + 24 * 5 = 128 bytes; a source no longer than that is copied
        // whole.
        writeBytes(corpus / "camera_path" / (std::string(name) + ".short"), bytes, 8 + 24 * 5);
    }
    for (const char* name : {"blob41b.jpg", "bird0.jpg", "bird5.jpg"}) {
        const std::vector<char> bytes = readAll(data / "textures" / name);
        if (bytes.empty()) {
            std::fprintf(stderr, "fuzz_seeds: cannot read %s\n", name);
            return 1;
        }
        writeBytes(corpus / "jpeg" / name, bytes, bytes.size());
    }
    if (!writeSoundTrackExcerpt((corpus / "ogg" / "excerpt.ogg").string(), 43.0, 43.3)) return 1;

    const fs::path systemFonts = "/usr/share/fonts/opentype/urw-base35";
    for (const fs::path& font : {data / "meshes" / "Acknowledge_TT_BRK.ttf", systemFonts / "StandardSymbolsPS.otf",
                                 systemFonts / "D050000L.otf"}) {
        const std::vector<char> bytes = readAll(font);
        if (bytes.empty()) {
            std::fprintf(stderr, "fuzz_seeds: cannot read %s\n", font.c_str());
            return 1;
        }
        // Only the file name is joined to the corpus folder: with the absolute system path on its
        // right, the / operator would drop the corpus folder and name the source font itself.
        writeBytes(corpus / "font" / font.filename(), bytes, bytes.size());
    }
    // Takes each entry whatever its name, so a new effect file becomes a seed without a change
    // here; a missing folder makes directory_iterator throw.
    for (const auto& entry : fs::directory_iterator(data / "cgeffects")) {
        const std::vector<char> bytes = readAll(entry.path());
        writeBytes(corpus / "effect" / entry.path().filename(), bytes, bytes.size());
    }
    return 0;
}
