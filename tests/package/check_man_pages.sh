#!/usr/bin/env bash
# Each manual page renders without a warning (groff -ww, man -l), and the options it lists
# are exactly those the program's --help lists.
#   check_man_pages.sh MAN_DIR PROGRAM...
set -euo pipefail
mandir=$1
shift
fail() { echo "FAIL: $*" >&2; exit 1; }
export LC_ALL=C.UTF-8 MANWIDTH=80

# Option names at the start of an entry: "  --config PATH  ..." in --help, "       -h, --help"
# in the rendered OPTIONS section.
options_of() { grep -oE '^ +(-[A-Za-z], )?--[a-z-]+' | tr -d ' ' | tr ',' '\n' | sed '/^$/d' | sort -u; }

for program in "$@"; do
  name=$(basename "$program")
  page=$mandir/$name.1
  [ -f "$page" ] || fail "no manual page for $name"
  warnings=$(groff -ww -K utf8 -man -Tutf8 -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff -ww $page: $warnings"
  errors=$(mktemp)
  rendered=$(man --warnings -l "$page" 2> "$errors" | col -b) || { rm -f "$errors"; fail "man -l $page"; }
  warnings=$(cat "$errors"); rm -f "$errors"
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
  grep -q "^NAME" <<< "$rendered" || fail "$page renders no NAME section"

  from_page=$(sed -n '/^OPTIONS/,/^[A-Z]/p' <<< "$rendered" | options_of)
  from_help=$("$program" --help | options_of)
  [ -n "$from_help" ] || fail "$name --help lists no options"
  [ "$from_page" = "$from_help" ] || fail "$name: the manual page lists
$from_page
and --help lists
$from_help"
  echo "$name: $(echo $from_help)"
done
