#!/usr/bin/env bash
# cmake --install puts the xmdeck library (shared, with its SONAME and only
# its interface exported, and static), its header, pkg-config file and CMake
# package, the tools and their man pages under a prefix. Programs outside
# the tree build against that copy: the examples with pkg-config (shared and
# static) and as a CMake project of their own with find_package (shared and
# static). render_wav writes exactly the WAV that xmrender writes (the tools'
# short song, and every corpus module where the corpus is at hand); sdl_play
# plays through SDL's disk driver exactly what xmrender renders.
#   install_consumers.sh BUILD_DIR SOURCE_DIR CMAKE CC SHORT_SONG PCM_MATCH [CORPUS_DIR]
set -euo pipefail
build=$1 source=$2 cmake=$3 cc=$4 short_song=$5 pcm_match=$6 corpus=${7:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
prefix=$work/prefix

# ---- The installed tree -------------------------------------------------------
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(tail -n 5 "$work/install.log")"
(cd "$prefix" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||; s|xmdeckTargets-[a-z]*\.cmake|xmdeckTargets-CONFIG.cmake|' |
  sort) >"$work/tree"
cat >"$work/want" <<'TREE'
bin/xmplay
bin/xmrender
include/xmdeck.h
lib/cmake/xmdeck/xmdeckConfig.cmake
lib/cmake/xmdeck/xmdeckConfigVersion.cmake
lib/cmake/xmdeck/xmdeckTargets-CONFIG.cmake
lib/cmake/xmdeck/xmdeckTargets.cmake
lib/libxmdeck.a
lib/libxmdeck.so
lib/libxmdeck.so.0
lib/libxmdeck.so.0.1.0
lib/pkgconfig/xmdeck.pc
share/man/man1/xmplay.1
share/man/man1/xmrender.1
TREE
diff -u "$work/want" "$work/tree" >&2 || fail "the installed tree is not as listed"
lib=$prefix/lib/libxmdeck.so.0.1.0
# (Outputs go through variables: with pipefail, grep -q ending a pipe early
# would fail the command before it.)
dynamic=$(readelf -d "$lib")
grep -q 'Library soname: \[libxmdeck.so.0\]' <<<"$dynamic" || fail "SONAME: $(grep SONAME <<<"$dynamic")"
needed=$(sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' <<<"$dynamic" | sort | tr '\n' ' ')
[ "$needed" = "libc.so.6 libgcc_s.so.1 libm.so.6 libstdc++.so.6 " ] ||
  fail "the library needs more than the C and C++ runtimes: $needed"
exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | grep -v '^xmdeck_' | grep -v '^XMDECK_0$' || true)
[ -z "$exported" ] || fail "exported besides the interface: $exported"
grep -q ' T xmdeck_render_s16$' <<<"$(nm "$prefix/lib/libxmdeck.a")" || fail "the static library lacks the interface"
grep -qx 'xmrender [0-9.]*' <<<"$("$prefix/bin/xmrender" --version)" || fail "the installed xmrender does not run"
grep -q "=> $prefix/bin/../lib/libxmdeck.so.0 " <<<"$(ldd "$prefix/bin/xmrender")" || fail "the installed xmrender does not use the installed library"
grep -q '^\.TH XMRENDER 1' "$prefix/share/man/man1/xmrender.1" && grep -q '^\.TH XMPLAY 1' "$prefix/share/man/man1/xmplay.1" ||
  fail "man pages"
# The header alone, as C99 and as C++.
"$cc" -std=c99 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include" -x c "$prefix/include/xmdeck.h" ||
  fail "the header is not C99"
c++ -std=c++11 -pedantic-errors -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include" -x c++ "$prefix/include/xmdeck.h" ||
  fail "the header is not C++"

# ---- Consumers ------------------------------------------------------------------
"$short_song" "$work/song.xm"
"$prefix/bin/xmrender" "$work/song.xm" "$work/xmrender.wav"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion xmdeck)" = "$(sed -n 's/#define XMDECK_VERSION_STRING "\(.*\)"/\1/p' "$prefix/include/xmdeck.h")" ] ||
  fail "pkg-config's version is not the header's"
strict=(-std=c99 -pedantic-errors -Wall -Wextra -Werror)
mkdir "$work/pc"
# shellcheck disable=SC2046
"$cc" "${strict[@]}" "$source/examples/render_wav.c" $(pkg-config --cflags --libs xmdeck) -o "$work/pc/render_wav" ||
  fail "render_wav with pkg-config"
