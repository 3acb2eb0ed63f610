# bash completion for lumbra: its command words, the speeds after "speed",
# the frame numbers and "all" after "scan", the counts after "passes", the
# films after "develop", folders after "folder" and file names after "@".

_lumbra_words="ae ae- in8 in14 in16 out16 out8 out8i tif tif- raw raw- partial partial- export
export- speed step scan thumb eject home off tune tuneg dump load testing debug
blacktest pos frame afae modes mytest mytest1 tunetest passes ir ir- clean clean-
find find- crop crop- zip zip- folder folder- name name- develop develop- close pipe="

_lumbra() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local before=${COMP_LINE:0:COMP_POINT}
  COMPREPLY=()

  # A command file: bash splits "@cal" into the words "@" and "cal", yet
  # replaces "@cal" as a whole, so the answers carry the "@" either way.
  local file=
  if [[ $prev == @ && $before == *"@$cur" ]]; then
    file=$cur
  elif [[ $cur == @* ]]; then
    file=${cur#@}
  fi
  if [[ -n $file || $cur == @ || $before == *@ ]]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$file")
    # A folder is completed further, not closed with a blank.
    if ((${#COMPREPLY[@]} == 1)) && [[ -d ${COMPREPLY[0]} ]]; then
      COMPREPLY[0]+=/
      compopt -o nospace 2>/dev/null
    fi
    COMPREPLY=("${COMPREPLY[@]/#/@}")
    return
  fi

  # The word after "speed", "scan" or "passes" is always taken as its number,
  # the one after "folder" as a folder, after "name" as a name and after
  # "develop" as the film.
  case ${prev,,} in
    speed)
      mapfile -t COMPREPLY < <(compgen -W "1 2 3 4 5 6 8 10 12" -- "$cur")
      return ;;
    scan)
      mapfile -t COMPREPLY < <(compgen -W "1 2 3 4 5 6 all" -- "${cur,,}")
      return ;;
    passes)
      mapfile -t COMPREPLY < <(compgen -W "$(echo {1..16})" -- "$cur")
      return ;;
    develop)
      mapfile -t COMPREPLY < <(compgen -W "slide neg bw" -- "${cur,,}")
      return ;;
    folder)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    name)
      # A pattern of the person's own: nothing to offer.
      return ;;
  esac

  if ((COMP_CWORD == 1)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
    return
  fi

  # Words are matched without regard to case; offer them in lower case.
  mapfile -t COMPREPLY < <(compgen -W "$_lumbra_words" -- "${cur,,}")
  # "pipe=" is followed by its descriptors, not by a blank.
  if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == *= ]]; then
    compopt -o nospace 2>/dev/null
  fi
}

complete -F _lumbra lumbra
