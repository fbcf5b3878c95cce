// Opening the show's data files (textures, sound track, effect files, camera
// paths, font) so that no file can hang or swamp the program.
//  - openDataFile(path, maxBytes, status): opens the file for reading without
//    waiting (a FIFO in its place never blocks the open), and keeps it only
//    when it is a regular file (through symbolic links) of at most maxBytes.
//    Returns the stream, or null with `status` saying why: Missing (it cannot
//    be opened: absent, unreadable, a dangling link), NotAFile (a FIFO, a
//    device such as /dev/zero, a socket, a folder), TooBig.
//  - readDataFile: the same, then the whole content into `bytes`; a file that
//    grows past maxBytes while it is read is TooBig, a failed read Missing.
//  - dataFileProblem(status, maxBytes): a few words for a message, "" for Ok
//    ("is not a regular file", "is larger than 1 MB").
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class DataFileStatus { Ok, Missing, NotAFile, TooBig };

std::FILE* openDataFile(const std::string& path, int64_t maxBytes, DataFileStatus& status);
bool readDataFile(const std::string& path, int64_t maxBytes, std::vector<uint8_t>& bytes, DataFileStatus& status);
std::string dataFileProblem(DataFileStatus status, int64_t maxBytes);
