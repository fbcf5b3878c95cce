// The data generator: writes everything the show reads into the folder given
// as the first argument (the second is the source tree, for the effect files).
// Any failure prints one line naming the file and exits with code 1.
#include <cstdio>
#include <exception>

#include "datagen/data_folder.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: datagen DATA_DIR SOURCE_DIR\n");
        return 2;
    }
    try {
        generateData(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
