// The program's icon for desktop menus: a pale sheet folding open over a warm
// glow on a dark rounded square, drawn at any size with a transparent corner
// outside the square.
//  - drawIcon: RGBA bytes, rows from the top, size x size pixels;
//  - writeIcons writes <iconDir>/<n>x<n>/apps/tolmire.png for each size of
//    kIconSizes (the hicolor theme's layout); throws DataError naming the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kIconSizes[] = {48, 64, 128, 256};

std::vector<uint8_t> drawIcon(int size);
void writeIcons(const std::string& iconDir);
