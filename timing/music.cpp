// Silent stand-in until the sound track player lands: keeps the frame driver linkable.
#include "timing/music.h"

#include <cstring>

void startMusic() {}
void playMusic() {}
double musicTime() { return 0.0; }
double musicFrequency() { return 0.0; }
bool musicFinished() { return true; }
void copySpectrum(float* destination) { std::memset(destination, 0, 512 * sizeof(float)); }
void seekMusic(double) {}
void setMusicVolume(double) {}
void stopMusic() {}
