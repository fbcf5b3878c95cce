// Fills the show's data folder: textures/ (drawn), the camera paths, the sound
// track (music/), the effect files copied from <source>/cgeffects/, and the
// outline font copied from an installed Debian font package.
//  - generateData throws DataError with a one-line message naming the file on
//    the first failure (a missing font or effect folder included);
//  - the output depends only on the program and the source tree: the same
//    bytes on every run.
#pragma once
#include <string>
#include <vector>

// Font files tried in order for "meshes/Acknowledge_TT_BRK.ttf" (Lato Black from
// fonts-lato, then DejaVu Sans Bold from fonts-dejavu-core). The package's
// copyright file goes beside it as "meshes/Acknowledge_TT_BRK.ttf.copyright".
const std::vector<std::string>& fontCandidates();

void copyEffectFiles(const std::string& sourceDir, const std::string& dataDir);
void copyFont(const std::string& dataDir, const std::vector<std::string>& candidates);
void generateData(const std::string& dataDir, const std::string& sourceDir);
