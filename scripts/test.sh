#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, in stages:
#   normal  build/ as a Release build, as a user makes it (scripts/build.sh), and its whole
#           suite
#   asan    the whole suite again, built by clang in build-asan/ with AddressSanitizer (leaks
#           too) and UndefinedBehaviorSanitizer
#   tsan    the tests labelled "threads" (tests/CMakeLists.txt), built in build-tsan/ with
#           ThreadSanitizer; the test programs that have none are not built
#   fuzz    the console fuzzer for FUZZ_SECONDS (default 60) seconds (scripts/fuzz.sh)
#   kit     the normal stage's build/ (built now if that stage did not run) installed, moved
#           and packaged as a .deb, which is installed and removed again (scripts/kit-check.sh)
# Each of its builds makes warnings in our code errors (RTC_WARNINGS_AS_ERRORS). Tests run
# TEST_JOBS at a time (default one a core, at most 8): they use free ports and folders of
# their own, and those that load or measure the machine run alone (RUN_SERIAL, see
# tests/CMakeLists.txt).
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

cores=$(nproc)
jobs=${TEST_JOBS:-$((cores < 8 ? cores : 8))}

run_tests() {
  local folder=$1
  shift
  ctest --test-dir "$folder" --output-on-failure --timeout 300 -j "$jobs" "$@"
}

# The normal stage and the kit stage configure build/ alike, so that the kit's build does no
# work that the normal stage did.
normal_build() {
  BUILD_TYPE=Release scripts/build.sh -DRTC_WARNINGS_AS_ERRORS=ON
}

# folder, sanitizers, compiler. clang compiles ASan and UBSan together about three times faster
# than GCC.
sanitized_build() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$(command -v "$3")" -DRTC_SANITIZE="$2" -DRTC_WARNINGS_AS_ERRORS=ON \
    >/dev/null
  cmake --build "$1"
}

if [[ $stages == *" normal "* ]]; then
  timed "normal build" normal_build
  timed "normal tests" run_tests build "$@"
fi
if [[ $stages == *" asan "* ]]; then
  timed "asan build" sanitized_build build-asan address,undefined clang++
  timed "asan tests" run_tests build-asan "$@"
fi
if [[ $stages == *" tsan "* ]]; then
  timed "tsan build" sanitized_build build-tsan thread g++
  timed "tsan tests" run_tests build-tsan -L threads "$@"
fi
if [[ $stages == *" fuzz "* ]]; then
  timed "fuzz" fuzz
fi
if [[ $stages == *" kit "* ]]; then
  timed "kit build" normal_build
  timed "kit" scripts/kit-check.sh build
fi
