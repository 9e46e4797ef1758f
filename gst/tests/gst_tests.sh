#!/usr/bin/env bash
# The plug-in through the real GStreamer tools, headless. One case per run:
#   gst_tests.sh CASE KELMAR PLUGIN_DIR TOOLS_DIR SHARED_DIR SOURCE_DIR
# KELMAR is the host (for the lone renders to compare with), PLUGIN_DIR holds libgstkelmar.so,
# TOOLS_DIR wav_data and pipeline_check. The user's registry is never touched: GStreamer gets
# a registry file of this run's own, and plug-ins are scanned in-process.
set -euo pipefail
case_name=$1 kelmar=$2 plugin_dir=$3 tools=$4 shared=$5 source=$6
examples=$source/examples
golden=$shared/golden

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH=$plugin_dir GST_REGISTRY=$work/registry.bin GST_REGISTRY_FORK=no
export TMPDIR=$work/tmp  # the decoders keep their songs in memory: nothing may appear here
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

frame_bytes_of() { case $1 in *.mpt) echo 2 ;; *) echo 4 ;; esac; }
length_ms_of() { "$kelmar" info --json "$1" | json_length; }
# The first frame at or after MS milliseconds: the one a seek there plays first.
frame_at_ms() { echo $((($1 * 441 + 9) / 10)); }
# The frames of a length of MS milliseconds, where a song that never ends is cut.
length_frames() { echo $(($1 * 441 / 10)); }
pcm_frames() { echo $(($(stat -c %s "$1") / $2)); }
# One answer of `pipeline_check play` (KEY VALUE lines) in FILE.
answer() { sed -n "s/^$1 //p" "$2"; }

# The PCM of a lone render from --start SECONDS (and further render options) with its first
# DROP frames left out: what a seek to DROP frames past a whole second must give.
render_from() {
  local song=$1 seconds=$2 drop=$3 out=$4
  shift 4
  render "$song" "$work/from.wav" --start "$seconds" "$@"
  pcm_of "$work/from.wav" | tail -c +$((drop * $(frame_bytes_of "$song") + 1)) >"$out"
}

# Plays SONG with pipeline_check play and its options; the PCM lands in got.pcm, the answers
# in answers. False, and told, when the pipeline fails.
play() {
  local what=$1 song=$2
  shift 2
  if ! "$tools/pipeline_check" play "$song" "$work/got.pcm" "$@" >"$work/answers" 2>"$work/log"
  then
    fail "$what: the pipeline failed: $(cat "$work/log")"
    return 1
  fi
}

