// The data generator: writes everything the show reads into the folder given
// as the first argument (the second is the source tree, for the effect files),
// and, with a third argument, the program's icons into that folder.
// Any failure prints one line naming the file and exits with code 1.
#include <cstdio>
#include <exception>

#include "datagen/data_folder.h"
#include "datagen/icon.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: datagen DATA_DIR SOURCE_DIR [ICON_DIR]\n");
        return 2;
    }
    try {
        generateData(argv[1], argv[2]);
        if (argc > 3) writeIcons(argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
