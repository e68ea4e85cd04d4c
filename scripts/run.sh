#!/usr/bin/env bash
# Installs what is missing, builds only the program, and starts it (build/tarsin).
# Tests and benchmarks are left for scripts/test.sh, so the window appears sooner.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh --target tarsin
exec ./build/tarsin
