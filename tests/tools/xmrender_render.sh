#!/usr/bin/env bash
# xmrender on a real file system. It writes a 48000 Hz 16-bit stereo WAV of
# the song played once, the same bytes to a file, to a pipe (with the exact
# size in the header) or into a folder for several inputs; --seconds and
# --loop set the length. A failure (a missing folder, the input as output, a
# file-size limit, an interruption) leaves nothing behind, says why in one
# line and exits non-zero; usage errors exit 2; --help and --version answer
# on standard output.
#   xmrender_render.sh XMRENDER SHORT_SONG
set -uo pipefail
xmrender=$(realpath "$1") short_song=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }
only() {  # only DIR NAME...: DIR holds exactly these names, no temporary file
  local want got
  want=$(printf '%s\n' "${@:2}" | sort); got=$(ls -A "$1" | sort)
  [ "$got" = "$want" ] || fail "$1 holds: $(echo $got)"
}
mkdir "$work/in" "$work/out"
"$short_song" "$work/in/song.xm" && "$short_song" --one-row "$work/one.xm" || fail "short_song"

# The WAV of a song played once: 2.56 s, its last row included.
"$xmrender" "$work/in/song.xm" "$work/once.wav" 2>"$work/err" || fail "exit status $? for a good module"
[ ! -s "$work/err" ] || fail "stderr not empty off a terminal: $(cat "$work/err")"
[ "$(head -c 4 "$work/once.wav")" = RIFF ] || fail "no RIFF header"
[ "$(dd if="$work/once.wav" bs=1 skip=8 count=8 2>/dev/null)" = "WAVEfmt " ] || fail "no WAVE format chunk"
for field in "20 1 PCM" "22 2 stereo" "34 16 16-bit" "32 4 bytes-per-frame"; do
  set -- $field
  [ "$(u16 "$work/once.wav" "$1")" = "$2" ] || fail "header: not $3"
done
[ "$(u32 "$work/once.wav" 24)" = 48000 ] && [ "$(u32 "$work/once.wav" 28)" = 192000 ] || fail "header: rates"
[ "$(u32 "$work/once.wav" 40)" -eq $((122880 * 4)) ] || fail "data size $(u32 "$work/once.wav" 40)"
[ "$(stat -c %s "$work/once.wav")" -eq $((44 + 122880 * 4)) ] || fail "file size"
[ "$(u32 "$work/once.wav" 4)" -eq $((36 + 122880 * 4)) ] || fail "RIFF size"

# The same bytes again, through a pipe, and with the options written --opt=value.
"$xmrender" "$work/in/song.xm" "$work/again.wav" && cmp -s "$work/once.wav" "$work/again.wav" ||
  fail "two renders differ"
"$xmrender" "$work/in/song.xm" - | cat >"$work/piped.wav"
cmp -s "$work/once.wav" "$work/piped.wav" || fail "standard output differs from the file"
"$xmrender" --seconds=2 --loop "$work/in/song.xm" "$work/loop.wav" || fail "--seconds=2 --loop"
[ "$(u32 "$work/loop.wav" 40)" -eq 384000 ] || fail "--loop --seconds 2 is not 96000 frames"
"$xmrender" --seconds 0.01 "$work/in/song.xm" - >"$work/short.wav" || fail "--seconds 0.01 to a pipe"
[ "$(u32 "$work/short.wav" 40)" -eq 1920 ] && [ "$(stat -c %s "$work/short.wav")" -eq $((44 + 1920)) ] ||
  fail "--seconds 0.01 is not 480 frames"
cmp -s <(tail -c +45 "$work/short.wav") <(tail -c +45 "$work/once.wav" | head -c 1920) ||
  fail "a capped render does not start like the full one"
"$xmrender" --native "$work/in/song.xm" "$work/native.wav" || fail "--native"
[ "$(u32 "$work/native.wav" 40)" -eq $((122880 * 4)) ] || fail "--native: length"

# Several inputs into a folder, each named after its input.
"$xmrender" --output-dir "$work/out" "$work/in/song.xm" "$work/one.xm" || fail "--output-dir"
only "$work/out" song.wav one.wav
cmp -s "$work/out/song.wav" "$work/once.wav" || fail "--output-dir: song.wav differs"
[ "$(u32 "$work/out/one.wav" 40)" -eq $((5760 * 4)) ] || fail "one row: not 5760 frames"
rm "$work/out/"*
"$xmrender" --output-dir="$work/out" "$work/in/song.xm" "$work/in/../in/song.xm" 2>"$work/err"
[ $? -eq 1 ] && grep -q 'two inputs would both be written there' "$work/err" || fail "two inputs, one name"
only "$work/out"

