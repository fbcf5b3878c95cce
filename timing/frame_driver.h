// driveFrame: advances the show by one frame: clock, music pull, free camera
// from the mouse, spectrum, the effect's render, first-frame section seek, the
// end of the show at 187.5 s and the Escape fade-out. Ends the process (exit
// code 0) at the end of the show or when the fade-out completes.
#pragma once

void driveFrame();
