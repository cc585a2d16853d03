#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: once as built, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. Any failure or sanitizer report fails.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

"$top/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen

echo "== build and test"
"$top/scripts/build.sh" "$top/build"
ctest --test-dir "$top/build" --output-on-failure -j "$jobs"

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
"$top/scripts/build.sh" "$top/build-asan" -DDISPERSA_SANITIZE=ON
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs"

echo "== fuzz target (clang, libFuzzer): build and replay its corpus"
CC=clang CXX=clang++ cmake -S "$top/tests/fuzz" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build-fuzz"
"$top/build-fuzz/fuzz_certificate_table" -runs=0 "$top/tests/fuzz/corpus"
echo "== all tests passed, twice"
