// Music playback and its coupling to show time (SDL2 audio device, Ogg Vorbis
// through libvorbisfile, spectrum through FFTW).
//  - startMusic: opens the device and the file "music//[pELMAR] Tolmire.ogg".
//    No device: "Problem initializing FMod. \nProgram will now exit." and exit
//    code 1. File missing or not Ogg Vorbis: "Problem initializing FMod. \nNo
//    sound file." and exit code 0.
//  - playMusic: starts playback at sample 0 (played once, never looped).
//  - musicTime: position of the sample being heard / the file's rate, seconds.
//  - musicFrequency / musicFinished: let the frame driver skip the pull when
//    the rate is 0 or the track has ended.
//  - copySpectrum: 512 magnitudes (0..1) of what is being played.
//  - seekMusic: to sample trunc(seconds * 44100), whatever the file's rate.
//  - setMusicVolume: volume trunc(255 - grey * 255) for a fade amount grey in [0, 1].
//  - stopMusic: stops and closes the device.
#pragma once

void startMusic();
void playMusic();
double musicTime();
double musicFrequency();
bool musicFinished();
void copySpectrum(float* destination);
void seekMusic(double seconds);
void setMusicVolume(double grey);
void stopMusic();
