#!/usr/bin/env bash
# Sets up, builds what the show needs (the programs, the clipboard helper and the
# data folder; scripts/run-tests.sh builds the tests and benchmarks), and starts
# the demo in its data folder. Extra arguments go to the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TARGETS="demo demo-clipboard screensaver show_data" scripts/setup.sh
cd build/data
exec ../demo "$@"
