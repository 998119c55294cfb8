#!/usr/bin/env bash
# xmrender --info prints what the loader built and exits 0; a refused or
# missing file gives one line on stderr naming the problem and exit status 1.
set -uo pipefail
xmrender=$1
module=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$xmrender" --info "$module" >"$work/out" 2>"$work/err" || fail "exit status $? for a good module"
[ ! -s "$work/err" ] || fail "stderr not empty: $(cat "$work/err")"
for line in 'title          "seed"' 'channels       3' 'pattern slots  4' 'instruments    3' \
            'song length    3' 'restart        0' 'frequencies    linear' 'tempo          6' \
            'bpm            125' 'instrument   2 0 samples' \
            '  sample  1    length 5, loop ping-pong start 1 length 3, 16-bit, unpacked' \
            '  sample  0    length 7, loop none, 8-bit, 4-bit packed'; do
  grep -qF -- "$line" "$work/out" || fail "missing line: $line"
done

head -c 336 /dev/zero >"$work/zero.xm"
"$xmrender" --info "$work/zero.xm" >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "refused module: exit status not 1"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "refused module: not one line on stderr"
grep -q 'refused: song length 0 is not 1..256' "$work/err" || fail "refusal line: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "refused module: stdout not empty"

"$xmrender" --info "$work/missing.xm" >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "missing file: exit status not 1"
grep -q 'cannot open' "$work/err" || fail "missing file line: $(cat "$work/err")"

"$xmrender" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no arguments: exit status not 2"
echo "xmrender --info: ok"
