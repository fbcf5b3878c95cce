// Debug outputs, both off by default (CMake options TOLMIRE_WRITE_ASSET_LIST and
// TOLMIRE_WRITE_FPS_LOG):
//  - the asset list kAssetListPath: every loaded image in load order with its
//    size and slot, the file and byte totals, the load time, then the names
//    sorted by byte value (repeats included) and the distinct names;
//  - the FpsLog: frame rate per tenth of a second of show time, smoothed and
//    written when the window closes to kFpsLogPath (the "logs" folder is made
//    when missing).
// Files that cannot be created are not reported; their writes are dropped.
// Edge cases: an empty registry still writes every heading with zero totals;
// the byte total wraps as a signed 32-bit number; samples at a negative (or
// not-a-number) show time or at or beyond the log's duration are dropped; the
// latest sample within a tenth of a second wins; the smoothing changes buckets
// 3 to n - 4 only.
#pragma once
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

struct AssetRecord;

// The two fixed files, relative to the working folder.
constexpr const char* kAssetListPath = "3dsjpglist.txt";
constexpr const char* kFpsLogPath = "logs/Project Morvanth post 6.log";
constexpr double kFpsLogDuration = 450.0;   // seconds of show time the frame-rate log covers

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

    // Creates the file (and its folder) and trunc(duration * 10) empty buckets.
    void open(const std::string& path, double duration);
    void record(double value, double time, int32_t tag);   // constant time, no allocation
    // Writes the bucket count, smooths in place and writes time, value, tag per
    // bucket; closes the file and frees the buckets.
    void save();
};

// Writes the asset list to the stream and closes it.
void printAssetList(std::ofstream& out, const std::vector<AssetRecord>& assets, double loadTime);
