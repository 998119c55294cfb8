#!/usr/bin/env bash
# Regenerates the golden render table (tests/player/golden_renders.h) from the
# current player: run it only when a change to the output is intended, and
# review the diff of the table before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target player_tests
table=tests/player/golden_renders.h
GOLDEN_RENDERS_OUT="$PWD/$table" build/tests/player_tests \
  --gtest_filter='GoldenRender.FixturesRenderToTheRecordedPcm' >/dev/null
cmake --build build -j2 --target player_tests >/dev/null
build/tests/player_tests --gtest_filter='GoldenRender.*' --gtest_brief=1
echo "Golden renders REGENERATED in $table from the current player."
echo "Review 'git diff $table': every changed hash is a changed output."
