#!/usr/bin/env bash
# Configures and builds the project into build/ (or $ZOLV_BUILD_DIR). Extra arguments are targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZOLV_BUILD_DIR:-$root/build}

export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-time_macros}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${ZOLV_CMAKE_ARGS:-}
fi
cmake --build "$build" --parallel "${ZOLV_JOBS:-$(nproc)}" ${1:+--target "$@"}
