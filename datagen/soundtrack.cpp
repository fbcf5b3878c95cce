// Placeholder until the sound track synthesis lands.
#include "datagen/soundtrack.h"

bool writeSoundTrack(const std::string&) { return true; }
