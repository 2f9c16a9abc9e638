#!/usr/bin/env bash
# Builds the project and the benchmark's peers in Release, measures every figure in one run and
# writes bench/REPORT.md and bench/latency.png.
#   --with-ros1  install and measure ROS 1 (roscpp, std_msgs, rosmaster) too
#   --quick      smaller sizes, to try it out
#   --figures LIST  only these figures, of base (1 to 6), fanout, cycle, sample-memory, rate
set -euo pipefail
cd "$(dirname "$0")/.."

command="bench/run.sh${*:+ $*}"
with_ros1=false
harness_flags=()
while [ $# -gt 0 ]; do
  case "$1" in
    --with-ros1) with_ros1=true; harness_flags+=(--with-ros1) ;;
    --quick) harness_flags+=(--quick) ;;
    --figures) [ $# -ge 2 ] || { echo "bench/run.sh: --figures takes a list" >&2; exit 2; }
      harness_flags+=(--figures "$2"); shift ;;
    *) echo "usage: bench/run.sh [--with-ros1] [--quick] [--figures LIST]" >&2; exit 2 ;;
  esac
  shift
done
cd "$(dirname "$0")/.."

packages=(valgrind linux-perf python3 python3-matplotlib stress-ng)
ros1_packages=(libroscpp-dev libstd-msgs-dev python3-rosmaster)

scripts/install-deps.sh "${packages[@]}"
if $with_ros1 && ! scripts/install-deps.sh "${ros1_packages[@]}"; then
  harness_flags+=(--ros1-missing "apt-get could not install ${ros1_packages[*]}")
fi

echo "bench: building build-release/ (Release)" >&2
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
cmake --build build-release -j "$(nproc)" >&2
# The example Printer, built as a user builds a component: against the installed framework
# (staged under build-release/staged), from examples/printer/ alone. The manager loads it into
# its own copy of the core, which has the same soname.
cmake --install build-release --prefix build-release/staged >&2
cmake -S examples/printer -B build-release/printer -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$PWD/build-release/staged" >&2
cmake --build build-release/printer -j "$(nproc)" >&2
# The fan-out's before and after: the build of the commit before the delivery pool, from its
# own sources, outside the committed tree.
old_commit=5fad24e
if [ ! -f build-release-old/source/CMakeLists.txt ]; then
  echo "bench: unpacking commit $old_commit into build-release-old/source" >&2
  mkdir -p build-release-old/source
  git archive "$old_commit" | tar -x -C build-release-old/source
fi
cmake -S build-release-old/source -B build-release-old -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF >&2
cmake --build build-release-old -j "$(nproc)" >&2
cmake -S bench -B build-release/bench-peers -DCMAKE_BUILD_TYPE=Release >&2
cmake --build build-release/bench-peers -j "$(nproc)" >&2

# Debian's python3, which python3-matplotlib belongs to. Every wait in the harness is bounded;
# this bounds the whole in case one is not.
exec timeout --kill-after=30 3600 /usr/bin/python3 -B bench/harness/bench.py \
  --build build-release --peers build-release/bench-peers \
  --report bench/REPORT.md --plot bench/latency.png --old-build build-release-old \
  --command "$command" "${harness_flags[@]}"
