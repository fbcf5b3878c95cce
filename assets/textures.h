// Texture loading records. The loaders themselves are RenderContext
// operations (loadJpegTexture, loadJpegTextureWithAlpha) plus loadFilmTexture.
//  - every successful header read appends one AssetRecord to the registry;
//  - any failure shows the file's message box ("Jpg" / "Jpg !") and ends the
//    program with exit code 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AssetRecord {
    std::string name;   // file name as passed (the colour file for the two-image loader)
    int32_t index = 0;
    int32_t width = 0;
    int32_t height = 0;
};

using AssetRegistry = std::vector<AssetRecord>;

struct RenderContext;
// Loads "textures/superfilm3.jpg" at absolute slot 90000 with linear filters.
void loadFilmTexture(RenderContext& context);
