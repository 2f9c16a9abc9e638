#!/usr/bin/env bash
# Fuzzes Tolvane's console cycle (tests/fuzz/TolvaneConsoleFuzzer.cpp) for SECONDS (default
# 600): builds the libFuzzer target into build-fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs it on one core, starting from the committed seeds
# (tests/fuzz/corpus/, only read) and from what earlier runs kept (build-fuzz/corpus/, where new
# inputs go). Further arguments go to libFuzzer (e.g. -jobs=4 -workers=4, -seed=N).
#
# An input that breaks a property or trips a sanitizer ends the run with a non-zero status and
# is saved as build-fuzz/artifacts/crash-*; replay it with
#   build-fuzz/bin/tolvane_console_fuzzer build-fuzz/artifacts/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
[ $# -eq 0 ] || shift
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRTC_SANITIZE=address,undefined -DRTC_FUZZ=ON -DRTC_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-fuzz --target tolvane_console_fuzzer
mkdir -p build-fuzz/corpus build-fuzz/artifacts
# -timeout: an input that takes longer than 10 s is a hang, and a finding.
exec build-fuzz/bin/tolvane_console_fuzzer -max_total_time="$seconds" -timeout=10 \
  -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$@" \
  build-fuzz/corpus tests/fuzz/corpus
