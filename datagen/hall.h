// A small ray caster for the photographs' interiors: a long stone hall
// (corridor, nave, cloister walk, tunnel) with transverse arches, a flat,
// round or pointed vault, barred windows or an open arcade in the window
// wall, barred cell doors in the other wall, a door of light in the end wall,
// sun light through those openings and light shafts in the dusty air.
//  - coordinates: x across (-halfWidth .. halfWidth), y up from the floor,
//    z along the hall from the camera's end (0) to the end wall (length); the
//    window wall is x = -halfWidth, on the right of a camera looking down +z;
//  - renderHall returns linear light (1 = paper white; openings go above 1),
//    to be toned by the caller; it is a pure function of the Hall record.
#pragma once
#include <cstdint>

#include "datagen/draw.h"

enum class Vault { Flat, Round, Pointed };
enum class WindowWall { Plain, BarredWindows, Arcade };

struct Hall {
    float halfWidth = 1.2f;
    float wallHeight = 2.0f;        // where the vault springs (the ceiling when flat)
    Vault vault = Vault::Round;
    float length = 40.0f;
    float bay = 2.4f;               // spacing of the transverse arches
    bool ribs = true;
    float ribDepth = 0.16f;
    float ribThickness = 0.32f;
    WindowWall windowWall = WindowWall::Plain;
    float windowBottom = 1.15f, windowTop = 1.95f, windowWidth = 0.32f;   // width as a fraction of a bay
    int windowBars = 4;
    bool cellDoors = false;
    float doorHalfWidth = 0.0f, doorHeight = 0.0f;    // opening in the end wall (0: none)
    float doorBrightness = 3.0f;
    float doorGlow = 0.0f;          // light the door throws on the surfaces near it
    V3 toSun{-0.6f, 0.5f, 0.3f};    // unit direction towards the light outside
    float sunStrength = 2.2f;
    float ambient = 0.22f;
    float fogDensity = 0.05f;
    Rgb fogColour{0.05f, 0.05f, 0.05f};
    float dust = 0.5f;              // strength of the light shafts
    Rgb stone{1.0f, 0.9f, 0.78f};
    Rgb outside{1.7f, 1.75f, 1.8f};
    uint32_t seed = 1;
};

// Renders the hall seen by the camera into an image of the given size
// (supersampled 2 x 2), in linear light.
Image renderHall(const Hall& hall, const Camera& camera, int size);
