// Every test starts from the program's records as a fresh process has them:
// a listener registered with the test runner calls resetProgramState before
// each test, so the suite can run in any order in one process
// (unit_tests --gtest_shuffle). A test may call it itself to start over.
//  - resetProgramState: goes back to the folder the tests started in, stops
//    the music and closes the sound device, then puts
//    DemoState, PlatformState and the screensaver's record back to their
//    initial values, the generator back to its unseeded state and the frame
//    driver back on the real music player.
#pragma once

void resetProgramState();
