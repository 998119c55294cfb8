#!/usr/bin/env bash
# xmrender --info describes a module as a user wants it (title trimmed,
# tracker, channels, play-once length, orders, patterns, tempo, instrument
# and sample names, the message), with the loader's internals only behind
# --verbose, for several files at once; a refused or missing file gives one
# line on stderr naming the problem and exit status 1.
#   xmrender_info.sh XMRENDER SHORT_SONG
set -uo pipefail
xmrender=$1 short_song=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
"$short_song" "$work/song.xm" || fail "short_song"

"$xmrender" --info "$work/song.xm" >"$work/out" 2>"$work/err" || fail "exit status $? for a good module"
[ ! -s "$work/err" ] || fail "stderr not empty: $(cat "$work/err")"
# The same as the render's length, whichever rules are the default.
for line in 'title       short song' 'tracker     short_song' 'channels    4' \
            'length      0:02.5 played once, by the ft2 rules' 'orders      2, restarting at 0' \
            'order list  0 1' 'patterns    2' 'tempo       speed 4, 125 BPM' 'instruments 3' \
            '    1 Saw                     1 sample' '        saw, 16-bit' '        square, ping-pong' \
            '    3 Noise burst             1 sample' 'message' "  Made for the tools' tests." \
            '  Second line.'; do
  grep -qxF -- "$line" "$work/out" || fail "missing line: '$line' in:$(printf '\n'; cat "$work/out")"
done
grep -q 'memory\|pattern slots\|arena' "$work/out" && fail "internals without --verbose"

"$xmrender" --info --verbose --native "$work/song.xm" >"$work/out" || fail "--verbose"
for line in 'length      0:02.5 played once, by the native rules' 'pattern slots  2' \
            '  sample  0    length 128, loop forward start 0 length 128, 16-bit, unpacked, volume 64, finetune 0, relative note 0, panning 64'; do
  grep -qxF -- "$line" "$work/out" || fail "--verbose: missing line: '$line'"
done
grep -q '^memory         [0-9]* bytes (cap [0-9]*)$' "$work/out" || fail "--verbose: no memory line"

cp "$work/song.xm" "$work/again.xm"
"$xmrender" --info "$work/song.xm" "$work/again.xm" >"$work/out" || fail "two files"
[ "$(grep -c '^title       short song$' "$work/out")" -eq 2 ] || fail "two files: not two descriptions"

head -c 336 /dev/zero >"$work/zero.xm"
"$xmrender" --info "$work/zero.xm" >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "refused module: exit status not 1"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "refused module: not one line on stderr"
grep -q 'refused: song length 0 is not 1..256' "$work/err" || fail "refusal line: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "refused module: stdout not empty"

"$xmrender" --info "$work/missing.xm" "$work/song.xm" >"$work/out" 2>"$work/err"
[ $? -eq 1 ] || fail "missing file: exit status not 1"
grep -q "$work/missing.xm: cannot open: No such file or directory" "$work/err" || fail "missing file line: $(cat "$work/err")"
grep -q '^title       short song$' "$work/out" || fail "the good file after a missing one was not described"

"$xmrender" --info --loop "$work/song.xm" >/dev/null 2>&1
[ $? -eq 2 ] || fail "--info --loop: exit status not 2"
echo "xmrender --info: ok"
