// The screensaver's line-figure animation (filled in with the screensaver).
#pragma once
