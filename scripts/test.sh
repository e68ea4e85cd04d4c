#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
# The libFuzzer targets, about 20 seconds each, in a clang build of their own;
# run first so that the test summary closes the output.
bash tests/fuzz/run.sh
ctest --test-dir build --output-on-failure -j 2
