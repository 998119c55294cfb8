#!/usr/bin/env bash
# xmrender writes a 48000 Hz 16-bit stereo WAV of the song: played once by
# default, exactly --seconds long with --loop, the same bytes every time; a
# usage error exits 2 and an output it cannot create exits 1.
set -uo pipefail
xmrender=$1
module=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }

"$xmrender" "$module" "$work/once.wav" 2>"$work/err" || fail "exit status $? for a good module"
[ ! -s "$work/err" ] || fail "stderr not empty off a terminal: $(cat "$work/err")"
[ "$(head -c 4 "$work/once.wav")" = RIFF ] || fail "no RIFF header"
[ "$(dd if="$work/once.wav" bs=1 skip=8 count=8 2>/dev/null)" = "WAVEfmt " ] || fail "no WAVE format chunk"
[ "$(u16 "$work/once.wav" 20)" = 1 ] || fail "not PCM"
[ "$(u16 "$work/once.wav" 22)" = 2 ] || fail "not stereo"
[ "$(u32 "$work/once.wav" 24)" = 48000 ] || fail "not 48000 Hz"
[ "$(u32 "$work/once.wav" 28)" = 192000 ] || fail "byte rate"
[ "$(u16 "$work/once.wav" 34)" = 16 ] || fail "not 16-bit"
size=$(stat -c %s "$work/once.wav")
data=$(u32 "$work/once.wav" 40)
[ "$data" -eq $((size - 44)) ] || fail "data size $data for a file of $size bytes"
[ "$(u32 "$work/once.wav" 4)" -eq $((size - 8)) ] || fail "RIFF size"
[ "$data" -gt 0 ] && [ $((data % 4)) -eq 0 ] || fail "data size $data"

"$xmrender" "$module" "$work/again.wav" || fail "second render"
cmp -s "$work/once.wav" "$work/again.wav" || fail "two renders differ"

"$xmrender" --loop --seconds 2 "$module" "$work/loop.wav" || fail "--loop --seconds 2"
[ "$(u32 "$work/loop.wav" 40)" -eq 384000 ] || fail "--loop --seconds 2 is not 96000 frames"
"$xmrender" --seconds 0.01 "$module" "$work/short.wav" || fail "--seconds 0.01"
[ "$(u32 "$work/short.wav" 40)" -eq 1920 ] || fail "--seconds 0.01 is not 480 frames"
tail -c +45 "$work/once.wav" | head -c 1920 >"$work/once_start"
tail -c +45 "$work/short.wav" | cmp -s - "$work/once_start" ||
  fail "a capped render does not start like the full one"

"$xmrender" --loop "$module" "$work/x.wav" >/dev/null 2>&1
[ $? -eq 2 ] || fail "--loop without --seconds: exit status not 2"
"$xmrender" "$module" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no output file: exit status not 2"
"$xmrender" "$module" "$work/no/such/dir/x.wav" >/dev/null 2>"$work/err"
[ $? -eq 1 ] || fail "unwritable output: exit status not 1"
grep -q 'cannot create' "$work/err" || fail "unwritable output line: $(cat "$work/err")"
echo "xmrender render: ok"
