#!/usr/bin/env bash
# kelmar as it is installed, one case per run:
#   install_tests.sh CASE BUILD_DIR LAYOUT_FILE SHARED_DIR SOURCE_DIR
# layout      `cmake --install` into a prefix of this run's own, the tree moved elsewhere, and
#             the installed kelmar (and GStreamer plug-in) giving what the build's give;
# manual      the manual page: no warnings from man, every command and option of --help in
#             its command's section, every exit status that kelmar gives in EXIT STATUS;
# completion  the bash completion: a table of command lines and their completions, and each
#             command's options against its --help;
# file-types  the shared-mime-info definitions, in a data folder of this run's own, through
#             GIO: songs without their extension, by name, and files that are none.
set -euo pipefail
case_name=$1 build=$2 layout=$3 shared=$4 source=$5
# shellcheck source=/dev/null
. "$layout"
kelmar=$build/bin/kelmar
golden=$shared/golden
examples=$source/examples

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The options that `kelmar [COMMAND] --help` lists, one a line (-o and --output alike).
help_options() {
  "$kelmar" "$@" --help | sed -n '/^Options:/,/^$/p' |
    sed -n 's/^  \(-[A-Za-z0-9]\),\(--[a-z-]*\).*/\1\n\2/p; s/^  \(--[a-z-]*\).*/\1/p'
}
help_commands() { "$kelmar" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z]*\) .*/\1/p'; }

