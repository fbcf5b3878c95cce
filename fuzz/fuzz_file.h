// The fuzz input as a file: the loaders under test take a path, so each input
// is written to one anonymous in-memory file, reached as /proc/self/fd/N.
#pragma once
#include <cstddef>
#include <cstdint>

// Replaces the file's contents with the bytes and returns its path.
const char* writeFuzzFile(const uint8_t* data, size_t size);
