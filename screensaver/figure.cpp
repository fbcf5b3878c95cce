#include "screensaver/figure.h"
