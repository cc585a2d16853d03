#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: once as built, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. Any failure or sanitizer report fails.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

"$top/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen

# Runs the suite of the build tree BUILD with a temporary folder of its own, made afresh
# in the tree, so that whatever a test leaves behind shows there instead of mixing with
# the machine's. Open to all with the sticky bit, as /tmp is: some tests run parts as
# another user. Only Qt's runtime-<user> folders, which Qt makes in the temporary
# folder when XDG_RUNTIME_DIR is unset, may remain; anything else fails, named.
run_suite() {
    local build="$1"
    local tmp="$build/test-tmp"
    rm -rf "$tmp"
    mkdir -m 1777 "$tmp"
    TMPDIR="$tmp" ctest --test-dir "$build" --output-on-failure -j "$jobs"
    local entry name left=()
    while IFS= read -r -d '' entry; do
        name="${entry##*/}"
        if [[ -d "$entry" && ! -L "$entry" && "$name" == runtime-* ]] && getent passwd "${name#runtime-}" >/dev/null; then
            continue
        fi
        left+=("$name")
    done < <(find "$tmp" -mindepth 1 -maxdepth 1 -print0)
    if ((${#left[@]} > 0)); then
        echo "the tests of $build left this in their temporary folder $tmp:" >&2
        (cd "$tmp" && find "${left[@]/#/./}" | sed 's|^\./||' | LC_ALL=C sort) >&2
        return 1
    fi
    rm -rf "$tmp"
}

echo "== build and test"
"$top/scripts/build.sh" "$top/build"
run_suite "$top/build"

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
"$top/scripts/build.sh" "$top/build-asan" -DDISPERSA_SANITIZE=ON
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
run_suite "$top/build-asan"

echo "== fuzz target (clang, libFuzzer): build and replay its corpus"
CC=clang CXX=clang++ cmake -S "$top/tests/fuzz" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build-fuzz"
"$top/build-fuzz/fuzz_certificate_table" -runs=0 "$top/tests/fuzz/corpus"
echo "== all tests passed, twice"
