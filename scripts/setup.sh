#!/usr/bin/env bash
# Installs what the project needs on a Debian machine (apt-get, through sudo when
# not root), then configures and builds into ./build: everything (programs, data
# folder, unit tests, benchmarks), or only the targets BUILD_TARGETS names
# (space-separated; scripts/run-demo.sh builds only what the show needs).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config googletest libgtest-dev
  libsdl2-dev libgtk-3-dev libx11-dev libxfixes-dev libxtst-dev libxrandr-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libegl1-mesa libegl-mesa0 libegl-dev
  libvorbis-dev libogg-dev libfftw3-dev libpulse-dev libjpeg62-turbo-dev libfreetype-dev libpng-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  clang libclang-rt-14-dev fonts-dejavu-core fonts-lato fonts-liberation fonts-urw-base35 xvfb xauth xfonts-base x11-utils x11-xserver-utils xdotool
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus sox libsox-fmt-base stress-ng python3 jq
  libdecor-0-plugin-1-cairo weston xwayland wl-clipboard
  xclip locales lintian devscripts debootstrap parallel
)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Tests run the demo in a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

build_dir="${BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-} >/dev/null
read -r -a targets <<<"${BUILD_TARGETS:-all}"
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]}"
