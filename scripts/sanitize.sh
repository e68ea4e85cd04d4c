#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs the whole test suite
# there. Not part of scripts/test.sh: it takes a build of its own and runs
# several times slower. Arguments go to ctest (-R tst_Csv, say);
# TARGETS="a b" builds only those targets. JOBS sets the build's parallelism
# (default 2), TEST_JOBS the number of test programs run at once (default 4).
# Findings are listed at the end, from build-asan/Testing/Temporary/LastTest.log.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Test programs run several times slower under the sanitizers; their timeout grows to match.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DTARSIN_TEST_TIMEOUT=1200 "${launcher[@]}" >/dev/null
if [ -n "${TARGETS:-}" ]; then
  # shellcheck disable=SC2086
  cmake --build build-asan -j "${JOBS:-2}" --target $TARGETS
else
  cmake --build build-asan -j "${JOBS:-2}"
fi
# A finding stops its program (abort, no core file) so ctest counts it as failed.
# Leaks are looked for too: what Qt and fontconfig cache stays reachable and is
# not reported, while a lost libpq result is.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:disable_coredump=1:detect_stack_use_after_return=0:check_initialization_order=1:strict_init_order=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
status=0
ctest --test-dir build-asan --output-on-failure -j "${TEST_JOBS:-4}" "$@" || status=$?
log=build-asan/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
  echo "sanitize: findings in this run:"
  grep -E "ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:" "$log" | sort | uniq -c || echo "  none"
fi
exit "$status"
