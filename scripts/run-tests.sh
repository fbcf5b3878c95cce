#!/usr/bin/env bash
# Sets up, builds, and runs every test (headless: Xvfb for the tests that want
# an X display, SDL's offscreen video and dummy audio drivers for the rest).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir build --output-on-failure -j"$(nproc)"