# Failures on the file system: one line with the system's reason, exit 1,
# nothing left.
expect_failure() {  # expect_failure TEXT COMMAND...
  local text=$1 status=0; shift
  "$@" >"$work/stdout" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "$*: exit status $status, not 1"
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -qF -- "$text" "$work/err" || fail "$*: stderr: $(cat "$work/err")"
}
expect_failure "no/such/dir/x.wav: cannot create: No such file or directory" \
  "$xmrender" "$work/in/song.xm" "$work/no/such/dir/x.wav"
expect_failure "no-dir: cannot write into it: No such file or directory" \
  "$xmrender" --output-dir "$work/no-dir" "$work/in/song.xm"
cp "$work/in/song.xm" "$work/keep.xm"
expect_failure "song.xm: is the input file; not writing over it" "$xmrender" "$work/in/song.xm" "$work/in/song.xm"
cmp -s "$work/in/song.xm" "$work/keep.xm" || fail "the input was touched"
ln "$work/in/song.xm" "$work/in/link.xm"
expect_failure "is the input file" "$xmrender" "$work/in/song.xm" "$work/in/link.xm"
rm "$work/in/link.xm"
expect_failure "big.wav: cannot write: File too large" \
  bash -c "ulimit -f 100 && exec '$xmrender' --seconds 5 --loop '$work/in/song.xm' '$work/out/big.wav'"
only "$work/out"
printf 'not a module' >"$work/in/bad.xm"
expect_failure "bad.xm: refused: song length" "$xmrender" "$work/in/bad.xm" "$work/out/bad.wav"
only "$work/out"
# One input failing does not stop the others; the status says it.
status=0
"$xmrender" --output-dir "$work/out" "$work/in/bad.xm" "$work/in/song.xm" 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "a refused input among several: exit status $status"
only "$work/out" song.wav
rm "$work/out/song.wav"

# Interrupted: the temporary file goes, the status is the signal's. (Job
# control on, so that a background job may be interrupted at all.)
set -m
for signal in INT TERM HUP; do
  "$xmrender" --loop --seconds 20000 "$work/in/song.xm" "$work/out/long.wav" 2>/dev/null &
  pid=$!
  for _ in $(seq 100); do compgen -G "$work/out/.long.wav.*" >/dev/null && break; sleep 0.02; done
  compgen -G "$work/out/.long.wav.*" >/dev/null || fail "no temporary file beside the target"
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: exit status $status"
  only "$work/out"
done
set +m

# Options.
"$xmrender" --help >"$work/out.txt" 2>"$work/err" || fail "--help: exit status $?"
[ ! -s "$work/err" ] && grep -q -- '--output-dir' "$work/out.txt" && grep -q -- '--native' "$work/out.txt" ||
  fail "--help does not list the options on stdout"
"$xmrender" --version | grep -qx 'xmrender [0-9][0-9.]*' || fail "--version"
cp "$work/one.xm" "$work/-dash.xm"
(cd "$work" && "$xmrender" -- -dash.xm -dash.wav) && [ -s "$work/-dash.wav" ] || fail "-- before a name with a dash"
usage() {  # usage ARGS...: exit status 2 and a pointer to --help on stderr
  local status=0
  "$xmrender" "$@" >/dev/null 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] && grep -q -- "--help" "$work/err" || fail "$*: status $status, stderr $(cat "$work/err")"
}
usage
usage "$work/in/song.xm"
usage "$work/in/song.xm" "$work/one.xm" "$work/x.wav"
usage --loop "$work/in/song.xm" "$work/x.wav"
usage --seconds
usage --seconds=0 "$work/in/song.xm" "$work/x.wav"
usage --bogus "$work/in/song.xm" "$work/x.wav"
usage --native=yes "$work/in/song.xm" "$work/x.wav"

# On a terminal, progress with a percentage and the total.
if command -v script >/dev/null 2>&1; then
  script -qec "'$xmrender' '$work/in/song.xm' '$work/tty.wav' >/dev/null" /dev/null >"$work/tty.txt" 2>&1 ||
    fail "on a terminal: $(cat "$work/tty.txt")"
  grep -q '100%  0:02.5 of 0:02.5' "$work/tty.txt" || fail "no progress line: $(cat -v "$work/tty.txt")"
fi
echo "xmrender render: ok"
