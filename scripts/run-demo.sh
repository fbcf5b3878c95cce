#!/usr/bin/env bash
# Sets up, builds, and starts the demo in its data folder. Extra arguments go to the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cd build/data
exec ../demo "$@"
