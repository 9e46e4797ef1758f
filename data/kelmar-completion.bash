# bash completion of kelmar: its commands, each command's options, the choices of --format,
# voice names for --mute and --solo (after the commas of a list too), folders for -d, any file
# for -o, and song files (.tmc, .tm8, .mpt, in any case) elsewhere.
# It stands alone, without the helpers of the bash-completion package.

_kelmar_songs() {
  local restore_extglob
  restore_extglob=$(shopt -p extglob)
  shopt -s extglob
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -d -- "$1") $(compgen -f -X '!*.@([tT][mM][cC8]|[mM][pP][tT])' -- "$1"))
  eval "$restore_extglob"
}

_kelmar() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # --name=value arrives as three words, "--name", "=" and the value so far.
  if [ "$cur" = "=" ]; then
    cur=""
  elif [ "$prev" = "=" ] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  local IFS=$'\n'
  local command="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      info | render | play | regs)
        command=${COMP_WORDS[i]}
        break
        ;;
    esac
  done
  COMPREPLY=()
  if [ -z "$command" ]; then
    COMPREPLY=($(compgen -W $'info\nrender\nplay\nregs\n-h\n--help' -- "$cur"))
    return
  fi

  local options
  case $command in
    info) options=$'--json' ;;
    render)
      options=$'-o\n--output\n-d\n--directory\n--format\n--quality\n--start\n--max-seconds'
      options+=$'\n--fade\n--fade-always\n--skip-existing\n-j\n--jobs\n--no-progress\n--record'
      options+=$'\n--mute\n--solo\n--stems'
      ;;
    play) options=$'--start\n--max-seconds' ;;
    regs) options=$'--max-calls' ;;
  esac

  case $prev in
    -o | --output)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    -d | --directory)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W $'wav\nflac\nogg\nopus\nmp3' -- "$cur"))
      return
      ;;
    --mute | --solo)
      # The names of a TMC song's voices and an MPT song's, after what the list holds so far.
      local listed=${cur%"${cur##*,}"}
      COMPREPLY=($(compgen -P "$listed" -W $'L1\nL2\nL3\nL4\nR1\nR2\nR3\nR4\n1\n2\n3\n4' \
        -- "${cur##*,}"))
      return
      ;;
    --quality | --start | --max-seconds | --fade | -j | --jobs | --max-calls)
      return  # a number
      ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options"$'\n-h\n--help' -- "$cur"))
  else
    _kelmar_songs "$cur"
  fi
}

complete -F _kelmar kelmar
