/*
 * Defines the single demoState object that the header declares extern.
 */
#include "shell/demo_state.h"

DemoState demoState;
