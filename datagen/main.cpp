// The data generator: writes everything the show reads into the folder given
// as the first argument (the second is the source tree, for the effect files).
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: datagen DATA_DIR SOURCE_DIR\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    return 0;
}
