#!/usr/bin/env bash
# Instructions per output frame of whole-song renders, counted by callgrind: a figure that does
# not depend on the machine's load. Each song is rendered once by song_bench (the players and
# the emulator in-process, from a fresh process) under callgrind; the count covers the whole
# process, start-up and song loading included.
# Usage: scripts/callgrind_frames.sh [--old OLD_BUILD] [BUILD] [SONG...]
#   BUILD defaults to build/; with --old, the same songs on the other build and old / new.
#   Without songs: the demo songs, the golden songs and the two busy benchmark songs.
set -euo pipefail
cd "$(dirname "$0")/.."
old=""
if [[ "${1:-}" == "--old" ]]; then
  old=$2
  shift 2
fi
build=build
if [[ $# -gt 0 && -d "$1" ]]; then
  build=$1
  shift
fi
command -v valgrind >/dev/null || { echo "callgrind_frames: valgrind is not installed" >&2; exit 1; }
songs=("$@")
if [[ ${#songs[@]} -eq 0 ]]; then
  songs=(examples/*.tmc examples/*.mpt ../shared/golden/*.tmc ../shared/golden/*.tm8
         ../shared/golden/*.mpt "$build"/bench/songs/*.tmc)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "FRAMES INSTRUCTIONS" of one song on one build.
count() {
  local bench=$1/bench/song_bench song=$2 out
  out=$work/$(basename "$1")_$(basename "$song")_$$_$RANDOM
  valgrind --tool=callgrind --callgrind-out-file="$out.cg" "$bench" --runs 1 "$song" \
    >"$out.txt" 2>/dev/null || true  # a song it cannot load is told below
  local seconds instructions
  seconds=$(awk -v s="$(basename "$song")" '$1 == s { print $2 }' "$out.txt")
  instructions=$(awk '/^summary:/ { print $2 }' "$out.cg")
  if [[ -z "$seconds" || -z "$instructions" ]]; then
    echo "callgrind_frames.sh: $bench gave no figures for $song (it cannot load the song?)" >&2
    return
  fi
  awk -v s="$seconds" -v i="$instructions" 'BEGIN { printf "%.0f %.0f\n", s * 44100, i }'
}

if [[ -n "$old" ]]; then
  printf '%-28s %10s %14s %14s %8s\n' song frames "old Ir/frame" "new Ir/frame" old/new
else
  printf '%-28s %10s %14s\n' song frames "Ir/frame"
fi
for song in "${songs[@]}"; do
  # count runs in a process substitution, so a song without figures is told by empty reads.
  read -r frames new_ir < <(count "$build" "$song") || exit 1
  if [[ -n "$old" ]]; then
    read -r _ old_ir < <(count "$old" "$song") || exit 1
    awk -v n="$(basename "$song")" -v f="$frames" -v o="$old_ir" -v i="$new_ir" \
      'BEGIN { printf "%-28s %10.0f %14.1f %14.1f %8.2f\n", n, f, o / f, i / f, o / i }'
  else
    awk -v n="$(basename "$song")" -v f="$frames" -v i="$new_ir" \
      'BEGIN { printf "%-28s %10.0f %14.1f\n", n, f, i / f }'
  fi
done
