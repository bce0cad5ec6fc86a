#!/usr/bin/env bash
# Builds and starts ZOLV Tool. Arguments pass through (for example --smoke-layout).
# Without a display the program runs under a private Xvfb server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" zolv_tool
app=${ZOLV_BUILD_DIR:-$root/build}/zolv-tool

if [ -n "${DISPLAY:-}" ]; then
    exec "$app" "$@"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$app" "$@"
