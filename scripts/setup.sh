#!/usr/bin/env bash
# Installs everything the build, the application and the tests need on Debian 12 (idempotent).
#
#   scripts/setup.sh                   the build, the application and the tests
#   scripts/setup.sh --system-plugins  the same, and third-party plug-ins in the system folders
#
# The second form is CI's (.ci/run): Debian's zam-plugins puts VST3 plug-ins in /usr/lib/vst3 and
# dragonfly-reverb-vst puts VST2 plug-ins in /usr/lib/lxvst, so that a test depending on what the
# machine has installed fails there. Both are DPF plug-ins, which complain on stderr when a host
# calls them out of order. amsynth's VST2 editor is built on GTK, whose X error handling ends the
# process on an X error it did not expect; a test opens that editor and plays it.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git patch
    juce-modules-source fst-dev libjack-jackd2-dev libfftw3-dev
    libgtest-dev xvfb xauth x11-utils jackd2 dpf-plugins-vst
    sox libxml2-utils librsvg2-bin python3 python3-numpy python3-scipy xdg-utils
    fonts-dejavu-core fonts-liberation2
    libmpg123-dev clang libclang-rt-dev linux-perf
)
case "${1:-}" in
    --system-plugins) packages+=(zam-plugins dragonfly-reverb-vst amsynth) ;;
    "") ;;
    *) echo "usage: $0 [--system-plugins]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time scheduling; the answer is not needed here.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections 2>/dev/null || true
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
