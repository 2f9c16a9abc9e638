#!/usr/bin/env bash
# Configures and builds into build/ (BUILD_TYPE, default RelWithDebInfo); arguments go to the
# configuration (e.g. -DRTC_WARNINGS_AS_ERRORS=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${BUILD_TYPE:-RelWithDebInfo}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@" >/dev/null
cmake --build build
