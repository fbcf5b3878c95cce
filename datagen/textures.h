// The show's JPEG textures, drawn procedurally (see datagen/draw.h).
//  - textureJobs lists every file the show loads from "textures/", each with
//    the operation that draws it; drawing is a pure function of the job, so a
//    file is byte-identical from build to build and from thread to thread;
//  - writeTextures draws and writes them all into a folder with the given
//    number of worker threads; the first failure is thrown as DataError.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "datagen/image.h"

struct TextureJob {
    std::string name;                // file name inside "textures/"
    std::function<Image()> draw;
};

std::vector<TextureJob> textureJobs();
void writeTextures(const std::string& textureDir, int threads);

// The single drawings (exposed for tests and for looking at them one by one).
Image drawFilmGrain();                 // superfilm3.jpg, 512 x 512, tiles
Image drawDustFlake();                 // blob41b.jpg, 128 x 128
Image drawBird(int frame);             // bird0..7.jpg, 256 x 256, frame 0 = wings up
Image drawPicture(int group, int index);   // g-i.jpg, group 1..7, index 1..3
Image drawFinaleFigure(bool dotted);   // 6a.jpg / 6dota.jpg
Image drawFinaleEye(bool dotted);      // 7a.jpg / 7dota.jpg
