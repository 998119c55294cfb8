#!/usr/bin/env bash
# xmplay --once through SDL's disk audio driver records, sample for sample,
# the start of what xmrender renders for the same module. Only the end is
# missing: the song's last row, which a play-once player never mixes, and the
# ring mixed before it, which the device reset at the song's end cuts off.
# Then xmplay's refusals: one line on stderr and a non-zero status each.
#   xmplay_disk.sh XMPLAY XMRENDER SHORT_SONG PCM_PREFIX
set -euo pipefail
xmplay=$1 xmrender=$2 short_song=$3 pcm_prefix=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

"$short_song" "$dir/song.xm"
"$xmrender" "$dir/song.xm" "$dir/render.wav"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/played.raw" \
  timeout 60 "$xmplay" --once "$dir/song.xm" </dev/null >"$dir/out.txt" 2>"$dir/err.txt" || {
  echo "xmplay failed with status $?"; cat "$dir/err.txt"; exit 1; }
grep -q '"short song"' "$dir/out.txt" || { echo "no title shown"; cat "$dir/out.txt"; exit 1; }
# Rows of 4 x 960 frames. At least the last row is missing; at most that, the
# 16 blocks of the ring and two of SDL's 512-frame callbacks.
"$pcm_prefix" "$dir/played.raw" "$dir/render.wav" 3840 $((3840 + 16 * 1024 + 1024))

expect_refusal() {  # expect_refusal STATUS TEXT ARGS...: fails unless xmplay says TEXT in one line
  local status=$1 text=$2; shift 2
  local got=0
  "$xmplay" "$@" </dev/null >/dev/null 2>"$dir/err.txt" || got=$?
  if [ "$got" -ne "$status" ] || ! grep -q "$text" "$dir/err.txt"; then
    echo "xmplay $*: status $got (want $status), stderr:"; cat "$dir/err.txt"; exit 1
  fi
  if [ "$status" -eq 1 ] && [ "$(grep -vc CRITICAL "$dir/err.txt")" -ne 1 ]; then
    echo "xmplay $*: more than one line:"; cat "$dir/err.txt"; exit 1
  fi
}
printf 'not a module at all' >"$dir/bad.xm"
expect_refusal 1 "cannot open" "$dir/missing.xm"
expect_refusal 1 "refused" "$dir/bad.xm"
SDL_AUDIODRIVER=no_such_driver expect_refusal 1 "no sound device" "$dir/song.xm"
expect_refusal 2 "usage" --loud "$dir/song.xm"
echo "xmplay: all checks passed"