case $case_name in
  inspect)
    out=$(gst-inspect-1.0 kelmar)
    # The project has chosen no licence yet, which GStreamer spells "unknown".
    for want in kelmardec audio/x-tmc audio/x-mpt 'License *unknown' 'Origin URL *https://' \
                'Source module *in_kelmar'; do
      grep -q "$want" <<<"$out" || fail "gst-inspect-1.0 kelmar lists no $want"
    done
    out=$(gst-inspect-1.0 kelmardec)
    for want in 'audio/x-tmc' 'audio/x-mpt' 'S16LE' 'rate: 44100' 'play-on' \
                'Boolean. Default: false' 'voices' 'Range: 0 - 255 Default: 255'; do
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
      render_from "$song" 30 11025 "$work/want.pcm"
      # Once from the start, once after an earlier seek has played its first blocks.
      for targets in "30.25" "10 30.25"; do
        # shellcheck disable=SC2086  # the targets are separate arguments
        "$tools/pipeline_check" seek "$song" "$work/seek.pcm" $targets
        cmp -s "$work/want.pcm" "$work/seek.pcm" ||
          fail "seek $name to $targets s: differs from kelmar render --start 30 minus 0.25 s"
      done
    done ;;
  end-seek)
    # Seeks counted from the song's end (its length): a start 10.25 s before it, played to
    # the song's end; a start at 10 s with a stop 20 s before the end; and a start further
    # before the end than the song lasts, which is its start. Each exact to the frame.
    for song in "$examples/ember_lane.tmc" "$examples/glass_harbor.tmc" \
                "$examples/tin_lantern.mpt"; do
      name=$(basename "$song")
      length=$(length_ms_of "$song")
      target_ms=$((length - 10250))
      second=$((target_ms / 1000))
      render_from "$song" $second $(($(frame_at_ms $target_ms) - second * 44100)) "$work/want.pcm"
      if play "$name from 10.25 s before its end" "$song" --start end:-10.25; then
        cmp -s "$work/want.pcm" "$work/got.pcm" ||
          fail "$name from 10.25 s before its end: differs from kelmar render --start"
      fi
      stop=$(frame_at_ms $((length - 20000)))
      render_from "$song" 10 0 "$work/want.pcm"
      if play "$name to 20 s before its end" "$song" --start set:10 --stop end:-20; then
        frames=$(pcm_frames "$work/got.pcm" "$(frame_bytes_of "$song")")
        [ "$frames" -eq $((stop - 441000)) ] ||
          fail "$name from 10 s to 20 s before its end: $frames frames, want $((stop - 441000))"
        cmp -s -n "$(stat -c %s "$work/got.pcm")" "$work/want.pcm" "$work/got.pcm" ||
          fail "$name from 10 s to 20 s before its end: differs from kelmar render --start 10"
        position=$(answer end-position-samples "$work/answers")
        [ "$position" = "$stop" ] || fail "$name: position $position at the stop, want $stop"
      fi
      render "$song" "$work/render.wav"
      pcm_of "$work/render.wav" >"$work/want.pcm"
      if play "$name from before its start" "$song" --start end:-100000; then
        cmp -s "$work/want.pcm" "$work/got.pcm" ||
          fail "$name from before its start, counted from the end: not the song from its start"
      fi
    done ;;
  rates)
    # Seeks at any rate but 1 are refused and change nothing: the seek after them sounds as
    # it does alone.
    for song in "$examples/ember_lane.tmc" "$examples/tin_lantern.mpt"; do
      name=$(basename "$song")
      render_from "$song" 30 11025 "$work/want.pcm"
      if play "$name" "$song" --refuse-rate 2 --refuse-rate 0.5 --refuse-rate -1 \
           --refuse-rate -2 --refuse-rate 1.0001 --start set:30.25; then
        cmp -s "$work/want.pcm" "$work/got.pcm" ||
          fail "$name: the seek after refused rates differs from kelmar render"
      fi
    done ;;
  samples)
    # Conversions between time, samples (frames) and bytes. Each row: the song, the
    # conversion (FROM:VALUE:TO) and its answer.
    while IFS='|' read -r song conversion want; do
      got=$("$tools/pipeline_check" convert "$song" "$conversion" | answer "$conversion" /dev/stdin)
      [ "$got" = "$want" ] || fail "$(basename "$song") $conversion: ${got:-nothing}, want $want"
    done <<EOF
