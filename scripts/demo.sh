#!/usr/bin/env bash
# Builds the demo and runs it: a 640x480 window "DEMO" with its music.
# Escape or the close box ends it, P pauses and resumes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec build/app/demo
