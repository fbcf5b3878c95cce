// Test helpers for the asset loaders: a scratch folder, JPEG files written and
// read back with libjpeg, and camera-path files written as little-endian doubles.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A folder named after the running test under the build folder, emptied on
// creation and removed with its contents. The name is the same in a death
// test's re-executed child, so both sides see the same paths.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string path(const std::string& name) const { return root + "/" + name; }
    std::string root;
};

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;   // rows top first, 3 bytes per pixel
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b);
};

RgbPicture solidPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b);
// Quality 100 without chroma subsampling, so solid areas come back (nearly) exact.
void writeJpeg(const std::string& path, const RgbPicture& picture);
void writeProgressiveJpeg(const std::string& path, const RgbPicture& picture);
void writeCmykJpeg(const std::string& path, int width, int height);
// Decoded by libjpeg on its own: what the loaders must deliver, rows top first.
RgbPicture readJpeg(const std::string& path);

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);

// Bytes of a camera-path file: the start time, then each key (a, b, c).
std::vector<uint8_t> cameraPathBytes(double startTime, const std::vector<std::vector<double>>& keys);

// Ogg bytes with one field changed and the page's checksum made right again:
// the length the file states (the granule position of its last page, in
// frames) and the sample rate its identification header states.
std::vector<uint8_t> oggStatingLength(std::vector<uint8_t> bytes, int64_t frames);
std::vector<uint8_t> oggStatingRate(std::vector<uint8_t> bytes, uint32_t rate);
