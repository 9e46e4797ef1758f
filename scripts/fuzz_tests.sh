#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a bounded time, all
# six at once: the fast player targets (songs loaded from memory, played a short while), the
# deep ones (song files played to their end), the render loop, and the emulator's fast paths
# against its plain loop. Each starts from its committed seeds (fuzz/corpus/FORMAT) and the
# corpus that earlier runs in this build folder grew (build-fuzz/corpus/NAME); the player
# targets take their format's dictionary (fuzz/dict/).
# Fails on any finding: a crash, a sanitizer report, a broken contract, a timeout or running out
# of memory; the input that caused it is kept in build-fuzz/findings/.
# Usage: scripts/fuzz_tests.sh [seconds per target, default 60]
# KELMAR_FUZZ_WORKERS=N sets the worker processes per target (default: the cores shared out
# among the targets, at most 4 each); KELMAR_FUZZ_TARGETS="NAME..." runs only those targets;
# KELMAR_FUZZ_BUILD=DIR builds and keeps everything in DIR instead of build-fuzz/ (a long run in
# a folder of its own is not disturbed by later builds).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${KELMAR_FUZZ_BUILD:-build-fuzz}
read -r -a targets <<<"${KELMAR_FUZZ_TARGETS:-tmc_fast_fuzz mpt_fast_fuzz tmc_fuzz mpt_fuzz render_fuzz pokey_paths_fuzz}"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELMAR_FUZZ=ON -DKELMAR_TESTS=OFF -DKELMAR_BENCH=OFF -DKELMAR_LINUX_HOST=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# With cores to spare each target forks workers of its own; on a small machine the targets
# share what there is.
workers=${KELMAR_FUZZ_WORKERS:-$(($(nproc) / ${#targets[@]}))}
[ "$workers" -gt 4 ] && [ -z "${KELMAR_FUZZ_WORKERS:-}" ] && workers=4
fork=()
[ "$workers" -gt 1 ] && fork=(-fork="$workers")

# The seeds and the dictionary of a target: its format's, the fast and the deep target alike.
format_of() {
  local name=${1%_fuzz}
  echo "${name%_fast}"
}

mkdir -p "$build/findings" "$build/songs"
touch "$build/findings/.started"
pids=()
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  format=$(format_of "$target")
  dict=()
  [ -f "fuzz/dict/$format.dict" ] && dict=(-dict="fuzz/dict/$format.dict")
  mkdir -p "$build/corpus/$name"
  # The deep players' fuzzers write each input to a song file under TMPDIR.
  TMPDIR="$build/songs" "$build/fuzz/$target" "${fork[@]}" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" "$build/corpus/$name" "fuzz/corpus/$format" \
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
  executions=${executions:-0}
  findings=$(find "$build/findings" -name "$name-*" -newer "$build/findings/.started" | wc -l)
  corpus=$(find "$build/corpus/$name" -type f | wc -l)
  echo "fuzz $name: $executions executions in $seconds s ($((executions / seconds)) per second," \
    "$workers worker(s)), corpus $corpus inputs, exit status $status, $findings new findings"
  if [ "$status" -ne 0 ]; then
    failed=1
    grep -E 'ERROR|SUMMARY|contract|broke|Test unit written' "$log" | head -20 || true
    echo "fuzz $name failed: see $log"
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "Fuzzing found nothing."
