#!/usr/bin/env bash
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer build in build-asan/ (or
# $ZOLV_ASAN_BUILD_DIR). Without arguments it runs every test; with test executables only those:
#
#   scripts/asan.sh
#   scripts/asan.sh zolv_tests_spectral [zolv_tests_hosting ...] [-- extra test arguments]
#
# Fails when a build or a test fails or when any sanitizer reports anything.
exec "$(cd "$(dirname "$0")" && pwd)/sanitizers/run.sh" asan "$@"
