/*
 * Encodes pixel rows as PNG files, at once or on a worker thread, and reads PNG files back as RGB.
 * The direct writers, the framebuffer grab and the queue all end in writePngRows, which streams
 * libpng's output into a temporary file and commits it last. The queue is a single frame slot: the
 * caller fills it, the thread empties it, and one mutex, one condition variable and the `full`
 * flag pass it between them. startPngQueue has to come before queuePng.
 */
#include "platform/png_writer.h"

#include "platform/output_file.h"
#include "render/gl.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {
// libpng's own handlers print to stderr; the caller words the one line.
void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

bool writePngRows(const char* path, int width, int height, const uint8_t* rows, int channels, std::string& error)
{
    OutputFile output;
    if (!beginOutput(output, path, error)) return false;
    FILE* file = fdopen(output.fd, "wb");
    if (!file) {
        error = std::string("cannot write '") + path + "': " + std::strerror(errno);
        discardOutput(output);
        return false;
    }
    output.fd = -1;   // the stream owns it now
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in a libpng call below jumps back here through pngFailed, so this block cleans up
    // for all of them. The null tests come first because png_jmpbuf needs a valid struct.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        const int failure = std::ferror(file) ? errno : 0;
        std::fclose(file);
        discardOutput(output);
        error = std::string("cannot write '") + path + "': " + (failure ? std::strerror(failure) : "PNG encoding failed");
        return false;
    }
    png_init_io(png, file);
    // Fast and as small as libpng's default: the average filter on every row
    // and zlib's run-length strategy at level 1 write a 1280 x 720 frame of
    // the show about 7 times faster (22 against 169 ms) in 711 against 714 KB.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_AVG);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rows + static_cast<size_t>(y) * width * channels));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose writes out what stdio still buffers, so a full disk may show only here; the commit
    // has to wait for it.
    if (std::fclose(file) != 0) {
        error = std::string("cannot write '") + path + "': " + std::strerror(errno);
        discardOutput(output);
        return false;
    }
    // `fd` is -1 by now, so the commit opens the temporary file again by name to sync it.
    return commitOutput(output, error);
}
}

bool writePng(const char* path, int width, int height, const uint8_t* rgbRows, std::string& error)
{
    return writePngRows(path, width, height, rgbRows, 3, error);
}

bool writePngRgba(const char* path, int width, int height, const uint8_t* rgbaRows, std::string& error)
{
    return writePngRows(path, width, height, rgbaRows, 4, error);
}

bool readPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set before the size is taken, since PNG_IMAGE_SIZE depends on it: a 2 x 2
    // image needs 12 bytes as RGB.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

bool writeFramebufferPng(const char* path, int width, int height, std::string& error)
{
    const size_t rowBytes = size_t(width) * 3;
    std::vector<uint8_t> bottomUp(rowBytes * height);
    std::vector<uint8_t> topDown(bottomUp.size());
    // With GL's default alignment of 4, a row 5 pixels wide would take 16 bytes instead of 15 and
    // overrun the packed buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    for (int y = 0; y < height; ++y)   // GL rows are bottom first
        std::copy_n(&bottomUp[rowBytes * (height - 1 - y)], rowBytes, &topDown[rowBytes * y]);
    return writePng(path, width, height, topDown.data(), error);
}

// Shared by the caller and the thread under `lock`, except that the thread reads the frame, path
// and size without it while `full` is set. It lives on the heap until finishPngQueue has joined
// the thread.
struct PngQueue::Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
    std::vector<uint8_t> frame;
    std::string path;
    std::string error;
    int width = 0, height = 0;
    bool full = false;      // a frame waits to be written or is being written
    bool failed = false;
    bool stop = false;
    long written = 0;
};

namespace {
void writeQueued(PngQueue::Shared& shared)
{
    std::unique_lock<std::mutex> hold(shared.lock);
    for (;;) {
        shared.changed.wait(hold, [&] { return shared.full || shared.stop; });
        // `full` is tested rather than `stop`, so a frame already handed over is still written
        // before the thread ends.
        if (!shared.full) return;
        hold.unlock();   // the frame and its path are the thread's until `full` is cleared
        std::string error;
        const bool ok = writePng(shared.path.c_str(), shared.width, shared.height, shared.frame.data(), error);
        hold.lock();
        // Only the first failure's reason is kept.
        if (!ok && !shared.failed) {
            shared.failed = true;
            shared.error = error;
        }
        shared.written += ok;
        // Cleared after the result is stored, so whoever waits for an empty slot also sees how
        // that file ended.
        shared.full = false;
        shared.changed.notify_all();
    }
}

// Waits until the thread has no frame in hand.
void waitIdle(PngQueue::Shared& shared, std::unique_lock<std::mutex>& hold)
{
    shared.changed.wait(hold, [&] { return !shared.full; });
}
}

void startPngQueue(PngQueue& queue, int width, int height)
{
    queue.shared = new PngQueue::Shared;
    queue.shared->width = width;
    queue.shared->height = height;
    queue.shared->frame.resize(static_cast<size_t>(width) * height * 3);
    // Started last, when the size and the buffer it reads are in place.
    queue.shared->thread = std::thread(writeQueued, std::ref(*queue.shared));
}

bool queuePng(PngQueue& queue, const std::string& path, const uint8_t* rgbRows, std::string& error)
{
    PngQueue::Shared& shared = *queue.shared;
    std::unique_lock<std::mutex> hold(shared.lock);
    waitIdle(shared, hold);
    // Counts the files finished before this one, so after the third successful call it is 2.
    queue.written = shared.written;
    if (shared.failed) {
        error = shared.error;
        return false;
    }
    // Copies width * height * 3 bytes, which `rgbRows` must hold; the caller may reuse its buffer
    // on return.
    std::copy(rgbRows, rgbRows + shared.frame.size(), shared.frame.begin());
    shared.path = path;
    shared.full = true;
    shared.changed.notify_all();
    return true;
}

bool finishPngQueue(PngQueue& queue, std::string& error)
{
    // Never started or already finished: nothing to wait for, so the destructor can follow an
    // explicit call.
    if (!queue.shared) return true;
    PngQueue::Shared& shared = *queue.shared;
    {
        std::unique_lock<std::mutex> hold(shared.lock);
        waitIdle(shared, hold);
        shared.stop = true;
        shared.changed.notify_all();
    }
    // The lock is released by the block above, as the thread needs it to wake and see `stop`;
    // joining while holding it would hang.
    shared.thread.join();
    queue.written = shared.written;
    const bool ok = !shared.failed;
    if (!ok) error = shared.error;
    delete queue.shared;
    queue.shared = nullptr;
    return ok;
}

PngQueue::~PngQueue()
{
    // A failure is dropped here; a caller that wants the reason calls finishPngQueue first.
    std::string ignored;
    finishPngQueue(*this, ignored);
}
