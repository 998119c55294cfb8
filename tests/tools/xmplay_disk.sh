#!/usr/bin/env bash
# xmplay --once through SDL's disk audio driver records, sample for sample,
# exactly what xmrender renders with the same rules: the whole song, its
# last row and the end of the ring included, for a one-row song, a song
# longer than the ring and (where the corpus is at hand) a real one. Files
# play in turn. Then xmplay's answers: --help and --version on stdout, and
# a refusal (one line on stderr, non-zero status) for a missing or refused
# file, no sound device (naming SDL_AUDIODRIVER) and a usage error.
#   xmplay_disk.sh XMPLAY XMRENDER SHORT_SONG PCM_MATCH [CORPUS_DIR]
set -euo pipefail
xmplay=$1 xmrender=$2 short_song=$3 pcm_match=$4 corpus=${5:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# plays_as_rendered MODULE [OPTION]: xmplay --once records what xmrender renders.
plays_as_rendered() {
  local module=$1; shift
  "$xmrender" "$@" "$module" "$dir/render.wav"
  rm -f "$dir/played.raw"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/played.raw" \
    timeout 120 "$xmplay" --once "$@" "$module" </dev/null >"$dir/out.txt" 2>"$dir/err.txt" ||
    fail "xmplay --once $* $module: status $?: $(cat "$dir/err.txt")"
  "$pcm_match" "$dir/played.raw" "$dir/render.wav" || fail "xmplay --once $* $module differs from the render"
}
"$short_song" --one-row "$dir/one.xm"
"$short_song" "$dir/song.xm"
plays_as_rendered "$dir/one.xm"
plays_as_rendered "$dir/one.xm" --native
plays_as_rendered "$dir/song.xm"
grep -q '^"short song" from .*song.xm, 0:02.5$' "$dir/out.txt" || fail "title line: $(cat "$dir/out.txt")"
if [ -n "$corpus" ] && [ -f "$corpus/villgust.xm" ]; then
  plays_as_rendered "$corpus/villgust.xm"
fi

# Files in turn; one that cannot play is skipped and makes the status 1.
printf 'not a module at all' >"$dir/bad.xm"
status=0
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null timeout 60 "$xmplay" --once "$dir/one.xm" "$dir/bad.xm" \
  "$dir/one.xm" </dev/null >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
[ "$status" -eq 1 ] || fail "a list with a refused file: status $status"
grep -q '^\[1/3\] "one row"' "$dir/out.txt" && grep -q '^\[3/3\] "one row"' "$dir/out.txt" ||
  fail "the list was not played in turn: $(cat "$dir/out.txt")"
grep -q 'bad.xm: refused' "$dir/err.txt" || fail "the refused file was not named: $(cat "$dir/err.txt")"

"$xmplay" --help >"$dir/out.txt" 2>"$dir/err.txt" || fail "--help: status $?"
[ ! -s "$dir/err.txt" ] && grep -q -- '--native' "$dir/out.txt" && grep -q 'left right' "$dir/out.txt" ||
  fail "--help does not show the options and keys on stdout"
"$xmplay" --version | grep -qx 'xmplay [0-9][0-9.]*' || fail "--version"

expect_refusal() {  # expect_refusal STATUS TEXT ARGS...: fails unless xmplay says TEXT in one line
  local status=$1 text=$2; shift 2
  local got=0
  "$xmplay" "$@" </dev/null >/dev/null 2>"$dir/err.txt" || got=$?
  if [ "$got" -ne "$status" ] || ! grep -q -- "$text" "$dir/err.txt"; then
    fail "xmplay $*: status $got (want $status), stderr: $(cat "$dir/err.txt")"
  fi
  if [ "$status" -eq 1 ] && [ "$(grep -vc CRITICAL "$dir/err.txt")" -ne 1 ]; then
    fail "xmplay $*: more than one line: $(cat "$dir/err.txt")"
  fi
}
expect_refusal 1 "missing.xm: cannot open: No such file or directory" "$dir/missing.xm"
expect_refusal 1 "bad.xm: refused" "$dir/bad.xm"
SDL_AUDIODRIVER=no_such_driver expect_refusal 1 "no sound device: .*SDL_AUDIODRIVER" "$dir/one.xm"
expect_refusal 2 "unknown option '--loud'" --loud "$dir/one.xm"
expect_refusal 2 "no file given"
echo "xmplay: all checks passed"
