#!/usr/bin/env bash
# ThreadSanitizer build in build-tsan/ (or $ZOLV_TSAN_BUILD_DIR). Without arguments it runs every
# test; with test executables only those:
#
#   scripts/tsan.sh
#   scripts/tsan.sh zolv_tests_telemetry [zolv_tests_app ...] [-- extra test arguments]
#
# Example: scripts/tsan.sh zolv_tests_telemetry -- --gtest_filter='TraceExport.*'
# Fails when a build or a test fails or when ThreadSanitizer reports anything.
exec "$(cd "$(dirname "$0")" && pwd)/sanitizers/run.sh" tsan "$@"
