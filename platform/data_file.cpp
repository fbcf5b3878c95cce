#include "platform/data_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The descriptor of a regular file of at most maxBytes, opened for reading; -1 otherwise.
int openRegularFile(const std::string& path, int64_t maxBytes, DataFileStatus& status)
{
    status = DataFileStatus::Missing;
    int fd = -1;
    do fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) status = DataFileStatus::NotAFile;
    else if (info.st_size > maxBytes) status = DataFileStatus::TooBig;
    else status = DataFileStatus::Ok;
    if (status != DataFileStatus::Ok) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);   // reads of a regular file wait as usual
    return fd;
}
}

std::FILE* openDataFile(const std::string& path, int64_t maxBytes, DataFileStatus& status)
{
    const int fd = openRegularFile(path, maxBytes, status);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        status = DataFileStatus::Missing;
    }
    return file;
}

bool readDataFile(const std::string& path, int64_t maxBytes, std::vector<uint8_t>& bytes, DataFileStatus& status)
{
    bytes.clear();
    const int fd = openRegularFile(path, maxBytes, status);
    if (fd < 0) return false;
    uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) status = DataFileStatus::Missing;
        if (got <= 0) break;
        if (static_cast<int64_t>(bytes.size()) + got > maxBytes) {
            status = DataFileStatus::TooBig;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    close(fd);
    if (status != DataFileStatus::Ok) bytes.clear();
    return status == DataFileStatus::Ok;
}

std::string dataFileProblem(DataFileStatus status, int64_t maxBytes)
{
    switch (status) {
    case DataFileStatus::Ok: return "";
    case DataFileStatus::Missing: return "cannot be read";
    case DataFileStatus::NotAFile: return "is not a regular file";
    case DataFileStatus::TooBig:
        if (maxBytes >= (int64_t(1) << 20)) return "is larger than " + std::to_string(maxBytes >> 20) + " MB";
        return "is larger than " + std::to_string(maxBytes) + " bytes";
    }
    return "";
}
