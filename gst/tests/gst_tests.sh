#!/usr/bin/env bash
# The plug-in through the real GStreamer tools, headless. One case per run:
#   gst_tests.sh CASE KELMAR PLUGIN_DIR TOOLS_DIR SHARED_DIR SOURCE_DIR
# KELMAR is the host (for the lone renders to compare with), PLUGIN_DIR holds libgstkelmar.so
# and its engine, TOOLS_DIR wav_data and pipeline_check. The user's registry is never touched:
# GStreamer gets a registry file of this run's own, and plug-ins are scanned in-process.
set -euo pipefail
case_name=$1 kelmar=$2 plugin_dir=$3 tools=$4 shared=$5 source=$6
examples=$source/examples
golden=$shared/golden

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH=$plugin_dir GST_REGISTRY=$work/registry.bin GST_REGISTRY_FORK=no
export TMPDIR=$work/tmp  # where the decoders keep their song files: empty again at the end
mkdir -p "$TMPDIR"
# In the sanitizer build: full stacks for leaks, so that GLib's one deliberate leak at load
# time is told apart from any other.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$source/gst/tests/lsan_suppressions.txt"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

pcm_of() { "$tools/wav_data" "$1"; }

# A lone render of SONG into WAV, with kelmar's own options.
render() { local song=$1 wav=$2; shift 2; "$kelmar" render "$song" -o "$wav" --no-progress "$@"; }

# Compares the PCM of a pipeline's WAV with a lone render's: the whole of it, or the render's
# first 6 s (the render is cut there, the pipeline plays on to the song's end).
compare_wav() {
  local what=$1 got=$2 want=$3 whole=$4
  pcm_of "$want" >"$work/want.pcm"
  pcm_of "$got" >"$work/got.pcm"
  local want_bytes got_bytes
  want_bytes=$(stat -c %s "$work/want.pcm")
  got_bytes=$(stat -c %s "$work/got.pcm")
  if [ "$whole" = whole ] && [ "$want_bytes" != "$got_bytes" ]; then
    fail "$what: $got_bytes PCM bytes, the render has $want_bytes"
  elif [ "$want_bytes" -eq 0 ] || ! cmp -s -n "$want_bytes" "$work/want.pcm" "$work/got.pcm"; then
    fail "$what: the PCM differs from kelmar render"
  fi
}

launch_to_wav() {
  local kind=$1 song=$2 wav=$3 uri
  uri="file://$(realpath "$song")"
  case $kind in
    decodebin)
      gst-launch-1.0 -q filesrc location="$song" ! decodebin ! audioconvert ! wavenc ! \
        filesink location="$wav" ;;
    uridecodebin)
      gst-launch-1.0 -q uridecodebin uri="$uri" ! audioconvert ! wavenc ! filesink location="$wav" ;;
    playbin)
      gst-launch-1.0 -q playbin uri="$uri" video-sink=fakesink \
        audio-sink="audioconvert ! wavenc ! filesink location=$wav" ;;
    nameless)
      gst-launch-1.0 -q fdsrc fd=0 ! decodebin ! audioconvert ! wavenc ! \
        filesink location="$wav" <"$song" ;;
  esac
}

