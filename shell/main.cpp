// Program entry of the demo: every end of the process goes through endProcess,
// which restores the desktop and keeps the capture text.
#include "platform/platform.h"
#include "shell/demo_main.h"

int main(int argc, char** argv) { endProcess(runDemo(argc, argv)); }
