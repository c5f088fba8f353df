#!/usr/bin/env zsh
# complete.zsh COMPLETIONS_DIR WORDS...: prints, one a line, what zsh's completion offers for the
# last of the words (an empty last word completes a new one), with the completion functions of
# COMPLETIONS_DIR, in a real interactive zsh on a pseudo-terminal.
emulate -L zsh
zmodload zsh/zpty || exit 77

dir=$1
shift
line=${(j: :)@}
out=$(mktemp) || exit 1
trap 'rm -f -- $out; zpty -d shell 2> /dev/null' EXIT

zpty shell zsh -f -i
zpty -w shell "PS1=; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell "zstyle ':completion:*' insert-tab false; bindkey '^I' complete-word"
# Each candidate the completion adds is written down as it is added; the end of the completion
# prints the marker this script waits for.
zpty -w shell "compadd() { if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\\ * ]]; then builtin compadd \"\$@\"; return; fi;
  local -a hits; builtin compadd -A hits \"\$@\"; (( \$#hits )) && print -rl -- \"\${hits[@]}\" >> ${(q)out};
  builtin compadd \"\$@\"; }"
zpty -w shell "completion-done() { print -n 'END''OFCOMPLETION'; }; comppostfuncs=(completion-done)"
zpty -w shell "print -n 'READY''TOCOMPLETE'"
zpty -r -m shell ignored '*READYTOCOMPLETE*' || exit 1
zpty -w -n shell "$line"$'\t'
zpty -r -m shell ignored '*ENDOFCOMPLETION*' || exit 1
sort -u -- $out