golden_songs() { ls "$golden"/*.tmc "$golden"/*.mpt; }
demo_songs() { ls "$examples"/*.tmc "$examples"/*.mpt; }

# Each golden song's first 6 s through one kind of pipeline.
check_golden() {
  local kind=$1 song name
  for song in $(golden_songs); do
    name=$(basename "$song")
    render "$song" "$work/render.wav" --max-seconds 6
    if ! launch_to_wav "$kind" "$song" "$work/gst.wav" >"$work/log" 2>&1; then
      fail "$kind $name: the pipeline failed: $(cat "$work/log")"
      continue
    fi
    compare_wav "$kind $name" "$work/gst.wav" "$work/render.wav" first6s
  done
}

# The title and the length of one line of song information in JSON (the golden songs' files,
# `kelmar info --json`): the title stands before the length in both.
json_title() { sed -n 's/.*"title": "\(.*\)", "length_ms".*/\1/p' | sed 's/\\"/"/g; s/\\\\/\\/g'; }
json_length() { sed -n 's/.*"length_ms": *\([0-9]*\).*/\1/p'; }

case $case_name in
  inspect)
    out=$(gst-inspect-1.0 kelmar)
    for want in kelmardec audio/x-tmc audio/x-mpt; do
      grep -q "$want" <<<"$out" || fail "gst-inspect-1.0 kelmar lists no $want"
    done
    out=$(gst-inspect-1.0 kelmardec)
    for want in 'audio/x-tmc' 'audio/x-mpt' 'S16LE' 'rate: 44100'; do
      grep -q "$want" <<<"$out" || fail "gst-inspect-1.0 kelmardec shows no $want"
    done ;;
  decodebin | uridecodebin | playbin)
    check_golden "$case_name" ;;
  demos)
    for song in $(demo_songs); do
      render "$song" "$work/render.wav"
      for kind in decodebin uridecodebin playbin; do
        launch_to_wav "$kind" "$song" "$work/gst.wav"
        compare_wav "$kind demo $(basename "$song")" "$work/gst.wav" "$work/render.wav" whole
      done
    done ;;
  nameless)
    # No name, so no extension: the header alone must tell the format.
    for song in "$golden/tmc_1001_full.tmc" "$golden/mpt_1001_full.mpt"; do
      render "$song" "$work/render.wav" --max-seconds 6
      launch_to_wav nameless "$song" "$work/gst.wav"
      compare_wav "nameless $(basename "$song")" "$work/gst.wav" "$work/render.wav" first6s
    done ;;
  discoverer)
    for song in $(golden_songs) $(demo_songs); do
      name=$(basename "$song")
      out=$(gst-discoverer-1.0 -v "$song")
      duration=$(sed -n 's/^ *Duration: \([0-9]*\):\([0-9]*\):\([0-9]*\)\.\([0-9]\{3\}\).*/\1 \2 \3 \4/p' \
                 <<<"$out" | head -n 1 | awk '{ print (($1 * 60 + $2) * 60 + $3) * 1000 + $4 }')
      title=$(sed -n 's/^ *title: \(.*\)$/\1/p' <<<"$out" | head -n 1)
      if [ -f "$song.info.json" ]; then
        info=$(cat "$song.info.json")
      else
        info=$("$kelmar" info --json "$song")
      fi
      want_ms=$(json_length <<<"$info")
      want_title=$(json_title <<<"$info")
      [ -n "$want_ms" ] && [ "$duration" = "$want_ms" ] ||
        fail "discoverer $name: duration ${duration:-none} ms, the song lasts ${want_ms:-?} ms"
      case $name in
        *.mpt) [ -z "$title" ] || fail "discoverer $name: an MPT song has no title, got '$title'" ;;
        *) [ "$title" = "$want_title" ] ||
             fail "discoverer $name: title '$title', the song is named '$want_title'" ;;
      esac
      grep -q 'audio codec: \(TMC\|MPT\)' <<<"$out" || fail "discoverer $name: no audio codec tag"
    done ;;
  seek)
    for song in "$examples/ember_lane.tmc" "$examples/tin_lantern.mpt"; do
      name=$(basename "$song")
      frame_bytes=4
      [[ $name == *.mpt ]] && frame_bytes=2
      render "$song" "$work/render.wav" --start 30
      pcm_of "$work/render.wav" | tail -c +$((11025 * frame_bytes + 1)) >"$work/want.pcm"
      # Once from the start, once after an earlier seek has played its first blocks.
      for targets in "30.25" "10 30.25"; do
        # shellcheck disable=SC2086  # the targets are separate arguments
        "$tools/pipeline_check" seek "$song" "$work/seek.pcm" $targets
        cmp -s "$work/want.pcm" "$work/seek.pcm" ||
          fail "seek $name to $targets s: differs from kelmar render --start 30 minus 0.25 s"
      done
    done ;;
  engine-fault)
    # An engine that cannot start, that ends at once, or that ends in the middle of the song:
    # each an error on the bus, with the player still running.
    for engine in "$work/no-such-engine" /bin/false "$source/gst/tests/dying_engine.sh"; do
      KELMAR_GST_ENGINE=$engine "$tools/pipeline_check" fails "$golden/tmc_1001_full.tmc" ||
        fail "engine $engine: no error on the bus"
    done ;;
  errors)
    # Which error each failure posts: a file that is not a song is refused as a wrong type;
    # an engine that cannot start or breaks off fails the element, whatever the file. Each
    # row: how the file reaches kelmardec (decodebin, or straight under CAPS, "none" for no
    # caps at all), the engine, the open code it answers (answering_engine.sh only), the
    # file, and the error's kind and message.
    head -c $((1024 * 1024 + 1)) /dev/zero >"$work/too_large.bin"
    dying=$source/gst/tests/dying_engine.sh
    answering=$source/gst/tests/answering_engine.sh
    while IFS='|' read -r route engine code file want; do
      if [ "$route" = decodebin ]; then
        set -- fails "$file"
      else
        set -- straight "$route" "$file"
      fi
      out=$(KELMAR_GST_ENGINE=$engine KELMAR_TEST_OPEN_CODE=$code "$tools/pipeline_check" "$@" \
            2>&1) || true
      grep -qF "$file: error ($want (" <<<"$out" ||
        fail "$route ${engine:-engine} $(basename "$file"): want ($want, got: $out"
    done <<EOF
