# SPDX-License-Identifier: MIT
# bash completion for segora: commands, options, and the values of the options that take names
# (transitions, formats, fit modes, palettes, settings), asked of segora itself where they are
# its own lists.

_segora_transitions() {
  segora transitions 2>/dev/null | sed 's/^ *[0-9]*  //'
}

_segora_setting_keys() {
  segora settings 2>/dev/null | sed 's/ = .*/=/'
}

_segora() {
  local cur prev words cword
  _init_completion -n = || return

  local command=""
  local i
  for ((i = 1; i < cword; i++)); do
    case "${words[i]}" in
      build|transitions|settings) command="${words[i]}"; break ;;
    esac
  done

  if [[ -z "$command" ]]; then
    COMPREPLY=($(compgen -W "build transitions settings --help --version -V" -- "$cur"))
    return
  fi

  case "$prev" in
    --transition)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$(_segora_transitions)" -- "$cur"))
      COMPREPLY=("${COMPREPLY[@]// /\\ }")
      return ;;
    --format) COMPREPLY=($(compgen -W "gif webp frames" -- "$cur")); return ;;
    --frames) COMPREPLY=($(compgen -W "png bmp" -- "$cur")); return ;;
    --fit) COMPREPLY=($(compgen -W "contain cover stretch none" -- "$cur")); return ;;
    --palette)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "Black and white
Sixteen-color Windows
32-color orthogonal
64-color orthogonal
128-color orthogonal
216-color safe
256-color orthogonal
256-color with gray
256 gray levels" -- "$cur"))
      COMPREPLY=("${COMPREPLY[@]// /\\ }")
      return ;;
    --set) compopt -o nospace; COMPREPLY=($(compgen -W "$(_segora_setting_keys)" -- "$cur")); return ;;
    -o|--output|--ini|--list) _filedir; return ;;
    --easing) COMPREPLY=($(compgen -W "linear in out in-out cubic-bezier(" -- "$cur")); return ;;
    --pause|--delay|--override|--size|--max-size|--max-megapixels|--quality|--loop|--max-bytes) return ;;
  esac

  if [[ "$cur" == -* ]]; then
    case "$command" in
      build)
        COMPREPLY=($(compgen -W "-o --output --format --frames --transition --pause --delay
          --override --easing --max-bytes --size --fit --max-size --max-megapixels --palette --lossy
          --quality --loop --no-clobber
          --set --ini --list --test -q --quiet -v --verbose --help" -- "$cur")) ;;
      settings) COMPREPLY=($(compgen -W "--set --ini --help" -- "$cur")) ;;
      transitions) COMPREPLY=($(compgen -W "--help" -- "$cur")) ;;
    esac
    return
  fi
  [[ "$command" == build ]] && _filedir '@(png|PNG|jpg|JPG|jpeg|JPEG|gif|GIF|bmp|BMP|webp|WEBP)'
}

complete -F _segora segora
