#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ (or $ZOLV_FUZZ_BUILD_DIR) and fuzzes one of them for a while:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a file name of tests/fuzz without "fuzz_" and ".cpp" (document, recording, ...).
# New inputs go to build-fuzz/corpus/TARGET (seeded from tests/fuzz/corpus/TARGET); a crash,
# leak or timeout leaves its input in build-fuzz/findings/TARGET and makes the script fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZOLV_FUZZ_BUILD_DIR:-$root/build-fuzz}

if [ $# -lt 2 ]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2
if [ ! -f "$root/tests/fuzz/fuzz_$target.cpp" ]; then
    echo "unknown fuzz target: $target" >&2
    exit 2
fi

"$root/scripts/setup.sh"

export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option -DZOLV_FUZZ=ON -DZOLV_BUILD_BENCH=OFF
fi
cmake --build "$build" --parallel "${ZOLV_FUZZ_JOBS:-4}" --target "zolv_fuzz_$target"

corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/fuzz/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/fuzz/ubsan.supp}

cd "$findings"
"$build/tests/fuzz/zolv_fuzz_$target" "$corpus" "$root/tests/fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=${ZOLV_FUZZ_TIMEOUT:-60} -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$@"
