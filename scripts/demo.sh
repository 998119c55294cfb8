#!/usr/bin/env bash
# Builds the demo and runs it. Until the demo exists this builds the tools and
# shows what the loader makes of a module.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/app/demo ]; then
  exec build/app/demo
fi
module=${1:-}
if [ -z "$module" ]; then
  module=$(ls assets/*.xm 2>/dev/null | head -n 1 || true)
fi
if [ -n "$module" ] && [ -x build/tools/xmrender ]; then
  exec build/tools/xmrender --info "$module"
fi
echo "built; the demo program does not exist yet" >&2
