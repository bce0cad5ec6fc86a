#!/usr/bin/env bash
# Builds test executables with ThreadSanitizer in build-tsan/ (or $ZOLV_TSAN_BUILD_DIR) and runs
# them under a private Xvfb display and JACK dummy server. Fails when a build or a test fails or
# when ThreadSanitizer reports anything.
#
#   scripts/tsan.sh zolv_tests_telemetry [zolv_tests_spectral ...] [-- extra test arguments]
#
# Example: scripts/tsan.sh zolv_tests_telemetry -- --gtest_filter='TraceExport.*'
# Each executable's output is kept in build-tsan/tsan-<name>.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZOLV_TSAN_BUILD_DIR:-$root/build-tsan}

targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    targets+=("$1")
    shift
done
[ $# -gt 0 ] && shift
if [ ${#targets[@]} -eq 0 ]; then
    echo "usage: $0 <test executable>... [-- test arguments]" >&2
    exit 2
fi
for target in "${targets[@]}"; do
    case "$target" in
        zolv_tests_*) ;;
        *) echo "not a test executable: $target" >&2; exit 2 ;;
    esac
done

export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
# Several developers may share the folder: one configure-and-build at a time.
mkdir -p "$build"
(
    flock 9
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLV_TSAN=ON -DZOLV_BUILD_BENCH=OFF
    fi
    cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
) 9>"$build/.tsan-build.lock"

if [ -z "${DISPLAY:-}" ]; then
    source "$root/scripts/test-services.sh"
    start_test_services
    trap stop_test_services EXIT
fi

# halt_on_error=0 lets one run list every race; exitcode makes any report fail the run.
# Third-party races are suppressed by name in tsan-suppressions.txt, each with its reason.
export TSAN_OPTIONS="${TSAN_OPTIONS:-} halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4 suppressions=$root/scripts/tsan-suppressions.txt"

status=0
for target in "${targets[@]}"; do
    executable="$build/tests/$target"
    log="$build/tsan-$target.log"
    echo "== $target (ThreadSanitizer)"
    set +e
    # Without address-space randomisation: ThreadSanitizer refuses some kernels' mapping layouts.
    setarch "$(uname -m)" -R "$executable" "$@" >"$log" 2>&1
    rc=$?
    set -e
    reports=$(grep -c "WARNING: ThreadSanitizer" "$log" || true)
    tail -n 3 "$log"
    if [ "$rc" -ne 0 ] || [ "$reports" -ne 0 ]; then
        echo "FAILED: $target (exit code $rc, $reports ThreadSanitizer reports; see $log)" >&2
        grep -A 30 "WARNING: ThreadSanitizer" "$log" | head -n 120 >&2 || true
        status=1
    else
        echo "passed: $target, no ThreadSanitizer reports"
    fi
done
exit $status
