// Placeholder bodies until the debug outputs land.
#include "assets/debug_outputs.h"

#include "assets/textures.h"

void FpsLog::open(const std::string&, double) {}
void FpsLog::record(double, double, int32_t) {}
void FpsLog::save() {}
void printAssetList(std::ofstream&, const std::vector<AssetRecord>&, double) {}
