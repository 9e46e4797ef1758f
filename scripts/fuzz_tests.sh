#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a bounded time, all
# three at once, each from its committed seeds (fuzz/corpus/NAME) and the corpus that earlier
# runs in this build folder grew (build-fuzz/corpus/NAME). Fails on any finding: a crash, a
# sanitizer report, a broken contract, a timeout or running out of memory; the input that
# caused it is kept in build-fuzz/findings/.
# Usage: scripts/fuzz_tests.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
targets=(tmc_fuzz mpt_fuzz render_fuzz)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELMAR_FUZZ=ON -DKELMAR_TESTS=OFF -DKELMAR_BENCH=OFF -DKELMAR_LINUX_HOST=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# With cores to spare each target forks workers of its own; on a small machine the three
# targets share what there is.
workers=$(($(nproc) / ${#targets[@]}))
[ "$workers" -gt 4 ] && workers=4
fork=()
[ "$workers" -gt 1 ] && fork=(-fork="$workers")

mkdir -p "$build/findings" "$build/songs"
touch "$build/findings/.started"
pids=()
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  mkdir -p "$build/corpus/$name"
  # The players' fuzzers write each input to a song file under TMPDIR.
  TMPDIR="$build/songs" "$build/fuzz/$target" "${fork[@]}" -max_total_time="$seconds" \
    -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" "$build/corpus/$name" "fuzz/corpus/$name" \
    >"$build/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  name=${targets[$i]%_fuzz}
  status=0
  wait "${pids[$i]}" || status=$?
  log="$build/$name.log"
  executions=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1 || true)
  [ -n "$executions" ] || executions=$(grep -oE '^#[0-9]+:' "$log" | tr -d '#:' | tail -1 || true)
  findings=$(find "$build/findings" -name "$name-*" -newer "$build/findings/.started" | wc -l)
  echo "fuzz $name: ${executions:-0} executions in ${seconds} s, exit status $status, $findings new findings"
  if [ "$status" -ne 0 ]; then
    failed=1
    grep -E 'ERROR|SUMMARY|contract|broke|Test unit written' "$log" | head -20 || true
    echo "fuzz $name failed: see $log"
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "Fuzzing found nothing."
