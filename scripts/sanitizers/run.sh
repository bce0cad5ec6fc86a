#!/usr/bin/env bash
# Builds the project with a sanitizer in its own folder and runs tests under a private Xvfb
# display and JACK dummy server. Fails when the build or a test fails, or when the sanitizer
# reports anything, in a test or in any process a test starts.
#
#   scripts/sanitizers/run.sh asan|tsan                      every CTest of the build
#   scripts/sanitizers/run.sh asan|tsan NAME... [-- ARGS]    the named test executables
#
# asan is AddressSanitizer with LeakSanitizer and UndefinedBehaviorSanitizer (build-asan/),
# tsan is ThreadSanitizer (build-tsan/); $ZOLV_ASAN_BUILD_DIR and $ZOLV_TSAN_BUILD_DIR override
# the folders. Reports are written to <build>/sanitizer-reports/ and printed at the end.
# Only third-party reports are suppressed, through scripts/sanitizers/*.supp.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
kind=${1:-}
shift || true
case "$kind" in
    asan) build=${ZOLV_ASAN_BUILD_DIR:-$root/build-asan}; option=-DZOLV_ASAN=ON; label="AddressSanitizer+UBSan" ;;
    tsan) build=${ZOLV_TSAN_BUILD_DIR:-$root/build-tsan}; option=-DZOLV_TSAN=ON; label="ThreadSanitizer" ;;
    *) echo "usage: $0 asan|tsan [test executable...] [-- test arguments]" >&2; exit 2 ;;
esac

targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    case "$1" in
        zolv_tests_*) targets+=("$1") ;;
        *) echo "not a test executable: $1" >&2; exit 2 ;;
    esac
    shift
done
[ $# -gt 0 ] && shift

jobs=${ZOLV_JOBS:-$(nproc)}
"$root/scripts/setup.sh"
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
# Debug builds would otherwise hash the build folder: let every clone share the compiler cache.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# Several developers may share the folder: one configure-and-build at a time.
mkdir -p "$build"
(
    flock 9
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$option" -DZOLV_BUILD_BENCH=OFF
    fi
    if [ ${#targets[@]} -eq 0 ]; then
        cmake --build "$build" --parallel "$jobs"
    else
        cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
    fi
) 9>"$build/.sanitizer-build.lock"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
supp="$root/scripts/sanitizers"
# Every report goes to a file named after the process, so reports of child processes count too.
common="log_path=$reports/report:log_exe_name=1:print_suppressions=0"
case "$kind" in
    asan)
        # intercept_tls_get_addr=0: with Debian 12's glibc 2.36-9+deb12u15, GCC 12's runtime records
        # a bogus dynamic TLS range for a loaded plug-in ("DTLS 8 at 0x2a26-0x100003b28") and its
        # leak check at exit dies scanning it ("Tracer caught signal 11", "LeakSanitizer has
        # encountered a fatal error"). Without the interception those blocks are not scanned as
        # roots, which can only add leak reports, never hide one.
        export ASAN_OPTIONS="$common:detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
        export LSAN_OPTIONS="$common:suppressions=$supp/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
        # GCC's UBSan runtime sits beside ASan's and ignores log_path, writing to stderr only: a
        # report therefore ends the process (exit code 1), so the test that met it fails.
        export UBSAN_OPTIONS="$common:halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
        run=()
        skip=()
        ;;
    tsan)
        # halt_on_error=0 lets one run list every race; exitcode makes any report fail the run.
        export TSAN_OPTIONS="$common:halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$supp/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
        # Without address-space randomisation: ThreadSanitizer refuses some kernels' mapping layouts.
        run=(setarch "$(uname -m)" -R)
        # Tests on the JACK server hang under ThreadSanitizer: when a JACK client closes, libjack
        # joins its client thread while that thread exits, and GCC 12's TSan runtime leaves both
        # waiting on its own thread registry lock for ever (seen in the debugger in the device
        # opening and live playing tests). The whole-suite run leaves out the tests labelled
        # "jack"; named executables still run every test they hold.
        skip=(-LE '^jack$')
        ;;
esac

if [ -z "${DISPLAY:-}" ] || [ -z "${ZOLV_TEST_JACK:-}" ]; then
    source "$root/scripts/test-services.sh"
    start_test_services
    trap stop_test_services EXIT
fi

status=0
set +e
if [ ${#targets[@]} -eq 0 ]; then
    echo "== every test ($label)"
    (cd "$build" && "${run[@]}" ctest --output-on-failure --parallel "$jobs" "${skip[@]}" "$@")
    [ $? -eq 0 ] || status=1
else
    for target in "${targets[@]}"; do
        executable=$(find "$build/tests" -type f -name "$target" -perm -u+x | head -n 1)
        if [ -z "$executable" ]; then
            echo "FAILED: $target was not built in $build/tests" >&2
            status=1
            continue
        fi
        log="$build/sanitizer-$target.log"
        echo "== $target ($label)"
        "${run[@]}" "$executable" "$@" >"$log" 2>&1
        rc=$?
        tail -n 3 "$log"
        if [ "$rc" -ne 0 ]; then
            echo "FAILED: $target (exit code $rc; see $log)" >&2
            status=1
        fi
    done
fi
set -e

found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
    count=$(echo "$found" | wc -l)
    echo "FAILED: $count sanitizer report file(s) in $reports:" >&2
    for file in $found; do
        echo "---- $file" >&2
        head -n 60 "$file" >&2
    done
    status=1
elif [ "$status" -eq 0 ]; then
    echo "passed: no $label reports"
fi
exit $status
