// The start-up sequence that prepares the first frame (called once from the
// window's graphics initialisation, with the window's GL context current):
// offscreen buffer, card checks, film texture, the show object, the music,
// swap interval 0, the clock reset and show time 0.
#pragma once

void runStartup();
