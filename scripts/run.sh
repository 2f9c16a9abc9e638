#!/usr/bin/env bash
# Installs what is missing, builds what README.md's examples run (the programs, the module, the
# example Printer, and the man pages that cmake --install installs with them; not the tests),
# and runs the manager with the shipped configuration; arguments go to the manager.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build --target rtc-manager rtc-reader rtc-inspect Tolvane Printer man_pages >&2
exec build/bin/rtc-manager -f rtc.conf "$@"
