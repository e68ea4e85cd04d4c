#!/usr/bin/env bash
# Configures and builds into build/: everything (program, tests, benchmarks), or only
# the targets named after --target (e.g. `bash scripts/build.sh --target tarsin`).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" "$@"