$examples/ember_lane.tmc|time:1000000000:samples|44100
$examples/ember_lane.tmc|samples:44100:time|1000000000
$examples/ember_lane.tmc|samples:3:bytes|12
$examples/ember_lane.tmc|bytes:12:samples|3
$examples/ember_lane.tmc|bytes:176400:time|1000000000
$examples/ember_lane.tmc|time:1000000000:bytes|176400
$examples/ember_lane.tmc|samples:1:time|22676
$examples/ember_lane.tmc|time:22675:samples|1
$examples/ember_lane.tmc|time:30250000000:samples|1334025
$examples/tin_lantern.mpt|samples:3:bytes|6
$examples/tin_lantern.mpt|bytes:6:samples|3
$examples/tin_lantern.mpt|bytes:88200:time|1000000000
$examples/tin_lantern.mpt|time:1000000000:bytes|88200
EOF
    # Duration and position in samples: the length's frames, the frames played by the end,
    # and after a seek (paused) the seek's frame and at most one buffer's more.
    for song in "$examples/ember_lane.tmc" "$examples/tin_lantern.mpt"; do
      name=$(basename "$song")
      length=$(length_ms_of "$song")
      if play "$name" "$song"; then
        duration=$(answer duration-samples "$work/answers")
        [ "$duration" = "$(length_frames "$length")" ] ||
          fail "$name: duration $duration samples, its length is $(length_frames "$length")"
        [ "$(answer duration-ms "$work/answers")" = "$length" ] ||
          fail "$name: duration $(answer duration-ms "$work/answers") ms, its length is $length"
        frames=$(pcm_frames "$work/got.pcm" "$(frame_bytes_of "$song")")
        position=$(answer end-position-samples "$work/answers")
        [ "$position" = "$frames" ] || fail "$name: position $position at the end, $frames played"
      fi
      if play "$name after a seek" "$song" --start set:30.25; then
        position=$(answer seek-position-samples "$work/answers")
        [ "$position" -ge 1334025 ] && [ "$position" -lt $((1334025 + 11025)) ] ||
          fail "$name: position $position samples after a seek to 30.25 s (frame 1334025)"
      fi
    done ;;
  endless)
    # A song that never ends stops at its length, as kelmar render cuts it, its position
    # there; with play-on it plays past it as far as the user lets it, and a seek from the end
    # still counts from the length.
    for song in "$source/tests/hostile/files/mpt_header_and_nothing.mpt" \
                "$source/tests/hostile/files/mpt_end_below_begin.mpt"; do
      name=$(basename "$song")
      length=$(length_ms_of "$song")
      render "$song" "$work/render.wav" 2>/dev/null
      pcm_of "$work/render.wav" >"$work/want.pcm"
      if play "$name" "$song"; then
        cmp -s "$work/want.pcm" "$work/got.pcm" || fail "$name: differs from kelmar render"
        frames=$(pcm_frames "$work/got.pcm" 2)
        [ "$frames" = "$(length_frames "$length")" ] ||
          fail "$name: $frames frames, its length is $(length_frames "$length")"
        position=$(answer end-position-samples "$work/answers")
        [ "$position" = "$frames" ] || fail "$name: position $position at the end of $frames frames"
      fi
      seconds=$((length / 1000 + 5))
      render "$song" "$work/render.wav" --max-seconds $seconds
      pcm_of "$work/render.wav" >"$work/want.pcm"
      for route in decodebin none; do
        if play "$name played on ($route)" "$song" --route $route --play-on --start set:0 \
             --stop set:$seconds; then
          cmp -s "$work/want.pcm" "$work/got.pcm" ||
            fail "$name played on ($route): differs from kelmar render --max-seconds $seconds"
        fi
      done
      from=$(frame_at_ms $((length - 500)))
      second=$(((length - 500) / 1000))
      render_from "$song" $second $((from - second * 44100)) "$work/want.pcm" --max-seconds 10
      if play "$name played on from its end" "$song" --play-on --start end:-0.5 --stop end:3; then
        frames=$(pcm_frames "$work/got.pcm" 2)
        [ "$frames" = $(($(frame_at_ms $((length + 3000))) - from)) ] ||
          fail "$name played on from 0.5 s before to 3 s past its length: $frames frames"
        cmp -s -n "$(stat -c %s "$work/got.pcm")" "$work/want.pcm" "$work/got.pcm" ||
          fail "$name played on from 0.5 s before its length: differs from kelmar render"
      fi
    done ;;
  upstream)
    # What upstream may hand over: a song followed by junk up to the largest file a song may
    # be, and songs under names with or without a song's extension, through decodebin and
    # straight into kelmardec. Where the name has a song's extension it tells the format, as
    # it does for kelmar render; otherwise the caps do. Each row: the route (decodebin, or
    # straight under CAPS, "none" for no caps at all), the song, the name it is given ("same"
    # for its own) and the junk after it ("limit", or none). Each must sound as its lone render.
    max_bytes=$("$tools/pipeline_check" max-song-bytes)
    while IFS='|' read -r route song name junk; do
      [ "$name" = same ] && name=$(basename "$song")
      file=$work/$name
      cp "$song" "$file"
      # kelmar render reads the format from the name alone; under a name that tells none, the
      # caps of each row tell the song's own.
      case $name in
        *.tmc | *.tm8 | *.mpt) render "$file" "$work/render.wav" ;;
        *) render "$song" "$work/render.wav" ;;
      esac
      pcm_of "$work/render.wav" >"$work/want.pcm"
      [ "$junk" = limit ] && head -c $((max_bytes - $(stat -c %s "$song"))) /dev/urandom >>"$file"
      what="$route $name${junk:+ with junk up to the limit}"
      if play "$what" "$file" --route "$route"; then
        cmp -s "$work/want.pcm" "$work/got.pcm" || fail "$what: differs from its lone render"
      fi
      rm -f "$file"
    done <<EOF
