#!/usr/bin/env bash
# Sets up, builds and makes the Debian package build/velloquin_VERSION_amd64.deb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" "$root/build"
(cd "$root/build" && cpack -G DEB)
ls "$root"/build/velloquin_*_amd64.deb
