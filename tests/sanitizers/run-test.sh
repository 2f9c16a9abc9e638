#!/usr/bin/env bash
# Runs one test program of a sanitized build (cmake/Sanitizers.cmake makes it the tests'
# CROSSCOMPILING_EMULATOR, so that ctest and test discovery start every test through it).
#
# Every sanitizer report of the program, and of every process it starts (rtc-manager,
# rtc-reader: they inherit the environment), is written to a folder of this run's own. Once
# the program has ended, any report there is printed and fails the test with status 86,
# whatever the test made of it: a child whose report went unnoticed because the test never
# looked at its standard error, or killed it before its exit status could tell, still fails.
set -u
reports=$(mktemp -d "${TMPDIR:-/tmp}/rtc-sanitizer-reports.XXXXXX")
trap 'rm -rf "$reports"' EXIT
for variable in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
  export "$variable=${!variable:+${!variable}:}log_path=$reports/$variable"
done

"$@"
status=$?

shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  for report in "${found[@]}"; do
    echo "==== sanitizer report ${report##*/} (process ${report##*.}) of: $*" >&2
    cat "$report" >&2
  done
  echo "==== ${#found[@]} sanitizer report(s): the test fails" >&2
  [ "$status" -ne 0 ] || status=86
fi
exit "$status"
