#!/usr/bin/env bash
# The library as a program outside the project uses it: installed with cmake --install into a
# folder of its own, the example program built with nothing but pkg-config's flags, then run on
# a golden song, whose first six seconds must equal the golden sound, and linked statically too.
# Usage: installed_library_test.sh BUILD_DIR SOURCE_DIR GOLDEN_DIR
set -euo pipefail
build=$1 source=$2 golden=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for component in kelmar_library kelmar_library_dev; do
  cmake --install "$build" --prefix "$work/prefix" --component $component >/dev/null
done
pc_dir=$(dirname "$(find "$work/prefix" -name kelmar.pc | head -n1)")
export PKG_CONFIG_PATH=$pc_dir
# The README shows the example whole: the program built here is the README's.
awk '/^```c$/ {take = 1; next} /^```$/ {take = 0} take' "$source/README.md" >"$work/render_raw.c"
cmp "$work/render_raw.c" "$source/examples/library/render_raw.c" ||
  { echo "the README's example differs from examples/library/render_raw.c" >&2; exit 1; }
cc -std=c99 -Wall -Wextra -Werror "$work/render_raw.c" \
  $(pkg-config --cflags --libs kelmar) -o "$work/render_raw"
libdir=$(pkg-config --variable=libdir kelmar)
LD_LIBRARY_PATH=$libdir "$work/render_raw" "$golden/tmc_1001_full.tmc" >"$work/song.raw" 2>"$work/info.txt"
grep -q '^.*tmc_1001_full.tmc: tmc, 2 channel(s), 9960 ms, "QXWSEBE1KGWK6K18P3R.TSR7IN-QBN"$' "$work/info.txt"
# The golden WAV's data chunk follows its 44-byte or extensible header: compare the PCM bytes.
wav_pcm() { python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = 12
while at + 8 <= len(data):
    kind, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
    if kind == b'data':
        sys.stdout.buffer.write(data[at + 8:at + 8 + size])
        break
    at += 8 + size + (size & 1)
PY
}
wav_pcm "$golden/tmc_1001_full.tmc.wav" >"$work/golden.raw"
head -c "$(stat -c %s "$work/golden.raw")" "$work/song.raw" | cmp - "$work/golden.raw"
# The static library links the same program with no shared libkelmar at run time.
cc -std=c99 "$source/examples/library/render_raw.c" -I"$(pkg-config --variable=includedir kelmar)" \
  "$libdir/libkelmar.a" -lstdc++ -lm -o "$work/render_static"
"$work/render_static" "$golden/mpt_1001_full.mpt" >"$work/static_song.raw" 2>/dev/null
wav_pcm "$golden/mpt_1001_full.mpt.wav" >"$work/static_golden.raw"
head -c "$(stat -c %s "$work/static_golden.raw")" "$work/static_song.raw" | cmp - "$work/static_golden.raw"
# Only kelmar_ symbols leave the shared library.
if nm -D --defined-only "$libdir/libkelmar.so.0" | awk '{print $3}' | grep -v '^kelmar_' | grep -q .; then
  echo "libkelmar.so.0 exports symbols other than kelmar_*:" >&2
  nm -D --defined-only "$libdir/libkelmar.so.0" | awk '{print $3}' | grep -v '^kelmar_' >&2
  exit 1
fi
echo "installed library: ok"
