#!/usr/bin/env bash
# Builds in_kelmar.dll and the Windows test host with MinGW-w64 for 32-bit Windows, checks the
# DLL's exports and imports, and runs the test host under Wine. The sound recorded under Wine
# must equal, byte for byte, what the Linux host `kelmar render --record` writes for the same
# song.
#
# The module draws on the C library's rand(), and the Windows C runtime's generator differs
# from glibc's (another formula, and its state is kept per thread). Even songs of pure tones
# depend on it: the silenced registers at the start of a song leave the channels in a random
# state. So the Linux render that the Wine recording is compared with is made with
# windows/msvcrt_rand.c preloaded, which gives `kelmar` the random sequence of Windows, and
# through the same module record (`render --record`: a plain render plays a song of kelmar's
# own, with a generator that is no C library's).
#
# Usage: scripts/windows_tests.sh [LINUX_BUILD_DIR]   (default: build, as test.sh makes it)
# Environment: KELMAR_SHARED_DIR (default ../shared beside the repository).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=${1:-build}
shared=${KELMAR_SHARED_DIR:-$root/../shared}
[ -d "$shared/golden" ] || { echo "Windows tests FAILED: no golden songs in $shared/golden" >&2; exit 1; }
golden=$(realpath "$shared/golden")
build=$root/build-windows
work=$build/wine-run
jobs=$(nproc)

seconds_since() {  # seconds since a time taken with date +%s%N, one decimal
  local ms=$((($(date +%s%N) - $1) / 1000000))
  printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100))
}

fail() {
  echo "Windows tests FAILED: $*" >&2
  exit 1
}

echo "== Windows plug-in (MinGW-w64 i686) under Wine"
# The toolchain and Wine. Wine's 32-bit loader comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Adding the i386 architecture for Wine's 32-bit loader" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo dpkg --add-architecture i386
fi
scripts/ensure_deps.sh g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 fonts-wine

echo "-- Windows build"
cmake --no-warn-unused-cli -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DKELMAR_TESTS=OFF -DKELMAR_BENCH=OFF -DKELMAR_LINUX_HOST=OFF \
  >/dev/null
cmake --build "$build" -j "$jobs" --target in_kelmar kelmar_test_host
dll=$build/bin/in_kelmar.dll
host_exe=$build/bin/kelmar_test_host.exe
[ -f "$dll" ] && [ -f "$host_exe" ] || fail "in_kelmar.dll or the test host was not built"

echo "-- Exports and imports of in_kelmar.dll"
objdump=i686-w64-mingw32-objdump
"$objdump" -f "$dll" | grep -q 'file format pei-i386' || fail "in_kelmar.dll is not a 32-bit Windows DLL"
dump=$("$objdump" -p "$dll")
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[ *[0-9]*\] //p')
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | sort -f)
echo "exports: $(echo $exports)"
echo "imports: $(echo $imports)"
[ "$exports" = "winampGetInModule2" ] || fail "in_kelmar.dll must export winampGetInModule2 alone, undecorated"
# Only DLLs that every Windows ships; the C and C++ runtimes are linked in.
allowed_imports=" KERNEL32.dll USER32.dll msvcrt.dll ADVAPI32.dll "
for dll_name in $imports; do
  grep -qi " $dll_name " <<<"$allowed_imports" || fail "in_kelmar.dll imports $dll_name, which Windows does not ship"
done

echo "-- Linux renders to compare with (kelmar render, with the Windows random sequence)"
if [ ! -f "$linux_build/build.ninja" ]; then
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$linux_build" -j "$jobs" --target kelmar
kelmar=$(realpath "$linux_build/bin/kelmar")
mkdir -p "$work/linux" "$work/wine"
cc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$work/msvcrt_rand.so" windows/msvcrt_rand.c
# Pure-tone songs, and one of each format that uses every feature, random commands included.
songs=(tmc_1002_tones.tmc tmc_1006_tones.tmc mpt_1002_tones.mpt mpt_1006_tones.mpt
       tmc_1001_full.tmc mpt_1001_full.mpt)
for song in "${songs[@]}"; do
  [ -f "$golden/$song" ] || fail "missing golden song $golden/$song"
  LD_PRELOAD=$work/msvcrt_rand.so "$kelmar" render --record "$golden/$song" \
    -o "$work/linux/$song.wav"
  LD_PRELOAD=$work/msvcrt_rand.so "$kelmar" render --record "$golden/$song" --start 2.5 \
    --max-seconds 3 -o "$work/linux/$song.seek2500.wav"
done

echo "-- Windows test host under Wine"
export WINEPREFIX=$build/wine-prefix WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko installers; the test host needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true' EXIT
if [ ! -f "$WINEPREFIX/.kelmar-ready" ]; then
  rm -rf "$WINEPREFIX"
  start=$(date +%s%N)
  wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; fail "wineboot"; }
  # Windows without a display: Wine's null graphics driver still makes real windows, message
  # boxes and message queues.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$work/wineboot.log" 2>&1 ||
    { cat "$work/wineboot.log" >&2; fail "setting Wine's graphics driver"; }
  wineserver -k 2>/dev/null || true
  wineserver -w
  touch "$WINEPREFIX/.kelmar-ready"
  echo "new Wine prefix in $(seconds_since "$start") s"
fi

winpath() { printf 'Z:%s' "${1//\//\\}"; }
run_host() {
  local log=$work/wine/last.log
  if ! timeout 180 wine "$host_exe" --dll "$(winpath "$dll")" --out "$(winpath "$work/wine")" \
      "$@" >"$log" 2>&1; then
    cat "$log"
    fail "the test host failed under Wine (kelmar_test_host $*)"
  fi
  cat "$log"
}

start=$(date +%s%N)
run_host --scenario checks "$(winpath "$golden/tmc_1002_tones.tmc")" \
  "$(winpath "$golden/mpt_1002_tones.mpt")"
for song in "${songs[@]}"; do
  run_host --scenario whole "$(winpath "$golden/$song")" --expect "$(winpath "$work/linux/$song.wav")"
  echo "ok   $song: the whole song under Wine equals the Linux render"
  run_host --scenario seek "$(winpath "$golden/$song")" \
    --expect "$(winpath "$work/linux/$song.seek2500.wav")"
  echo "ok   $song: three seconds after a seek to 2500 ms equal the Linux render"
done

echo "-- Release zip"
# Made from the DLL that passed: the DLL, the text on where to put it, and the licence.
(cd "$build" && cpack -G ZIP >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
release=in_kelmar-$version-win32
zip=$build/$release.zip
[ -f "$zip" ] || fail "cpack made no $zip"
listing=$(cmake -E tar tf "$zip" | grep -v '/$' | sort | paste -sd ' ')
[ "$listing" = "$release/LICENSE.txt $release/README.txt $release/in_kelmar.dll" ] ||
  fail "the release zip holds $listing"
rm -rf "$work/release" && mkdir -p "$work/release"
(cd "$work/release" && cmake -E tar xf "$zip")
cmp -s "$work/release/$release/in_kelmar.dll" "$dll" || fail "the zip's in_kelmar.dll is not the one tested"
for text in README.txt LICENSE.txt; do
  lines=$(wc -l <"$work/release/$release/$text")
  [ "$lines" -gt 0 ] && [ "$(grep -c $'\r$' "$work/release/$release/$text")" -eq "$lines" ] ||
    fail "the zip's $text has not Windows line ends throughout"
done
echo "ok   release zip $(basename "$zip"): $listing"
echo "Windows tests passed (Wine runs took $(seconds_since "$start") s)"
