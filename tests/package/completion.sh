#!/bin/bash
# Loads the bash completions of both programs as bash-completion does and
# checks what they offer in a folder of sample files.
#   completion.sh COMPLETIONS_DIR      (bash-completion's own script must be installed)
set -u
completions=$1
main=/usr/share/bash-completion/bash_completion
if [ ! -r "$main" ]; then
  echo "bash-completion is not installed (Debian: bash-completion), so the completions are not checked"
  exit 77
fi
source "$main" || exit 1
source "$completions/prgpack" || exit 1
source "$completions/prgunpack" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir games
touch a.92p B.92P games/x.92p c.92s d.92S e.92g notes.txt list

failures=0
# complete COMMAND-LINE EXPECTED...: the words offered for the last word of
# the line (the line ends in a space when that word is empty), sorted.
complete_line() {
  local line=$1
  shift
  local expected
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  local function_name
  function_name=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function_name" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
  [ ${#COMPREPLY[@]} -eq 0 ] && got=""
  if [ "$got" != "$expected" ]; then
    echo "\"$line\": offered [$(echo $got)], expected [$(echo $expected)]"
    failures=$((failures + 1))
  fi
}

complete_line "prgpack " B.92P a.92p c.92s d.92S e.92g games
complete_line "prgpack a.92p g" games
complete_line "prgpack -" --help --version -n -o -q -r -u -x
complete_line "prgpack a.92p -r "
complete_line "prgpack -o " c.92s d.92S games
complete_line "prgpack a.92p -oc" -oc.92s
complete_line "prgpack a.92p -og" -ogames/
complete_line "prgpack @l" @list
complete_line "prgunpack " c.92s d.92S games
complete_line "prgunpack -" --help --version -d -f -g -l -q -t
complete_line "prgunpack c.92s -g " e.92g games
complete_line "prgunpack c.92s -ge" -ge.92g
complete_line "prgunpack c.92s -dg" -dgames/
complete_line "prgunpack c.92s -t" -t

# Names with spaces, quotes, `$' and `*': each one word; joined to -o, -d
# or @ quoted as the shell reads it back (the bare names readline quotes
# itself, as bash-completion asks it to).
mkdir odd
cd odd || exit 1
mkdir "my folder"
touch "my games.92s" "my prog.92p" "it's.92s" '$cash.92s' 'star*.92s' 'say "hi".92s'
complete_line "prgpack " "my folder" "my prog.92p" "my games.92s" "it's.92s" '$cash.92s' 'star*.92s' 'say "hi".92s'
complete_line "prgpack -o " "my folder" "my games.92s" "it's.92s" '$cash.92s' 'star*.92s' 'say "hi".92s'
complete_line "prgpack a.92p -om" '-omy\ folder/' '-omy\ games.92s' '-omy\ prog.92p'
complete_line "prgpack a.92p -oi" "-oit\\'s.92s"
complete_line 'prgpack a.92p -o\$' '-o\$cash.92s'
complete_line "prgpack a.92p -ost" '-ostar\*.92s'
complete_line "prgpack a.92p -osa" '-osay\ \"hi\".92s'
complete_line "prgpack @m" '@my\ folder/' '@my\ games.92s' '@my\ prog.92p'
complete_line "prgunpack " "my folder" "my games.92s" "it's.92s" '$cash.92s' 'star*.92s' 'say "hi".92s'
complete_line "prgunpack x.92s -dm" '-dmy\ folder/'
complete_line "prgunpack @i" "@it\\'s.92s"
cd .. || exit 1

[ $failures -eq 0 ] || exit 1
echo "the completions of prgpack and prgunpack offer what they should"
