#!/usr/bin/env bash
# The Debian package as a new user of a minimal Debian 12 gets it: a minimal
# system (debootstrap --variant=minbase bookworm) in a scratch folder, the
# package installed there with `apt-get install --no-install-recommends`, and
# run there by a plain user:
#   tolmire --help, tolmire-screensaver --help;
#   tolmire --still 20 FILE, checked as an 800 x 600 PNG that is not one colour
#   (a copy is left in STILL_COPY, default /tmp/tolmire-chroot-still.png, to look at);
#   the live show (--batch --windowed --no-music) and the hack (--root) on an
#   Xvfb display of this machine, each still drawing after some seconds and
#   ending cleanly on SIGTERM.
# Then the folder is removed. (lintian and hardening-check look at the package
# in the test suite: Installed.DebianPackageHoldsTheInstallationAndItsDependencies.)
#
#   scripts/test-package-chroot.sh [PACKAGE.deb]
#
# Without a package it makes build/'s with cpack (scripts/setup.sh builds
# build/). Needs root (through sudo when not root) and the Debian mirror
# (CHROOT_MIRROR and CHROOT_SECURITY_MIRROR, by default those this machine's apt
# uses for bookworm and bookworm-security); packages this machine's
# apt already downloaded are reused. KEEP_CHROOT=1 keeps the folder;
# CHROOT_BASE_TARBALL=FILE starts from a tar of a system debootstrap made
# instead of making one.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then exec sudo --preserve-env=CHROOT_MIRROR,CHROOT_SECURITY_MIRROR,KEEP_CHROOT,CHROOT_BASE_TARBALL "$0" "$@"; fi

say() { echo "test-package-chroot: $*"; }
fail() { echo "test-package-chroot: FAILED: $*" >&2; exit 1; }
# The address this machine's apt fetches a suite from (run 'apt-get update' first).
aptMirror() {
  apt-get indextargets --format '$(RELEASE) $(REPO_URI)' 2>/dev/null | awk -v s="$1" '$1 == s { print $2; exit }'
}
mirror="${CHROOT_MIRROR:-$(aptMirror bookworm)}"
security_mirror="${CHROOT_SECURITY_MIRROR:-$(aptMirror bookworm-security)}"
[ -n "$mirror" ] || fail "this machine's apt names no mirror for bookworm: set CHROOT_MIRROR"
started=$(date +%s)

if [ $# -ge 1 ]; then
  deb=$(realpath "$1")
else
  rm -rf build/package
  (cd build && cpack -G DEB -B package >package.log 2>&1) || { cat build/package.log >&2; fail "cpack could not make the package"; }
  deb=$(ls "$PWD"/build/package/tolmire_*.deb)
fi
say "package $deb"

root=$(mktemp -d /tmp/tolmire-chroot.XXXXXX)
chmod 755 "$root"   # the new system's /, which its plain user must enter
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; fi
  for m in tmp/.X11-unix dev/pts dev proc sys; do
    mountpoint -q "$root/$m" && umount -l "$root/$m"
  done
  if [ "${KEEP_CHROOT:-0}" = 1 ]; then say "kept $root"
  else rm -rf --one-file-system "$root" || say "could not remove all of $root"; fi
}
trap cleanup EXIT

# This machine's downloaded packages, linked into the new system's cache.
cache="$root/var/cache/apt/archives"
mkdir -p "$cache/partial"
for f in /var/cache/apt/archives/*.deb; do
  [ -e "$f" ] && { ln "$f" "$cache/" 2>/dev/null || cp "$f" "$cache/"; }
done
if [ -n "${CHROOT_BASE_TARBALL:-}" ]; then
  say "unpacking $CHROOT_BASE_TARBALL"
  tar -C "$root" -xf "$CHROOT_BASE_TARBALL"
else
  say "debootstrap --variant=minbase bookworm ($(ls "$cache" | grep -c '\.deb$') packages of this machine's cache at hand)"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log" >&2; fail "debootstrap"; }
  rm -f "$root.debootstrap.log"
fi
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
EOF
if [ -n "$security_mirror" ]; then echo "deb $security_mirror bookworm-security main" >>"$root/etc/apt/sources.list"; fi
mount -t proc proc "$root/proc"
mount --bind /sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
cp "$deb" "$root/root/"
say "apt-get install --no-install-recommends ./$(basename "$deb")"
in_root apt-get update -qq >/dev/null 2>&1 || in_root apt-get update || fail "apt-get update"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "/root/$(basename "$deb")" \
  >"$root/root/install.log" 2>&1 || { tail -30 "$root/root/install.log" >&2; fail "installing the package"; }
say "installed: $(in_root dpkg-query -W -f='${binary:Package}\n' | wc -l) packages in all"

# A plain user runs the programs.
in_root useradd --create-home --uid 4711 ann
as_ann() { chroot --userspec=4711:4711 "$root" env -i PATH=/usr/bin:/bin HOME=/home/ann LANG=C.UTF-8 "$@"; }
as_ann sh -c 'cd && tolmire --help' >"$root/home/ann/help.txt" 2>&1 || { cat "$root/home/ann/help.txt" >&2; fail "tolmire --help"; }
grep -q -- '--still' "$root/home/ann/help.txt" || fail "tolmire --help printed no options"
as_ann tolmire-screensaver --help >/dev/null 2>&1 || fail "tolmire-screensaver --help"

as_ann sh -c 'cd && tolmire --still 20 still.png' >"$root/home/ann/still.log" 2>&1 ||
  { cat "$root/home/ann/still.log" >&2; fail "tolmire --still 20 still.png"; }
python3 - "$root/home/ann/still.png" <<'EOF' || fail "the still is not the show's picture"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
pos, idat, ihdr = 8, b"", None
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR": ihdr = struct.unpack(">IIBBBBB", body)
    if kind == b"IDAT": idat += body
    pos += 12 + length
width, height, depth, colour = ihdr[:4]
assert (width, height) == (800, 600), f"{width} x {height}"
raw = zlib.decompress(idat)
colours = len(set(raw[i:i + 3] for i in range(1, len(raw), 3 * 97)))
assert colours > 50, f"only {colours} colours"
print(f"test-package-chroot: still: {width} x {height}, {colours} colours in a sample")
EOF
cp "$root/home/ann/still.png" "${STILL_COPY:-/tmp/tolmire-chroot-still.png}"

# The live programs, on an Xvfb display of this machine (its socket is shared).
Xvfb -displayfd 3 -nolisten tcp -ac -screen 0 1024x768x24 3>"$root/root/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$root/root/display" ] && break; sleep 0.2; done
display=$(cat "$root/root/display")
[ -n "$display" ] || fail "Xvfb did not start"
runs_until_terminated() {   # seconds, program, options...
  local seconds=$1 log="$root/home/ann/$(basename "$2").log"
  shift
  chroot --userspec=4711:4711 "$root" env -i PATH=/usr/bin:/bin HOME=/home/ann DISPLAY=":$display" "$@" >"$log" 2>&1 &
  local pid=$!
  sleep "$seconds"
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "$* ended by itself"; }
  kill -TERM "$pid"
  local code=0
  wait "$pid" || code=$?
  [ "$code" -eq 0 ] || { cat "$log" >&2; fail "$* ended with code $code on SIGTERM"; }
  ! grep -qi 'error' "$log" || { cat "$log" >&2; fail "$* reported an error"; }
}
runs_until_terminated 8 tolmire --batch --windowed --no-music
runs_until_terminated 4 /usr/libexec/xscreensaver/tolmire-screensaver --root
say "the show and the hack ran on display :$display"
say "passed in $(( $(date +%s) - started )) s"
