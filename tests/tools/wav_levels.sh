#!/usr/bin/env bash
# wav_levels measures a render, and refuses what it cannot measure with one
# line on stderr and exit status 1: a folder, a missing, unreadable or
# non-WAV file, a device; no argument is a usage error (2).
#   wav_levels.sh WAV_LEVELS XMRENDER SHORT_SONG
set -uo pipefail
wav_levels=$1 xmrender=$2 short_song=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$short_song" "$work/song.xm" && "$xmrender" "$work/song.xm" "$work/song.wav" || fail "no render to measure"
"$wav_levels" "$work/song.wav" >"$work/out" 2>"$work/err" || fail "a render: exit status $?"
grep -q '^duration       2.56 s (122880 frames at 48000 Hz)$' "$work/out" || fail "duration: $(head -1 "$work/out")"

refuse() {  # refuse TEXT PATH: one line on stderr naming PATH and saying TEXT, exit 1
  local text=$1 path=$2 status=0
  "$wav_levels" "$path" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "$path: exit status $status, not 1"
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -qF "wav_levels: $path: $text" "$work/err" ||
    fail "$path: stderr: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$path: something on stdout"
}
refuse "cannot read: Is a directory" "$work"
refuse "cannot read: No such file or directory" "$work/missing.wav"
refuse "not a 16-bit stereo PCM WAV file" "$work/song.xm"
refuse "cannot read: not a regular file" /dev/null
if [ "$(id -u)" -ne 0 ]; then  # root reads everything
  cp "$work/song.wav" "$work/locked.wav" && chmod 000 "$work/locked.wav"
  refuse "cannot read: Permission denied" "$work/locked.wav"
fi
"$wav_levels" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no argument: exit status not 2"
echo "wav_levels: ok"
