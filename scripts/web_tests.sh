#!/usr/bin/env bash
# The browser build's tests:
# - the channel view's reading of the registers; the page's play order, titles, cuts and
#   addresses (web/tests/page_logic_test.mjs);
# - the file types the page offers, as the engine's table of formats gives them
#   (web/tests/file_types_test.mjs);
# - the malformed files refused in words or played safely by the WebAssembly engine;
# - many songs at once in the module's one instance, each equal to its golden output
#   (web/tests/songs_in_one_instance_test.mjs);
# - the audio worklet, in Node, playing every golden, malformed and demo song (and an endless
#   one) to its end or its length, as kelmar render cuts it (web/tests/worklet_test.mjs);
# - in Node, with the same .wasm: every golden song from its start and after the 2500 ms
#   seek, and the demo songs whole, equal plain `kelmar render`, byte for byte;
# - the voices in Node: every golden and demo song's mix and each voice alone, with all voices
#   heard and with some muted, equal the C library's stems (web/tests/voices_render_test.mjs),
#   the worklet hearing the voices asked for; the page's zip writer against unzip;
# - the local web server's answers (web/tests/serve_test.mjs);
# - the page in headless Chromium, driven by puppeteer-core from web/package-lock.json: the
#   playback against the Node render (web/tests/browser_test.mjs), the page's defects as a
#   person meets them (page_defects_test.mjs), what a listener expects of it
#   (listener_test.mjs) and the voices' mute, solo, oscilloscopes, WAV and stems
#   (voices_test.mjs). They write screenshots to build-web/browser/.
# Usage: scripts/web_tests.sh [LINUX_BUILD_DIR [--cpu]]   (default: build, as test.sh makes it)
# Environment: KELMAR_SHARED_DIR (default ../shared beside the repository), CHROMIUM;
# KELMAR_UPDATE_SCREENSHOTS=1 copies the screenshots the README shows into web/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=${1:-build}
[ $# -gt 0 ] && shift  # the rest goes to the browser test (--cpu: its CPU figure)
shared=${KELMAR_SHARED_DIR:-$root/../shared}
[ -d "$shared/golden" ] || { echo "web tests FAILED: no golden songs in $shared/golden" >&2; exit 1; }
web_build=$root/build-web
site=$web_build/site
work=$web_build/test-run

echo "== Browser build (WebAssembly) and its tests"
scripts/web_build.sh "$web_build"
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if [ ! -f "$linux_build/build.ninja" ]; then
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$linux_build" -j "$(nproc)" --target kelmar >/dev/null
kelmar=$(realpath -e "$linux_build/bin/kelmar")
mkdir -p "$work"
# The browser driver, before any test: the worklet's Node test shares the browser tests' kit.
if ! command -v npm >/dev/null; then scripts/ensure_deps.sh npm; fi
if ! command -v chromium >/dev/null && [ -z "${CHROMIUM:-}" ]; then scripts/ensure_deps.sh chromium; fi
# Info-ZIP's unzip reads the page's zip archives in the tests.
if ! command -v unzip >/dev/null; then scripts/ensure_deps.sh unzip; fi
# The driver, exactly as locked; installed again only when the lock file changed.
if ! cmp -s web/package-lock.json web/node_modules/.kelmar-installed-lock 2>/dev/null; then
  (cd web && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error &&
    cp package-lock.json node_modules/.kelmar-installed-lock)
fi

echo "-- The channel view's register reading, and the page's logic"
node web/tests/pokey_notes_test.mjs "$site"
node web/tests/page_logic_test.mjs "$site"

echo "-- The file types the page offers, from the engine's table of formats"
node web/tests/file_types_test.mjs "$site"

echo "-- Malformed files in the WebAssembly engine"
node web/tests/hostile_test.mjs "$site" "$shared/hostile"
node web/tests/hostile_test.mjs "$site" tests/hostile/files

echo "-- Many songs at once in one instance of the WebAssembly engine"
node web/tests/songs_in_one_instance_test.mjs "$site" "$shared/golden" "$shared/hostile" \
  tests/hostile/files

echo "-- The audio worklet in Node: every song to its end or its length"
node web/tests/worklet_test.mjs "$site" "$shared/golden" "$shared/hostile" tests/hostile/files examples

echo "-- WebAssembly renders in Node against kelmar render"
shopt -s nullglob
demos=(examples/*.tmc examples/*.tm8 examples/*.mpt)
node web/tools/compare_renders.mjs "$site" "$kelmar" "$work/renders" "$shared/golden" "${demos[@]}"

echo "-- The voices in Node against kelmar render --stems, and the zip writer"
node web/tests/voices_render_test.mjs "$site" "$kelmar" "$work/voices" "$shared/golden" \
  "${demos[@]}"
node web/tests/zip_store_test.mjs "$site" "$work/zip"

echo "-- The page in headless Chromium"
mkdir -p "$web_build/browser"
node web/tests/serve_test.mjs
node web/tests/browser_test.mjs "$site" "$shared/golden" "$shared/hostile" examples \
  "$web_build/browser" "$@"
node web/tests/page_defects_test.mjs "$site" "$shared/golden" "$shared/hostile" examples \
  "$web_build/browser" --kelmar "$kelmar"
node web/tests/listener_test.mjs "$site" "$shared/golden" examples "$web_build/browser"
node web/tests/voices_test.mjs "$site" "$shared/golden" examples "$web_build/browser" \
  --stems-reference "$kelmar"
if [ "${KELMAR_UPDATE_SCREENSHOTS:-}" = 1 ]; then
  mkdir -p web/screenshots
  cp "$web_build"/browser/kelmar-web-*x*-{dark,light}.png web/screenshots/
  echo "screenshots copied to web/screenshots/"
fi
echo "Web tests passed"
