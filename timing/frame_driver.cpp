// Placeholder until the frame driver lands.
#include "timing/frame_driver.h"

void driveFrame() {}
