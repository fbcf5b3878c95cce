// Debug outputs, both off by default (CMake options TOLMIRE_WRITE_ASSET_LIST and
// TOLMIRE_WRITE_FPS_LOG):
//  - the asset list "3dsjpglist.txt": every loaded image, totals, sorted names;
//  - the FpsLog: frame rate per tenth of a second of show time, smoothed and
//    written when the window closes to "logs/Project Morvanth post 6.log".
// Files that cannot be created are not reported; their writes are dropped.
#pragma once
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

struct AssetRecord;

struct FpsBucket {
    double time = 0.0;   // seconds
    double value = 0.0;
    int32_t tag = 0;
};

class FpsLog {
public:
    std::ofstream file;
    std::vector<FpsBucket> buckets;   // allocated by open, freed by save
    double duration = 0.0;            // seconds covered by the log

    void open(const std::string& path, double duration);
    void record(double value, double time, int32_t tag);   // constant time, no allocation
    void save();
};

// Writes the asset list to the stream and closes it.
void printAssetList(std::ofstream& out, const std::vector<AssetRecord>& assets, double loadTime);