decodebin|||$shared/hostile/bad_signature.tmc|wrong-type): This file is not a TMC song.
decodebin|||$shared/hostile/bad_signature.mpt|wrong-type): This file is not an MPT song.
decodebin|$answering|1|$golden/tmc_1001_full.tmc|wrong-type): This file is not a TMC song.
decodebin|$answering|2|$golden/mpt_1001_full.mpt|wrong-type): This file is not an MPT song.
decodebin|$answering|7|$golden/tmc_1001_full.tmc|failed): Cannot play this TMC song.
decodebin|/bin/false||$golden/tmc_1001_full.tmc|failed): Cannot play this TMC song.
decodebin|$work/no-such-engine||$golden/mpt_1001_full.mpt|failed): Cannot play this MPT song.
decodebin|$dying||$golden/tmc_1001_full.tmc|decode): The TMC engine failed.
none|||$golden/tmc_1001_full.tmc|failed): Cannot play this song.
none|||$work/too_large.bin|wrong-type): This file is too large for a song.
audio/x-mpt|||$work/too_large.bin|wrong-type): This file is too large for a MPT song.
EOF
    ;;
  parallel)
    # Two pipelines in one process at once, twice: two demo songs, then two golden songs.
    for pair in "$examples/ember_lane.tmc $examples/tin_lantern.mpt" \
                "$golden/tmc_1002_tones.tmc $golden/mpt_1005_full.mpt"; do
      read -r first second <<<"$pair"
      "$tools/pipeline_check" parallel "$first" "$work/1.pcm" "$second" "$work/2.pcm"
      for i in 1 2; do
        song=$first
        [ $i = 2 ] && song=$second
        render "$song" "$work/render.wav"
        pcm_of "$work/render.wav" >"$work/want.pcm"
        cmp -s "$work/want.pcm" "$work/$i.pcm" ||
          fail "parallel $(basename "$song"): differs from its lone render"
      done
    done ;;
  hostile)
    files=("$shared"/hostile/*.tmc "$shared"/hostile/*.tm8 "$shared"/hostile/*.mpt
           "$source"/tests/hostile/files/*)
    existing=()
    for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
    if ! "$tools/pipeline_check" hostile "${existing[@]}" >"$work/hostile.log" 2>&1; then
      fail "hostile files: $(cat "$work/hostile.log")"
    fi
    cat "$work/hostile.log"
    if grep -q -E 'ERROR: AddressSanitizer|runtime error:|LeakSanitizer' "$work/hostile.log"; then
      fail "hostile files: a sanitizer report"
    fi ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2 ;;
esac

leftovers=$(ls -A "$TMPDIR")
[ -z "$leftovers" ] || fail "song files left behind: $leftovers"
[ "$failures" -eq 0 ] || exit 1
echo "$case_name: all checks passed"
