// Program entry of the screensaver; every end goes through endProcess, which restores the desktop.
#include "platform/platform.h"
#include "screensaver/options.h"

int main(int argc, char** argv) { endProcess(screensaver::runScreensaver(argc, argv)); }
