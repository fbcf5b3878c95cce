// The asset list and the frame-rate log: plain text written with the stream's
// default notation (six significant digits).
#include "assets/debug_outputs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "assets/textures.h"

namespace {

constexpr double kBucketsPerSecond = 10.0;
constexpr double kBucketSpan = 0.1;            // seconds of show time per bucket
constexpr double kMaxBuckets = 100000000.0;    // far beyond any show; keeps a wild duration in bounds
constexpr int kSmoothingReach = 3;             // taps on either side of the smoothed bucket
constexpr uint32_t kBytesPerPixel = 3;

void writeLoadOrder(std::ofstream& out, const std::vector<AssetRecord>& assets)
{
    for (const AssetRecord& asset : assets)
        out << asset.name << " (" << asset.width << "," << asset.height << ") @ " << asset.index << " position. \n";
}

// Sum of 3 * width * height over all entries, wrapping as a signed 32-bit number.
int32_t totalBytes(const std::vector<AssetRecord>& assets)
{
    uint32_t total = 0;
    for (const AssetRecord& asset : assets)
        total += kBytesPerPixel * static_cast<uint32_t>(asset.width) * static_cast<uint32_t>(asset.height);
    return static_cast<int32_t>(total);
}

void writeTotals(std::ofstream& out, const std::vector<AssetRecord>& assets, double loadTime)
{
    out << "Total : " << assets.size() << " files,  " << totalBytes(assets) << " bytes\n";
    out << "Loadtime :" << loadTime << "\n";
}

// std::string orders by unsigned byte value, a prefix first.
std::vector<std::string> sortedNames(const std::vector<AssetRecord>& assets)
{
    std::vector<std::string> names;
    names.reserve(assets.size());
    for (const AssetRecord& asset : assets) names.push_back(asset.name);
    std::sort(names.begin(), names.end());
    return names;
}

void writeNames(std::ofstream& out, const std::vector<std::string>& names)
{
    for (const std::string& name : names) out << "Name  : " << name << "\n";
}

// One line per distinct name; returns how many were written.
int32_t writeDistinctNames(std::ofstream& out, const std::vector<std::string>& sorted)
{
    int32_t written = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && sorted[i] == sorted[i - 1]) continue;
        out << "Name  : " << sorted[i] << "\n";
        ++written;
    }
    return written;
}

// The 7-tap kernel 2 3 6 20 6 3 2 (/42), summed in this order.
double smoothedValue(const std::vector<FpsBucket>& buckets, size_t i)
{
    const double ahead = 2.0 * buckets[i + 3].value + 3.0 * buckets[i + 2].value + 6.0 * buckets[i + 1].value +
                         10.0 * buckets[i].value;
    const double behind = 2.0 * buckets[i - 3].value + 3.0 * buckets[i - 2].value + 6.0 * buckets[i - 1].value +
                          10.0 * buckets[i].value;
    return (ahead + behind) * (1.0 / 21.0) * 0.5;
}

// In place: buckets before i are already smoothed when i is computed.
void smoothBuckets(std::vector<FpsBucket>& buckets)
{
    const size_t n = buckets.size();
    for (size_t i = kSmoothingReach; i + kSmoothingReach < n; ++i) buckets[i].value = smoothedValue(buckets, i);
}

void createParentFolder(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) return;
    std::error_code ignored;   // a folder that cannot be made shows as a failed stream
    std::filesystem::create_directories(parent, ignored);
}

}  // namespace

void printAssetList(std::ofstream& out, const std::vector<AssetRecord>& assets, double loadTime)
{
    const std::vector<std::string> sorted = sortedNames(assets);
    out << "\n-- JPG LIST\n";
    writeLoadOrder(out, assets);
    out << "\n-- 3DS LIST\n\n";
    writeTotals(out, assets, loadTime);
    out << "\n\n-- JPG Sorted\n";
    writeNames(out, sorted);
    out << "\n-- JPG LIST\n";
    const int32_t distinct = writeDistinctNames(out, sorted);
    out << "\n-- 3DS LIST\n\n";
    out << "Total sorted : " << distinct;
    out.close();
}

void FpsLog::open(const std::string& path, double seconds)
{
    createParentFolder(path);
    file.close();   // a log opened again starts over
    file.open(path, std::ios::out | std::ios::trunc);
    duration = seconds;
    const double count = std::trunc(seconds * kBucketsPerSecond);
    const size_t n = count > 0.0 ? static_cast<size_t>(std::min(count, kMaxBuckets)) : 0;
    buckets.assign(n, FpsBucket{});
    for (size_t i = 0; i < n; ++i) buckets[i].time = static_cast<double>(i) * kBucketSpan;
}

void FpsLog::record(double value, double time, int32_t tag)
{
    if (!(time >= 0.0)) return;   // negative or not a number: before the show
    const double slot = std::trunc(time * kBucketsPerSecond);
    if (slot >= static_cast<double>(buckets.size())) return;
    buckets[static_cast<size_t>(slot)] = FpsBucket{time, value, tag};
}

void FpsLog::save()
{
    file << buckets.size() << "\n";
    smoothBuckets(buckets);
    for (const FpsBucket& bucket : buckets) file << bucket.time << "\n" << bucket.value << "\n" << bucket.tag << "\n";
    file.close();
    std::vector<FpsBucket>().swap(buckets);
}
