#!/usr/bin/env bash
# Installs what is missing, builds, and runs the manager with the shipped configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh >&2
exec build/bin/rtc-manager -f rtc.conf "$@"
