# Prints the completions zsh offers for a command line, one a line: an
# interactive zsh on a pseudo-terminal, with the given folder first in its
# fpath, is sent the line and a Tab.
#
# Usage: zsh -f zsh_complete.zsh FOLDER_OF_COMPLETIONS 'LINE'
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "PROMPT= RPROMPT=; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
# Every match added is printed, then a marker once the completion is done.
# The markers are written in two pieces, so that the terminal's echo of these
# lines cannot be taken for them.
zpty -w shell 'compadd () {
  local -a hits
  builtin compadd -O hits "$@"
  print -rl -- "<mat""ch>"${^hits}
  builtin compadd "$@"
}'
zpty -w shell 'zle -C capture-complete complete-word _main_complete'
zpty -w shell 'capture-and-mark () { zle capture-complete; print -r "<do""ne>" }'
zpty -w shell 'zle -N capture-and-mark; bindkey "^I" capture-and-mark; print "<rea""dy>"'
zpty -r shell output '*<ready>*'
zpty -w -n shell "$2"$'\t'
zpty -r shell output '*<done>*'
print -r -- "$output" | tr -d '\r' | sed -n 's/.*<match>//p' | sort -u
zpty -d shell
