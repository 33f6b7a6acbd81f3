# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# bash completion for quindle-tables.

_quindle_tables() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD - 1]}
  local options="-o --output --format --delimiter --encoding --decimal-comma
    --output-delimiter
    --records --types --map --by --openalex --institutions --keep-duplicates
    --no-xpac --actors --foreign --long --uncertainty --bootstrap --level
    --seed -j --jobs -q --quiet -V --version
    -h --help"
  local formats="csv tsv jsonl xlsx csv.gz tsv.gz jsonl.gz"
  COMPREPLY=()
  case $previous in
    -o | --output | --institutions)
      mapfile -t COMPREPLY < <(compgen -f -- "$current")
      return ;;
    --format)
      mapfile -t COMPREPLY < <(compgen -W "$formats" -- "$current")
      return ;;
    --delimiter)
      mapfile -t COMPREPLY < <(compgen -W ", ; tab '|'" -- "$current")
      return ;;
    --output-delimiter)
      mapfile -t COMPREPLY < <(compgen -W ", ;" -- "$current")
      return ;;
    --encoding)
      mapfile -t COMPREPLY < <(compgen -W "utf-8 windows-1252 latin-1" -- "$current")
      return ;;
    --by)
      mapfile -t COMPREPLY < <(compgen -W "publication_year country type" -- "$current")
      return ;;
    --map)
      mapfile -t COMPREPLY < <(compgen -W "education=U company=I government=G" -- "$current")
      return ;;
    --types | --actors | --foreign | -j | --jobs | --bootstrap | --level | --seed)
      return ;;
  esac
  if [[ $current == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$current")
  fi
}
complete -o filenames -F _quindle_tables quindle-tables