check_layout() {
  local prefix=$work/prefix moved=$work/moved/usr
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; return; }
  local file
  for file in "$bin_dir/kelmar" "$library_dir/in_kelmar.so" "$library_dir/kelmar_play.so" \
              "$man_page" "$completion" "$mime_package"; do
    [ -f "$prefix/$file" ] || fail "cmake --install puts no $file under the prefix"
  done
  for file in in_kelmar.so kelmar_play.so; do
    [ ! -e "$prefix/$bin_dir/$file" ] || fail "$file lies beside the installed kelmar"
  done
  # The tree works wherever it is put.
  mkdir -p "$(dirname "$moved")"
  mv "$prefix" "$moved"
  local installed=$moved/$bin_dir/kelmar song=$examples/ember_lane.tmc mpt=$examples/tin_lantern.mpt
  local what
  for what in "info --json $song $mpt" "regs --max-calls 300 $song" "regs --max-calls 300 $mpt"; do
    # shellcheck disable=SC2086  # the words of a command line
    if ! cmp -s <("$kelmar" $what 2>&1) <("$installed" $what 2>&1); then
      fail "the installed kelmar $what differs from the build's"
    fi
  done
  # On the installed libkelmar.so.0, and through the installed in_kelmar.so.
  local how
  for what in "$song" "$mpt"; do
    for how in "" --record; do
      # shellcheck disable=SC2086  # no option, or one
      "$kelmar" render $how "$what" -o "$work/build.wav" --max-seconds 4 --no-progress
      # shellcheck disable=SC2086
      "$installed" render $how "$what" -o "$work/installed.wav" --max-seconds 4 --no-progress ||
        fail "the installed kelmar cannot render $how $what"
      cmp -s "$work/build.wav" "$work/installed.wav" ||
        fail "the installed kelmar renders $how $(basename "$what") otherwise than the build's"
    done
  done
  SDL_AUDIODRIVER=dummy "$installed" play --max-seconds 0.2 "$song" </dev/null >/dev/null ||
    fail "the installed kelmar cannot play (kelmar_play.so)"
  # A library missing from the tree: a clear error naming where kelmar looked.
  rm "$moved/$library_dir/in_kelmar.so"
  local out status=0
  out=$("$installed" render --record "$song" -o "$work/missing.wav" 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "a missing in_kelmar.so gives the status $status, not 1"
  grep -qF "$moved/$library_dir/in_kelmar.so" <<<"$out" ||
    fail "a missing in_kelmar.so gives no error naming it: $out"

  # The GStreamer plug-in, when it is built: the one file in GStreamer's plug-in folder under
  # the prefix, loading the moved tree's libkelmar.so.0 by its relative path (played through
  # the GStreamer tools, which cannot load it from a sanitizer build).
  [ -f "$build/gst-plugins/libgstkelmar.so" ] || return 0
  local gst_prefix gst_dir
  gst_prefix=$(pkg-config --variable=prefix gstreamer-1.0)
  gst_dir=$(pkg-config --variable=pluginsdir gstreamer-1.0)
  gst_dir=$moved/${gst_dir#"$gst_prefix"/}
  [ -f "$gst_dir/libgstkelmar.so" ] || fail "no libgstkelmar.so in GStreamer's plug-in folder under the prefix"
  local others
  others=$(ls -A "$gst_dir" | grep -vx libgstkelmar.so || true)
  [ -z "$others" ] || fail "more than the plug-in in GStreamer's plug-in folder: $others"
  local library
  library=$(ldd "$gst_dir/libgstkelmar.so" | sed -n 's/.*libkelmar\.so\.0 => \([^ ]*\) .*/\1/p')
  [[ $library == "$moved"/* ]] ||
    fail "the installed plug-in loads libkelmar.so.0 from ${library:-nowhere}, not the moved tree"
  [ "$sanitized" != ON ] || return 0
  (
    export GST_PLUGIN_PATH=$gst_dir GST_REGISTRY=$work/registry.bin GST_REGISTRY_FORK=no
    gst-launch-1.0 -q filesrc location="$song" ! decodebin ! audioconvert ! wavenc ! \
      filesink location="$work/gst.wav"
  ) || fail "a pipeline through the installed plug-in failed"
  "$kelmar" render "$song" -o "$work/whole.wav" --no-progress
  cmp -s <("$build/gst/tests/wav_data" "$work/gst.wav") <("$build/gst/tests/wav_data" "$work/whole.wav") ||
    fail "the installed plug-in decodes $(basename "$song") otherwise than kelmar render"
}

check_manual() {
  local page=$build/data/kelmar.1 warnings text
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about the page: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | col -bx)
  # A command's section runs from its heading ("   render ...") to the next heading.
  section() { awk -v head="$1" '/^   [^ ]/ { inside = ($1 == head) } /^[^ ]/ { inside = 0 } inside'; }
  local command option body
  for command in $(help_commands); do
    body=$(section "$command" <<<"$text")
    [ -n "$body" ] || { fail "the page has no section of the command $command"; continue; }
    for option in $(help_options "$command"); do
      [ "$option" = -h ] || [ "$option" = --help ] && continue
      grep -qE -- "(^|[ ,(\[])$option([ ,)]|$)" <<<"$body" ||
        fail "the page's section of $command names no $option"
    done
  done
  body=$(section OPTIONS <<<"$text")
  for option in $(help_options); do
    grep -qE -- "(^| )$option(,|$)" <<<"$body" || fail "the page names no $option for every command"
  done
  # Every exit status that kelmar gives, each from a command line that gives it.
  local song=$examples/tin_lantern.mpt status line
  body=$(awk '/^EXIT STATUS/ { inside = 1; next } /^[^ ]/ { inside = 0 } inside' <<<"$text")
  while IFS='|' read -r want line; do
    status=0
    # shellcheck disable=SC2086  # the words of a command line
    "$kelmar" $line >/dev/null 2>&1 </dev/null || status=$?
    [ "$status" = "$want" ] || fail "kelmar $line: status $status, the table says $want"
    grep -qE "^       $status( |$)" <<<"$body" || fail "EXIT STATUS says nothing of $status"
  done <<EOF
0|info $song
1|info $work/no-such-song.mpt
2|render $song
2|render $song -o $work/x.wav --solo L1
105|render $song -o $work/x.wav --max-seconds -1
106|
106|info
109|info $song --bogus
EOF
}

check_completion() {
  mkdir -p "$work/songs/sub"
  cd "$work/songs"
  touch a.tmc b.TM8 c.mpt 'd e.tmc' notes.txt
  # shellcheck source=/dev/null
  . "$source/data/kelmar-completion.bash"
  # The completions of a command line whose last word is being typed, sorted, joined by '|'.
  complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kelmar 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd '|'
  }
  local want words got
  while IFS=';' read -r want words; do
    local line=()
    IFS='|' read -r -a line <<<"$words"
    [[ $words == *'|' ]] && line+=("")  # the word being typed is empty
    got=$(complete_line "${line[@]}")
    [ "$got" = "$want" ] || fail "completing '${line[*]}': got '$got', want '$want'"
  done <<'EOF'
--help|-h|info|play|regs|render;kelmar|
regs|render;kelmar|re
a.tmc|b.TM8|c.mpt|d e.tmc|sub;kelmar|info|
a.tmc|b.TM8|c.mpt|d e.tmc|sub;kelmar|render|-d|out|--fade|3|
d e.tmc;kelmar|play|d
sub;kelmar|render|-d|
sub;kelmar|render|--directory|s
notes.txt;kelmar|render|a.tmc|-o|n
flac|mp3|ogg|opus|wav;kelmar|render|--format|
ogg|opus;kelmar|render|--format|=|o
;kelmar|regs|--max-calls|
;kelmar|render|-j|
--fade|--fade-always;kelmar|render|--fa
L1|L2|L3|L4;kelmar|render|--mute|L
L1,R1|L1,R2|L1,R3|L1,R4;kelmar|render|--solo|L1,R
1,2,R1|1,2,R2|1,2,R3|1,2,R4;kelmar|render|--mute|=|1,2,R
--start|--stems;kelmar|render|--st
EOF
  local command
  for command in $(help_commands); do
    want=$(help_options "$command" | sort | paste -sd '|')
    got=$(complete_line kelmar "$command" -)
    [ "$got" = "$want" ] || fail "the options of $command: completed '$got', --help lists '$want'"
  done
}

check_file_types() {
  local data=$work/share
  mkdir -p "$data/mime/packages" "$work/files"
  cp "$source/data/kelmar-mime.xml" "$data/mime/packages/kelmar.xml"
  XDG_DATA_HOME=$data update-mime-database "$data/mime" >"$work/update.log" 2>&1 ||
    { fail "update-mime-database refuses the definitions: $(cat "$work/update.log")"; return; }
  [ ! -s "$work/update.log" ] || fail "update-mime-database warns: $(cat "$work/update.log")"
  type_of() {
    XDG_DATA_HOME=$data XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$1" |
      sed -n 's/^ *standard::content-type: //p'
  }
  local song name want got
  for song in "$golden"/*.tmc "$golden"/*.mpt "$examples"/*.tmc "$examples"/*.mpt; do
    name=$(basename "$song")
    cp "$song" "$work/files/${name%.*}"
    want=audio/x-${name##*.}
    got=$(type_of "$work/files/${name%.*}")
    [ "$got" = "$want" ] || fail "$name without its extension: $got, not $want"
  done
  # Names, and bytes that are no song. "-" stands for any type but ours.
  local tmc=$examples/ember_lane.tmc mpt=$examples/tin_lantern.mpt file how
  while IFS='|' read -r want file how; do
    case $how in
      copy:*) cp "${how#copy:}" "$work/files/$file" ;;
      cut:*) head -c "${how##*:}" "$(sed 's/^cut:\(.*\):.*/\1/' <<<"$how")" >"$work/files/$file" ;;
      zeros) { printf '\377\377'; head -c 600 /dev/zero; } >"$work/files/$file" ;;
    esac
    got=$(type_of "$work/files/$file")
    if [ "$want" = - ]; then
      case $got in audio/x-tmc | audio/x-mpt) fail "$file ($how) is taken for $got" ;; esac
    elif [ "$got" != "$want" ]; then
      fail "$file ($how): $got, not $want"
    fi
  done <<EOF
audio/x-tmc|SONG.TMC|copy:$tmc
audio/x-tmc|song.tm8|copy:$tmc
audio/x-mpt|Song.Mpt|copy:$mpt
audio/x-tmc|short.tmc|cut:$tmc:100
-|short-tmc|cut:$tmc:421
-|short-mpt|cut:$mpt:463
-|load-file|zeros
EOF
}

case $case_name in
  layout) check_layout ;;
  manual) check_manual ;;
  completion) check_completion ;;
  file-types) check_file_types ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "$case_name: all checks passed"
