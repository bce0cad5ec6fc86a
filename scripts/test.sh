#!/usr/bin/env bash
# Builds everything and runs every test under a private Xvfb display and a JACK dummy server.
# Exits non-zero when any test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${ZOLV_BUILD_DIR:-$root/build}

source "$root/scripts/test-services.sh"
start_test_services
trap stop_test_services EXIT

cd "$build"
ctest --output-on-failure --parallel "${ZOLV_JOBS:-$(nproc)}" "$@"
