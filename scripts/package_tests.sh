#!/usr/bin/env bash
# Builds the Debian packages (scripts/build_packages.sh, lintian included), installs them on
# this machine with dpkg -i (their dependencies with apt-get), checks the installed software
# with nothing pointing into the build, then removes and purges them and checks that no file
# of theirs is left.
#
# It installs into the system, so it runs as root only, on Debian; elsewhere it says why it is
# skipped. Packages of these names that were installed before are replaced and removed too.
#
# Usage: scripts/package_tests.sh [OUT_DIR]   (default: build/packages)
# Environment: KELMAR_SHARED_DIR (default ../shared beside the repository).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-build/packages}")
shared=${KELMAR_SHARED_DIR:-$root/../shared}
packages=(libkelmar0 libkelmar-dev kelmar gstreamer1.0-kelmar)

echo "== Debian packages, installed and removed"
if [ "$(id -u)" -ne 0 ]; then
  echo "Package tests skipped: they install packages into the system, which needs root"
  exit 0
fi
if ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
  echo "Package tests skipped: this is no Debian system (no dpkg and apt-get)"
  exit 0
fi
[ -d "$shared/golden" ] || { echo "Package tests FAILED: no golden songs in $shared/golden" >&2; exit 1; }
golden=$(realpath "$shared/golden")
# What the checks use: a C compiler, pkg-config and CMake for programs on the library, the
# GStreamer tools, man, the desktop's file types (GIO and xdg-mime).
scripts/ensure_deps.sh gcc pkg-config cmake gstreamer1.0-tools gstreamer1.0-plugins-base \
  gstreamer1.0-plugins-good gstreamer1.0-plugins-base-apps man-db shared-mime-info libglib2.0-bin \
  xdg-utils

scripts/build_packages.sh "$out"

