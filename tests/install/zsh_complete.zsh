# Prints the matches zsh's completion system offers for a command line, one per line:
#   zsh -f zsh_complete.zsh COMPLETION_DIR LINE
# An interactive zsh on a pseudo-terminal loads the completion functions of COMPLETION_DIR, gets
# LINE and a Tab, and records every match added; the widget bound to Tab writes a marker once the
# completion is over, so no fixed wait is needed.
emulate -L zsh
zmodload zsh/zpty || exit 2
local dir=$1 line=$2 out=${TMPDIR:-/tmp}/zsh-complete.$$
rm -f $out
zpty shell zsh -f -i || exit 2
zpty -w shell "PS1='' RPS1=''; unsetopt beep; fpath=(${(q)dir} \$fpath)"
# The dump of compinit is kept beside the output, so later runs in the same folder start quicker.
zpty -w shell "autoload -Uz compinit && compinit -u -d ${(q)${TMPDIR:-/tmp}}/.zcompdump-orvctl"
# Every match passes through compadd; -O collects them without adding, then the real call adds.
zpty -w shell "compadd() { local -a m; builtin compadd -O m \"\$@\"; print -rl -- \${^m} >>${(q)out}.m; builtin compadd \"\$@\"; }"
zpty -w shell "probe() { zle complete-word; print done >${(q)out}.done }; zle -N probe; bindkey '^I' probe"
zpty -n -w shell "$line"$'\t'
local i
for i in {1..100}; do
  [[ -e $out.done ]] && break
  sleep 0.1
done
zpty -d shell
[[ -e $out.done ]] || { print -u2 "zsh_complete: no answer from zsh"; exit 1 }
[[ -e $out.m ]] && sort -u $out.m
rm -f $out.m $out.done
