#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the host need, when missing.
# Usage: scripts/ensure_deps.sh [extra-package...]
set -euo pipefail

packages=(cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev clang-format libcli11-dev libsndfile1-dev libsdl2-dev
          libsamplerate0-dev
          # The GStreamer plug-in and its tests: core, base and good only, with the base tools
          # (gst-discoverer-1.0, gst-play-1.0).
          libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
          gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-base-apps
          # The installed form's tests: the manual page through man, the file types through
          # shared-mime-info and GIO.
          man-db groff-base bsdextrautils shared-mime-info libglib2.0-bin
          "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
