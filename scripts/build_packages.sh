#!/usr/bin/env bash
# Builds the Debian packages from the tree (debian/, with dpkg-buildpackage) and checks them
# with lintian.
#
# dpkg-buildpackage builds inside the source folder and writes its results beside it, so it
# runs on a copy of the tree's files (tracked and new ones, as git lists them) in the output
# folder, and the checkout stays as it is.
#
# Usage: scripts/build_packages.sh [OUT_DIR]   (default: build/packages)
# Prints lintian's findings; the exit status is non-zero when the build fails or lintian
# reports an error or a warning.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/packages}")
scripts/ensure_deps.sh dpkg-dev debhelper lintian

version=$(sed -n 's/^project(in_kelmar VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
package_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$version" != "$package_version" ]; then
  echo "build_packages: the project is $version, debian/changelog $package_version" >&2
  exit 1
fi

echo "== Debian packages of kelmar $version"
rm -rf "$out"
src=$out/kelmar-$version
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar -c --null -T - | tar -x -C "$src"

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1) ||
  { grep -E -A3 'error|warning' "$out/build.log" | tail -n 40 >&2
    echo "build_packages: dpkg-buildpackage failed (the whole log: $out/build.log)" >&2; exit 1; }
rm -rf "$src"
ls "$out"/*.deb
# The plug-in's GStreamer fields come from a scan that loads it; a plug-in that cannot load
# there leaves them out with no more than a warning in the log.
elements=$(dpkg-deb -f "$out"/gstreamer1.0-kelmar_*.deb Gstreamer-Elements)
if [ "$elements" != kelmardec ]; then
  echo "build_packages: gstreamer1.0-kelmar names the elements '$elements', not kelmardec" >&2
  exit 1
fi

echo "-- lintian"
changes=$(ls "$out"/*.changes)
# Every finding down to the informational, pedantic and experimental ones is shown; errors and warnings
# fail the build. Those kept are explained in debian/*.lintian-overrides.
status=0
lintian --display-info --display-experimental --pedantic --show-overrides --fail-on error,warning "$changes" >"$out/lintian.log" ||
  status=$?
cat "$out/lintian.log"
shown=$(grep -c '^[EWIPX]:' "$out/lintian.log" || true)
overridden=$(grep -c '^O:' "$out/lintian.log" || true)
echo "lintian: $shown findings, $overridden overridden (explained in debian/*.lintian-overrides)"
exit "$status"
