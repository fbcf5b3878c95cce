#!/usr/bin/env bash
# Sets up, builds, and runs every test (headless: Xvfb for the tests that want
# an X display, SDL's offscreen video and dummy audio drivers for the rest),
# tries the Debian package on a minimal Debian 12 (scripts/test-package-chroot.sh),
# then runs the tests again under the sanitizers and fuzzes the file loaders
# (scripts/run-sanitized-tests.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# One test at a time: several tests type keys into windows on the shared X display,
# and a key meant for one test must not reach another's window. -noreset: the
# server must not reset between two programs, or one started then cannot connect.
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" ctest --test-dir build --output-on-failure -j1
# The same suite once more in one process, in random order: no test may depend on
# another's leftovers (every test starts from fresh program records, see
# tests/program_state.h). The order comes from SHUFFLE_SEED (default 17; 0 takes a
# new seed from the clock, printed so that a failing order can be replayed).
# Same environment and folder as the tests get from CTest.
(cd build && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 \
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" ./unit_tests --gtest_shuffle \
  --gtest_random_seed="${SHUFFLE_SEED:-17}" --gtest_brief=1)
# The Debian package installed on a minimal Debian 12 and run there by a plain user.
scripts/test-package-chroot.sh
# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the short fuzz runs.
scripts/run-sanitized-tests.sh