work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
purge_ours() {
  local present=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" >/dev/null 2>&1 && present+=("$p")
  done
  [ ${#present[@]} -eq 0 ] || dpkg --purge "${present[@]}" >/dev/null
}
# Whatever happens, the machine is left without the packages.
trap 'purge_ours; rm -rf "$work"' EXIT

for p in "${packages[@]}"; do
  installed "$p" && echo "note: $p was installed already; it is replaced, and removed at the end"
done

echo "-- dpkg -i"
debs=()
for p in "${packages[@]}"; do debs+=("$(ls "$out/${p}_"*.deb)"); done
if ! dpkg -i "${debs[@]}" >"$work/dpkg.log" 2>&1; then
  echo "dpkg -i left dependencies open; apt-get installs them"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -f -y -qq --no-install-recommends >>"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; echo "Package tests FAILED: the packages do not install" >&2; exit 1; }
fi
for p in "${packages[@]}"; do
  installed "$p" || { cat "$work/dpkg.log" >&2; echo "Package tests FAILED: $p is not installed" >&2; exit 1; }
done
# The packages' own files (not the folders they share with others), for the removal checks.
for p in "${packages[@]}"; do dpkg-query -L "$p"; done | while read -r path; do
  [ -d "$path" ] && [ ! -L "$path" ] || echo "$path"
done | sort -u >"$work/files"
echo "installed: ${packages[*]} ($(wc -l <"$work/files") files)"

# The checks run with a clean environment: the system's PATH, a home of their own (so a fresh
# GStreamer registry, and the user's untouched), and no variable of the build.
mkdir -p "$work/home" "$work/songs"
clean() {
  env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/home" \
    LANG=C.UTF-8 TMPDIR="$work" "$@"
}
ok() { echo "ok   $*"; }

# The PCM of a WAV file: the bytes of its data chunk, wherever the chunks before it end.
wav_pcm() {
  local file=$1 offset=12 id size total
  total=$(stat -c %s "$file")
  while [ $((offset + 8)) -le "$total" ]; do
    id=$(dd if="$file" bs=1 skip="$offset" count=4 2>/dev/null)
    size=$(od -An -tu4 -j $((offset + 4)) -N4 "$file" | tr -d ' ')
    if [ "$id" = data ]; then
      tail -c +$((offset + 9)) "$file" | head -c "$size"
      return
    fi
    offset=$((offset + 8 + size + size % 2))
  done
}

# True when both WAV files hold the same PCM, and some.
same_pcm() {
  wav_pcm "$1" >"$work/a.pcm"
  wav_pcm "$2" >"$work/b.pcm"
  [ -s "$work/a.pcm" ] && cmp -s "$work/a.pcm" "$work/b.pcm"
}

echo "-- kelmar"
path=$(clean sh -c 'command -v kelmar') || true
[ "$path" = /usr/bin/kelmar ] && ok "kelmar runs from PATH ($path)" || fail "kelmar is not on PATH (${path:-nothing})"
demo_tmc=$root/examples/ember_lane.tmc
demo_mpt=$root/examples/tin_lantern.mpt
info=$(clean kelmar info --json "$demo_tmc") || fail "kelmar info failed"
want_ms=$(sed -n 's/.*"length_ms": *\([0-9]*\).*/\1/p' <<<"$info")
want_title=$(sed -n 's/.*"title": "\(.*\)", "length_ms".*/\1/p' <<<"$info")
[ -n "$want_ms" ] && [ -n "$want_title" ] && ok "kelmar info: $(basename "$demo_tmc") lasts $want_ms ms, title '$want_title'"
# The installed build sounds as the golden outputs: each song's first 6 s, on libkelmar and
# through the plug-in's record (one process each, so that the record's noise starts from the
# C library's fresh random sequence).
golden_count=0
for song in "$golden"/*.tmc "$golden"/*.tm8 "$golden"/*.mpt; do
  name=$(basename "$song")
  for how in "" --record; do
    # shellcheck disable=SC2086  # no option, or one
    clean kelmar render $how "$song" -o "$work/$name.wav" --max-seconds 6 --no-progress ||
      { fail "kelmar render $how $name failed"; continue; }
    same_pcm "$work/$name.wav" "$golden/$name.wav" ||
      fail "the installed kelmar render $how renders $name otherwise than its golden output"
  done
  golden_count=$((golden_count + 1))
done
ok "kelmar render and render --record: $golden_count golden songs equal their golden outputs"
page=$(clean man -w kelmar 2>&1) && ok "man -w kelmar: $page" || fail "man -w kelmar finds no page: $page"
completion=$(clean bash -c '. /usr/share/bash-completion/completions/kelmar && complete -p kelmar') &&
  ok "bash completion: $completion" || fail "the bash completion does not load"

echo "-- libkelmar"
# The library's example program, built against the installed header and library with
# pkg-config alone, and again through the installed CMake package.
example=$root/examples/library/render_raw.c
clean kelmar render "$demo_tmc" -o "$work/render.wav" --no-progress
wav_pcm "$work/render.wav" >"$work/render.pcm"
if clean sh -c 'cc "$0" $(pkg-config --cflags --libs kelmar) -o "$1"' "$example" "$work/render_raw" \
    >"$work/cc.log" 2>&1; then
  ok "cc render_raw.c \$(pkg-config --cflags --libs kelmar) builds against the package"
  clean "$work/render_raw" "$demo_tmc" >"$work/raw.pcm" 2>/dev/null || fail "render_raw failed"
  if [ -s "$work/raw.pcm" ] && cmp -s "$work/raw.pcm" "$work/render.pcm"; then
    ok "render_raw renders $(basename "$demo_tmc") equal to kelmar render ($(stat -c %s "$work/raw.pcm") bytes)"
  else
    fail "render_raw renders $(basename "$demo_tmc") otherwise than kelmar render"
  fi
  linked=$(clean ldd "$work/render_raw" | sed -n 's/^\s*libkelmar.so.0 => \([^ ]*\).*/\1/p')
  # (/lib is /usr/lib on a merged /usr.)
  packaged=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libkelmar.so.0
  [ -n "$linked" ] && [ "$(readlink -f "$linked")" = "$(readlink -f "$packaged")" ] ||
    fail "render_raw loads libkelmar.so.0 from ${linked:-nowhere}, not from the package"
else
  fail "the example does not build with pkg-config: $(cat "$work/cc.log")"
fi
mkdir -p "$work/cmake-example"
cp "$example" "$work/cmake-example/"
cat >"$work/cmake-example/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(render_raw C)
find_package(kelmar 0 REQUIRED)
add_executable(render_raw render_raw.c)
target_link_libraries(render_raw PRIVATE kelmar::kelmar)
EOF
if clean cmake -S "$work/cmake-example" -B "$work/cmake-example/build" >"$work/cmake.log" 2>&1 &&
   clean cmake --build "$work/cmake-example/build" >>"$work/cmake.log" 2>&1; then
  clean "$work/cmake-example/build/render_raw" "$demo_tmc" >"$work/raw.pcm" 2>/dev/null || true
  if cmp -s "$work/raw.pcm" "$work/render.pcm"; then
    ok "find_package(kelmar) builds it too, with the same sound"
  else
    fail "render_raw built through find_package(kelmar) renders otherwise"
  fi
else
  fail "the example does not build through find_package(kelmar): $(tail -n 20 "$work/cmake.log")"
fi

echo "-- GStreamer"
if clean gst-inspect-1.0 kelmardec >"$work/inspect.txt" 2>&1 && grep -q 'audio/x-tmc' "$work/inspect.txt"; then
  ok "gst-inspect-1.0 kelmardec finds the element"
else
  fail "gst-inspect-1.0 kelmardec: $(head -n 5 "$work/inspect.txt")"
fi
discovered=$(clean gst-discoverer-1.0 -v "$demo_tmc" 2>&1) || true
duration=$(sed -n 's/^ *Duration: \([0-9]*\):\([0-9]*\):\([0-9]*\)\.\([0-9]\{3\}\).*/\1 \2 \3 \4/p' \
           <<<"$discovered" | head -n 1 | awk '{ print (($1 * 60 + $2) * 60 + $3) * 1000 + $4 }')
title=$(sed -n 's/^ *title: \(.*\)$/\1/p' <<<"$discovered" | head -n 1)
if [ "$duration" = "$want_ms" ] && [ "$title" = "$want_title" ]; then
  ok "gst-discoverer-1.0: $duration ms, title '$title'"
else
  fail "gst-discoverer-1.0 gives ${duration:-no} ms and title '$title', kelmar info $want_ms ms, '$want_title'"
fi
for song in "$demo_tmc" "$demo_mpt"; do
  name=$(basename "$song")
  clean gst-launch-1.0 -q playbin uri="file://$song" video-sink=fakesink \
    audio-sink="audioconvert ! wavenc ! filesink location=$work/playbin.wav" >"$work/launch.log" 2>&1 ||
    { fail "gst-launch-1.0 playbin $name: $(cat "$work/launch.log")"; continue; }
  clean kelmar render "$song" -o "$work/render.wav" --no-progress
  if same_pcm "$work/playbin.wav" "$work/render.wav"; then
    ok "gst-launch-1.0 playbin renders $name equal to kelmar render ($(stat -c %s "$work/render.wav") bytes)"
  else
    fail "gst-launch-1.0 playbin renders $name otherwise than kelmar render"
  fi
done

echo "-- The desktop's file types"
cp "$demo_tmc" "$work/songs/ember_lane"
cp "$demo_mpt" "$work/songs/tin_lantern"
for pair in "ember_lane audio/x-tmc" "tin_lantern audio/x-mpt"; do
  read -r file want <<<"$pair"
  got=$(clean gio info -a standard::content-type "$work/songs/$file" | sed -n 's/^ *standard::content-type: //p')
  [ "$got" = "$want" ] && ok "gio info names $want for a song without its extension" ||
    fail "gio info names ${got:-nothing} for $file, not $want"
  got=$(clean env XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/songs/$file")
  [ "$got" = "$want" ] && ok "xdg-mime query filetype names $want" ||
    fail "xdg-mime query filetype names ${got:-nothing} for $file, not $want"
done

echo "-- dpkg -r and --purge"
dpkg -r "${packages[@]}" >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "dpkg -r failed"; }
left=$(while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then echo "$path"; fi
done <"$work/files")
[ -z "$left" ] && ok "dpkg -r leaves none of the packages' files" || fail "dpkg -r leaves: $left"
dpkg --purge "${packages[@]}" >>"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "dpkg --purge failed"; }
for p in "${packages[@]}"; do
  ! dpkg-query -W -f='${Status}' "$p" >/dev/null 2>&1 || fail "$p is still known to dpkg after --purge"
done
# What the packages' files made elsewhere: the folder of kelmar's libraries, the types in the
# system's MIME database (the trigger of shared-mime-info builds it again without them), and
# GStreamer's knowledge of the element.
libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/kelmar
left=$(ls -d "$libdir" /usr/share/mime/audio/x-tmc.xml /usr/share/mime/audio/x-mpt.xml 2>/dev/null || true)
if grep -qs 'audio/x-tmc\|audio/x-mpt' /usr/share/mime/types; then left+=" our types in /usr/share/mime/types"; fi
[ -z "$left" ] && ok "dpkg --purge leaves no file of ours" || fail "dpkg --purge leaves: $left"
rm -rf "$work/home"
mkdir -p "$work/home"
if clean gst-inspect-1.0 kelmardec >/dev/null 2>&1; then fail "gst-inspect-1.0 still finds kelmardec"; fi
if clean sh -c 'command -v kelmar' >/dev/null; then fail "kelmar is still on PATH"; fi
if clean man -w kelmar >/dev/null 2>&1; then fail "man -w kelmar still finds a page"; fi
if clean pkg-config --exists kelmar; then fail "pkg-config still finds kelmar"; fi

if [ "$failures" -ne 0 ]; then
  echo "Package tests FAILED: $failures checks" >&2
  exit 1
fi
echo "Package tests passed"
