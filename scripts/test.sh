#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, in stages:
#   normal  the build in build/ (scripts/build.sh) and its whole suite
#   asan    the whole suite again, built in build-asan/ with AddressSanitizer (leaks too) and
#           UndefinedBehaviorSanitizer
#   tsan    the tests labelled "threads" (tests/CMakeLists.txt), built in build-tsan/ with
#           ThreadSanitizer
#   fuzz    the console fuzzer for FUZZ_SECONDS (default 60) seconds (scripts/fuzz.sh)
#   kit     the build in build/ installed, moved and packaged as a .deb, which is installed
#           and removed again (scripts/kit-check.sh)
# A sanitizer report of a test or of any process it starts fails that test. TEST_STAGES picks
# stages (default "normal asan tsan fuzz kit"); arguments go to every ctest run (e.g. -R PATTERN).
# Each stage's time goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
stages=" ${TEST_STAGES:-normal asan tsan fuzz kit} "
scripts/install-deps.sh

timed() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test.sh: $name took $((SECONDS - start)) s" >&2
}

# The fuzzer's progress goes to build-fuzz/fuzz.log; its end, or on failure its last lines, here.
fuzz() {
  mkdir -p build-fuzz
  if ! scripts/fuzz.sh "${FUZZ_SECONDS:-60}" >build-fuzz/fuzz.log 2>&1; then
    tail -n 80 build-fuzz/fuzz.log >&2
    echo "test.sh: the fuzzer failed (whole log: build-fuzz/fuzz.log)" >&2
    return 1
  fi
  grep -E '^(Done |stat::number_of_executed_units|stat::peak_rss_mb)' build-fuzz/fuzz.log
}

sanitized_build() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRTC_SANITIZE="$2" >/dev/null
  cmake --build "$1"
}

if [[ $stages == *" normal "* ]]; then
  timed "normal build" scripts/build.sh
  timed "normal tests" ctest --test-dir build --output-on-failure --timeout 300 "$@"
fi
if [[ $stages == *" asan "* ]]; then
  timed "asan build" sanitized_build build-asan address,undefined
  timed "asan tests" ctest --test-dir build-asan --output-on-failure --timeout 300 "$@"
fi
if [[ $stages == *" tsan "* ]]; then
  timed "tsan build" sanitized_build build-tsan thread
  timed "tsan tests" ctest --test-dir build-tsan --output-on-failure --timeout 300 -L threads "$@"
fi
if [[ $stages == *" fuzz "* ]]; then
  timed "fuzz" fuzz
fi
if [[ $stages == *" kit "* ]]; then
  timed "kit build" scripts/build.sh
  timed "kit" scripts/kit-check.sh build
fi
