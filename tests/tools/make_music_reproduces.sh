#!/usr/bin/env bash
# make_music turns the committed score into exactly the committed module, and
# a score with a fault is refused with its line number and exit status 1.
set -uo pipefail
make_music=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$make_music" "$source_dir/assets/music.score" "$work/music.xm" >"$work/out" 2>"$work/err" ||
  fail "exit status $? for the committed score: $(cat "$work/err")"
cmp -s "$work/music.xm" "$source_dir/assets/music.xm" ||
  fail "assets/music.xm is not what assets/music.score gives: rerun make_music and commit both"

sed 's/^00 E-5 lead$/00 E-9 lead/' "$source_dir/assets/music.score" >"$work/bad.score"
cmp -s "$work/bad.score" "$source_dir/assets/music.score" && fail "could not plant a fault in the score"
line=$(grep -n '^00 E-9 lead$' "$work/bad.score" | head -n 1 | cut -d: -f1)
"$make_music" "$work/bad.score" "$work/bad.xm" >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "a bad note: exit status not 1"
grep -q "line $line: bad note: E-9" "$work/err" || fail "a bad note: $(cat "$work/err")"
[ ! -e "$work/bad.xm" ] || fail "a refused score still wrote a module"

"$make_music" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no arguments: exit status not 2"
echo "make_music reproduces assets/music.xm: ok"
