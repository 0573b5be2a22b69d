# SPDX-License-Identifier: MIT
# bash completion for segora (needs the bash-completion package): commands, options, and the
# values of the options that take names (transitions, formats, fit modes, palettes, settings and
# the names their values have), asked of segora itself where they are its own lists.
#
# Names hold spaces and parentheses ("Soft iris (ellipse)"), so they are offered as readline
# offers file names: it escapes them in a bare word (Soft\ iris\ \(ellipse\)) and closes the
# quote of a quoted one ('Soft iris (ellipse)'), and the shell hands segora the name itself.

_segora_transitions() {
  segora transitions 2>/dev/null | sed 's/^ *[0-9]*  //'
}

_segora_palettes() {
  printf '%s\n' "Black and white" "Sixteen-color Windows" "32-color orthogonal" \
    "64-color orthogonal" "128-color orthogonal" "216-color safe" "256-color orthogonal" \
    "256-color with gray" "256 gray levels"
}

# The names a setting's values have, one a line; nothing for plain numbers.
_segora_setting_values() {
  case "$1" in
    TransitionType) _segora_transitions ;;
    TransitionPalette) _segora_palettes ;;
    TransitionImplodeTrack) printf '%s\n' "Still" "Track horizontal" "Track vertical" ;;
    TransitionSpiralStep)
      printf '%s\n' "1 degree" "2 degrees" "3 degrees" "4 degrees" "5 degrees" "6 degrees" \
        "8 degrees" "9 degrees" "10 degrees" "12 degrees" "15 degrees" "20 degrees" \
        "24 degrees" "30 degrees" "40 degrees" "45 degrees" "60 degrees" ;;
    *)
      # Yes/no settings: what `segora settings` prints for them is 0 or 1 with no comment.
      case "$(segora settings 2>/dev/null | grep "^$1 = ")" in
        *"  ; "*) ;;
        "$1 = "[01]) printf '%s\n' 0 1 ;;
      esac ;;
  esac
}

# The word as the shell will read it: its opening quote and backslashes dropped (no name holds
# a quote or a backslash).
_segora_dequote() {
  local word=$1
  case "$word" in
    \'* | \"*) word=${word:1} ;;
  esac
  printf '%s' "${word//\\/}"
}

# Offers the lines of standard input that begin with the word typed, quoted by readline.
_segora_offer_names() {
  local typed name
  typed=$(_segora_dequote "$1")
  COMPREPLY=()
  while IFS= read -r name; do
    [[ -n "$name" && "$name" == "$typed"* ]] && COMPREPLY+=("$name")
  done
  compopt -o filenames
}

_segora() {
  local cur prev words cword
  _init_completion -n = || return

  local command=""
  local i
  for ((i = 1; i < cword; i++)); do
    case "${words[i]}" in
      build | transitions | settings) command="${words[i]}"; break ;;
    esac
  done

  if [[ -z "$command" ]]; then
    COMPREPLY=($(compgen -W "build transitions settings --help --version -V" -- "$cur"))
    return
  fi

  case "$prev" in
    --transition) _segora_offer_names "$cur" < <(_segora_transitions); return ;;
    --palette) _segora_offer_names "$cur" < <(_segora_palettes); return ;;
    --format) COMPREPLY=($(compgen -W "gif webp frames" -- "$cur")); return ;;
    --frames) COMPREPLY=($(compgen -W "png bmp" -- "$cur")); return ;;
    --fit) COMPREPLY=($(compgen -W "contain cover stretch none" -- "$cur")); return ;;
    --set)
      if [[ "$cur" == *=* ]]; then
        # Only the value is the word readline replaces: "=" breaks words.
        _segora_offer_names "${cur#*=}" < <(_segora_setting_values "${cur%%=*}")
      else
        compopt -o nospace
        # PatchLevel and VersionNumber are the plug-in's own and cannot be set.
        COMPREPLY=($(compgen -W "$(segora settings 2>/dev/null |
          sed -n '/^PatchLevel \|^VersionNumber /!s/ = .*/=/p')" -- "$cur"))
      fi
      return ;;
    -o | --output | --ini | --list | --files) _filedir; return ;;
    --easing) COMPREPLY=($(compgen -W "linear in out in-out cubic-bezier(" -- "$cur")); return ;;
    --pause | --delay | --override | --size | --max-size | --max-megapixels | --quality | \
      --loop | --colors | --matt | -j | --threads | --max-bytes) return ;;
  esac

  if [[ "$cur" == -* ]]; then
    case "$command" in
      build)
        COMPREPLY=($(compgen -W "-o --output --format --frames --transition --pause --delay
          --override --easing --max-bytes --size --fit --max-size --max-megapixels --palette
          --colors --dither --no-dither --matt -j --threads --lossy --quality --loop --no-clobber
          --set --ini --files --list --test -q --quiet -v --verbose --help" -- "$cur")) ;;
      settings) COMPREPLY=($(compgen -W "--set --ini --help" -- "$cur")) ;;
      transitions) COMPREPLY=($(compgen -W "--help" -- "$cur")) ;;
    esac
    return
  fi
  [[ "$command" == build ]] && _filedir '@(png|PNG|jpg|JPG|jpeg|JPEG|gif|GIF|bmp|BMP|webp|WEBP)'
}

complete -F _segora segora
