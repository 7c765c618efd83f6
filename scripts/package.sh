#!/usr/bin/env bash
# Builds the Debian packages: installs what the build needs, builds in build/ (reusing what is
# already built there) and runs cpack. The packages land in build/package/:
#   velomaris-headless_<version>_<arch>.deb   the program without windows, no Qt
#   velomaris_<version>_<arch>.deb            the desktop program (where Qt 6 is installed)
# Install them with: sudo apt install ./build/package/velomaris*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
rm -rf "$root/build/package"
(cd "$root/build" && cpack -G DEB)
ls -1 "$root"/build/package/*.deb