# shellcheck disable=SC2046
"$cc" "${strict[@]}" "$source/examples/render_wav.c" $(pkg-config --cflags xmdeck) \
  $(pkg-config --static --libs xmdeck | sed 's/-lxmdeck/-Wl,-Bstatic -lxmdeck -Wl,-Bdynamic/') \
  -o "$work/pc/render_wav_static" || fail "render_wav with pkg-config --static"
grep -q xmdeck <<<"$(ldd "$work/pc/render_wav_static")" && fail "render_wav_static uses the shared library"
# shellcheck disable=SC2046
"$cc" -Wall -Wextra -Werror "$source/examples/sdl_play.c" $(pkg-config --cflags --libs xmdeck sdl2) -o "$work/pc/sdl_play" ||
  fail "sdl_play with pkg-config"
for kind in shared static; do
  flag=OFF
  [ "$kind" = static ] && flag=ON
  "$cmake" -S "$source/examples" -B "$work/cmake-$kind" -DCMAKE_PREFIX_PATH="$prefix" -DXMDECK_STATIC=$flag \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >"$work/cmake.log" 2>&1 ||
    fail "find_package ($kind): $(tail -n 5 "$work/cmake.log")"
  "$cmake" --build "$work/cmake-$kind" >"$work/cmake.log" 2>&1 || fail "the CMake consumer ($kind): $(tail -n 5 "$work/cmake.log")"
  [ -x "$work/cmake-$kind/sdl_play" ] || fail "the CMake consumer ($kind) found no SDL2"
done
grep -q xmdeck <<<"$(ldd "$work/cmake-static/render_wav")" && fail "the static CMake consumer uses the shared library"

export LD_LIBRARY_PATH=$prefix/lib  # the pkg-config builds have no run path
for render_wav in pc/render_wav pc/render_wav_static cmake-shared/render_wav cmake-static/render_wav; do
  rm -f "$work/out.wav"
  "$work/$render_wav" "$work/song.xm" "$work/out.wav" || fail "$render_wav failed"
  cmp -s "$work/out.wav" "$work/xmrender.wav" || fail "$render_wav does not write xmrender's WAV"
done
if [ -n "$corpus" ] && [ -d "$corpus" ]; then
  for module in "$corpus"/*.xm; do
    "$prefix/bin/xmrender" "$module" "$work/corpus.wav" 2>/dev/null
    "$work/pc/render_wav" "$module" "$work/out.wav"
    cmp -s "$work/out.wav" "$work/corpus.wav" || fail "render_wav and xmrender differ on $module"
  done
fi
# The header's own example, taken from the installed header: raw PCM, the
# data of xmrender's WAV (on this little-endian machine).
sed -n '/^ \*     #include <stdio.h>$/,/^ \*     }$/s/^ \*     \{0,1\}//p' "$prefix/include/xmdeck.h" >"$work/play.c"
[ "$(wc -l <"$work/play.c")" -ge 15 ] || fail "no example at the top of the header"
# shellcheck disable=SC2046
"$cc" "${strict[@]}" "$work/play.c" $(pkg-config --cflags --libs xmdeck) -o "$work/play" || fail "the header's example"
"$work/play" "$work/song.xm" >"$work/play.raw" || fail "the header's example failed"
cmp -s "$work/play.raw" <(tail -c +45 "$work/xmrender.wav") || fail "the header's example does not give xmrender's PCM"

for sdl_play in pc/sdl_play cmake-shared/sdl_play; do
  rm -f "$work/played.raw"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/played.raw" timeout 60 "$work/$sdl_play" "$work/song.xm" \
    </dev/null >"$work/out.txt" 2>"$work/err.txt" || fail "$sdl_play: status $?: $(cat "$work/err.txt")"
  grep -q '^"short song", 4 channels, 0:02$' "$work/out.txt" || fail "$sdl_play: $(head -n 1 "$work/out.txt")"
  "$pcm_match" "$work/played.raw" "$work/xmrender.wav" >/dev/null || fail "$sdl_play did not play what xmrender renders"
done

# The pkg-config file follows the tree when it moves.
mv "$prefix" "$work/moved"
moved=$(PKG_CONFIG_PATH=$work/moved/lib/pkgconfig pkg-config --cflags xmdeck | xargs)
[ "$moved" = "-I$work/moved/lib/pkgconfig/../../include" ] || fail "pkg-config after a move: $moved"
echo "install and consumers: ok"
