#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then again under ASan and UBSan.
# As root on Debian it also builds, installs and removes the Debian packages.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure_deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== Release build and tests"
run_suite build -DCMAKE_BUILD_TYPE=Release
scripts/windows_tests.sh build
scripts/web_tests.sh build
scripts/package_tests.sh build/packages
echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMAR_SANITIZE=ON -DKELMAR_BENCH=OFF
echo "== ThreadSanitizer: the module's stress test and songs in threads"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMAR_TSAN=ON -DKELMAR_BENCH=OFF \
  -DKELMAR_LINUX_HOST=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target stress_tests library_tests record_draws_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" \
  -R '^(ModuleStress|LibraryThreads|RecordDraws)\.')
echo "== Fuzzing"
scripts/fuzz_tests.sh
echo "All tests passed."
