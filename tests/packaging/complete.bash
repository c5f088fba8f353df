#!/usr/bin/env bash
# complete.bash COMPLETION_FILE WORDS...: prints, one a line, what the bash completion offers for
# the last of the words (an empty last word completes a new one), as bash calls it on a Tab.
source "$1" || exit 1
shift
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
_tolvaran tolvaran "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}" | sort -u | sed '/^$/d'