decodebin|$golden/tmc_1001_full.tmc|same|limit
decodebin|$golden/mpt_1001_full.mpt|same|limit
none|$golden/tmc_1002_tones.tmc|same|limit
none|$golden/tmc_1002_tones.tmc|same|
none|$golden/mpt_1002_tones.mpt|same|
decodebin|$golden/tmc_1002_tones.tmc|song.bin|
decodebin|$golden/mpt_1002_tones.mpt|song|
audio/x-tmc|$golden/tmc_1004_fast.tmc|song.bin|
audio/x-mpt|$golden/mpt_1004_fast.mpt|song.bin|limit
audio/x-mpt|$golden/tmc_1004_fast.tmc|same|
decodebin|$golden/tmc_1005_full.tmc|tmc_named.mpt|
EOF
    ;;
  refused)
    # Every malformed file that the library does not open, and songs followed by so much junk
    # that they pass the largest file a song may be: each an error on the bus, one after the
    # other in one process.
    max_bytes=$("$tools/pipeline_check" max-song-bytes)
    files=()
    for f in "$shared"/hostile/*.tmc "$shared"/hostile/*.mpt "$source"/tests/hostile/files/*; do
      "$kelmar" info "$f" >/dev/null 2>&1 || files+=("$f")
    done
    for song in "$golden/tmc_1001_full.tmc" "$golden/mpt_1001_full.mpt"; do
      cp "$song" "$work/too_large.${song##*.}"
      truncate -s $((max_bytes + 1)) "$work/too_large.${song##*.}"
      files+=("$work/too_large.${song##*.}")
    done
    [ ${#files[@]} -gt 10 ] || fail "only ${#files[@]} files to refuse"
    "$tools/pipeline_check" fails "${files[@]}" >"$work/refused.log" 2>&1 ||
      fail "refused files: $(cat "$work/refused.log")"
    cat "$work/refused.log" ;;
  errors)
    # Which error each failure posts: a file that is not a song, or is too large for one, is
    # refused as a wrong type; a stream that neither its name nor its caps tell as a song
    # fails the element. Each row: the route (as in upstream), the file, and the error's kind
    # and message.
    max_bytes=$("$tools/pipeline_check" max-song-bytes)
    head -c $((max_bytes + 1)) /dev/zero >"$work/too_large.bin"
    for song in "$golden/tmc_1001_full.tmc" "$golden/mpt_1001_full.mpt"; do
      cp "$song" "$work/too_large.${song##*.}"
      truncate -s $((max_bytes + 1)) "$work/too_large.${song##*.}"
    done
    cp "$shared/hostile/cut_song_header.tmc" "$work/cut_tmc.mpt"
    cp "$golden/tmc_1001_full.tmc" "$work/tmc_song.bin"
    cp "$shared/hostile/cut_song_header.mpt" "$work/cut_mpt.bin"
    while IFS='|' read -r route file want; do
      if [ "$route" = decodebin ]; then
        set -- fails "$file"
      else
        set -- straight "$route" "$file"
      fi
      out=$("$tools/pipeline_check" "$@" 2>&1) || true
      grep -qF "$file: error ($want (" <<<"$out" ||
        fail "$route $(basename "$file"): want ($want, got: $out"
    done <<EOF
decodebin|$shared/hostile/bad_signature.tmc|wrong-type): This file is not a TMC song.
decodebin|$shared/hostile/bad_signature.mpt|wrong-type): This file is not an MPT song.
decodebin|$work/cut_tmc.mpt|wrong-type): This file is not an MPT song.
decodebin|$work/too_large.tmc|wrong-type): This file is too large for a TMC song.
decodebin|$work/too_large.mpt|wrong-type): This file is too large for an MPT song.
none|$work/tmc_song.bin|failed): Cannot play this song.
none|$work/too_large.bin|wrong-type): This file is too large for a song.
audio/x-mpt|$work/too_large.bin|wrong-type): This file is too large for an MPT song.
audio/x-tmc|$work/too_large.bin|wrong-type): This file is too large for a TMC song.
audio/x-mpt|$work/cut_mpt.bin|wrong-type): This file is not an MPT song.
EOF
    ;;
  voices)
    # The voices property through gst-launch-1.0: the mix with only those voices heard, as
    # kelmar render --solo gives it.
    for row in "$examples/ember_lane.tmc 0x01 L1" "$examples/ember_lane.tmc 0x30 R1,R2" \
                "$examples/tin_lantern.mpt 0x02 2" "$golden/tmc_1004_fast.tmc 0xf0 R1,R2,R3,R4"; do
      read -r song mask names <<<"$row"
      render "$song" "$work/render.wav" --solo "$names"
      gst-launch-1.0 -q filesrc location="$song" ! kelmardec voices="$mask" ! audioconvert ! \
        wavenc ! filesink location="$work/gst.wav"
      compare_wav "voices=$mask $(basename "$song")" "$work/gst.wav" "$work/render.wav" whole
    done
    # Changed while playing: the mix as it was up to the end of one of the decoder's buffers,
    # the new voices' mix from there on.
    song=$examples/glass_harbor.tmc
    render "$song" "$work/all.wav"
    render "$song" "$work/solo.wav" --solo R3
    pcm_of "$work/all.wav" >"$work/all.pcm"
    pcm_of "$work/solo.wav" >"$work/solo.pcm"
    if play "voices changed while playing" "$song" --voices-when-playing 0x40; then
      buffer_bytes=$((8 * 576 * 4))
      first=$({ cmp "$work/all.pcm" "$work/got.pcm" 2>/dev/null || true; } |
               sed -n 's/.* byte \([0-9]*\),.*/\1/p')
      if [ -z "$first" ]; then
        fail "voices changed while playing: the voices property was not heard"
      else
        switch=$(((first - 1) / buffer_bytes * buffer_bytes))
        [ "$(stat -c %s "$work/got.pcm")" = "$(stat -c %s "$work/solo.pcm")" ] &&
          cmp -s -i "$switch" "$work/solo.pcm" "$work/got.pcm" ||
          fail "voices changed while playing: from byte $switch on, not the solo render"
        cmp -s -n "$switch" "$work/all.pcm" "$work/got.pcm" ||
          fail "voices changed while playing: before byte $switch, not the whole mix"
      fi
    fi ;;
  parallel)
    # Pipelines in one process at once: two demo songs, two golden songs, then four songs,
    # one of them twice. Each must sound as its lone render.
    for set in "$examples/ember_lane.tmc $examples/tin_lantern.mpt" \
               "$golden/tmc_1002_tones.tmc $golden/mpt_1005_full.mpt" \
               "$examples/glass_harbor.tmc $golden/mpt_1001_full.mpt $examples/glass_harbor.tmc $golden/tmc_1007_joins.tmc"; do
      read -r -a songs <<<"$set"
      arguments=()
      for i in "${!songs[@]}"; do arguments+=("${songs[$i]}" "$work/$i.pcm"); done
      "$tools/pipeline_check" parallel "${arguments[@]}" || fail "parallel: a pipeline failed"
      for i in "${!songs[@]}"; do
        render "${songs[$i]}" "$work/render.wav"
        pcm_of "$work/render.wav" >"$work/want.pcm"
        cmp -s "$work/want.pcm" "$work/$i.pcm" ||
          fail "${#songs[@]} at once, $(basename "${songs[$i]}"): differs from its lone render"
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
  debug-log)
    # The kelmardec debug category tells the open, the caps, the seeks (a refused one too),
    # the end and the errors.
    export GST_DEBUG=kelmardec:6 GST_DEBUG_NO_COLOR=1 GST_DEBUG_FILE=$work/play.log
    play ember_lane.tmc "$examples/ember_lane.tmc" --refuse-rate 2 --start set:50 || true
    GST_DEBUG_FILE=$work/fails.log "$tools/pipeline_check" fails \
      "$shared/hostile/bad_signature.tmc" >/dev/null || fail "bad_signature.tmc: no error"
    unset GST_DEBUG GST_DEBUG_FILE
    cat "$work/play.log" "$work/fails.log" >"$work/debug.log"
    for want in 'INFO *kelmardec .*opened [0-9]* bytes as a tmc song (2 channels, 63800 ms' \
                'DEBUG *kelmardec .*sink caps audio/x-tmc' \
                'DEBUG *kelmardec .*source caps audio/x-raw' \
                'INFO *kelmardec .*refusing a seek at rate 2' \
                'DEBUG *kelmardec .*seek: rate 1,' \
                'INFO *kelmardec .*EOS at frame' \
                'ERROR *kelmardec .*This file is not a TMC song'; do
      grep -q "$want" "$work/debug.log" || fail "the debug log has no line like '$want'"
    done ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2 ;;
esac

leftovers=$(ls -A "$TMPDIR")
[ -z "$leftovers" ] || fail "files left behind: $leftovers"
[ "$failures" -eq 0 ] || exit 1
echo "$case_name: all checks passed"
