#!/usr/bin/env bash
# Checks the build in BUILD_DIR (default build/, built already) as the kit users get:
#   1. installs it into a fresh temporary prefix and checks the layout;
#   2. checks that no installed file names the build folder, that every RUNPATH is
#      $ORIGIN-relative (readelf), and that pkg-config's flags name the prefix in clean paths
#      (no //, /./ or /../) with a run path to its libdir;
#   3. moves the prefix and runs the moved rtc-manager with its installed rtc.conf, which finds
#      Tolvane.so in the default module folder, on one line of input;
#   4. builds a small program against the moved prefix, with find_package and with pkg-config
#      (told the new place by tolvane_prefix, its flags clean again), that loads Tolvane.so
#      from the module folder each of them names, and runs it; checks that the programs'
#      --version is the packages' version;
#   5. builds examples/counter and examples/printer against the moved prefix with CMake
#      (find_package, and installed into the module folder) and with pkg-config, and runs
#      each build with the installed programs: the counter read by rtc-reader, the printer fed
#      in process by Tolvane; every program and module built or installed finds the prefix's
#      libraries by itself (ldd);
#   6. builds the .deb with cpack, which must warn of nothing, checks that its shlibs names
#      the public libraries, installs it with apt-get (through sudo unless root), runs
#      /usr/bin/rtc-manager -f /usr/share/tolvane/rtc.conf on a piped line, checks that
#      pkg-config's flags for /usr carry no run path, and removes the package again, also
#      when a step fails (apt-get purge: a plain remove would leave dpkg's record of the
#      package, for its ldconfig scripts, and the machine not as before).
# Every failure says what failed; every step is bounded by timeout(1). The .deb steps need a
# machine where the package tolvane is not installed, and wait for other runs of them.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build_dir=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
installed_deb=no
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

fail() {
  echo "kit-check: $*" >&2
  exit 1
}

# Runs a step whose output matters only when it fails: then its last lines are shown.
logged() {
  local what=$1 log=$work/step.log
  shift
  if ! timeout 600 "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    fail "$what failed: $*"
  fi
}

apt() {
  timeout 300 "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -y -qq -o DPkg::Lock::Timeout=120 "$@"
}

cleanup() {
  if [ "$installed_deb" = yes ]; then
    apt purge tolvane >/dev/null || echo "kit-check: could not remove the package tolvane (apt-get purge tolvane)" >&2
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The manager on one piped line, with a port of the system's choosing; its echo must follow.
check_echo() {
  local manager=$1 conf=$2 output
  output=$(printf 'kit check\n' |
    timeout 20 "$manager" -f "$conf" -o 'corba.endpoint: 127.0.0.1:' 2>"$work/manager.err") ||
    { cat "$work/manager.err" >&2; fail "$manager -f $conf on one line did not exit 0"; }
  [[ $output == *"Output string data:(9): kit check"* ]] ||
    { cat "$work/manager.err" >&2; fail "$manager -f $conf did not echo the line; it printed: $output"; }
}

check_layout() {
  local prefix=$1 missing=() path
  for path in bin/rtc-manager bin/rtc-reader bin/rtc-inspect lib/librtc-core.so lib/librtc-corba.so \
              lib/tolvane/modules/Tolvane.so include/rtc/Manager.h \
              include/rtc/idl/BasicDataType.hh share/tolvane/idl/BasicDataType.idl \
              share/tolvane/rtc.conf share/man/man1/rtc-manager.1 share/man/man1/rtc-reader.1 \
              share/man/man1/rtc-inspect.1 \
              lib/cmake/Tolvane/TolvaneConfig.cmake lib/cmake/Tolvane/TolvaneConfigVersion.cmake \
              lib/pkgconfig/rtc-core.pc lib/pkgconfig/rtc-corba.pc; do
    [ -e "$prefix/$path" ] || missing+=("$path")
  done
  [ ${#missing[@]} -eq 0 ] || fail "the installed prefix lacks: ${missing[*]}"
}

check_no_build_tree() {
  local prefix=$1 naming
  naming=$(grep -rlF "$build_dir" "$prefix" || true)
  [ -z "$naming" ] || fail "installed files name the build folder $build_dir: $naming"
}

check_runpaths() {
  local prefix=$1 file runpath entry
  while IFS= read -r file; do
    readelf -h "$file" >/dev/null 2>&1 || continue
    runpath=$(readelf -d "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
    IFS=: read -ra entries <<<"$runpath"
    for entry in "${entries[@]}"; do
      [[ $entry == "\$ORIGIN"* ]] ||
        fail "${file#"$prefix"/} has a RUNPATH entry that is not \$ORIGIN-relative: $entry"
    done
  done < <(find "$prefix" -type f)
}

# A file of the prefix, or built against it, finds every library by itself (as ldd, or a
# program that loads it outside the manager, would), and ours inside the prefix.
check_resolved_inside() {
  local prefix=$1 file=$2 libraries resolved
  libraries=$(ldd "$file") || fail "ldd $file failed"
  [[ $libraries != *"not found"* ]] ||
    fail "$file does not find its libraries by itself: $(grep 'not found' <<<"$libraries" | tr -s '\t\n' ' ')"
  resolved=$(awk '/librtc-/ {print $3}' <<<"$libraries")
  [ -n "$resolved" ] || fail "ldd finds no librtc-* for $file"
  while IFS= read -r library; do
    [[ $library == "$prefix"/* ]] || fail "$file resolves $library outside the prefix $prefix"
  done <<<"$resolved"
}

# pkg-config, as given after the prefix, names the kit in prefix in clean paths, also when
# PKG_CONFIG_PATH ends in a /, and the libdir as the run path of what is built with it.
check_pkgconfig_flags() {
  local prefix=$1 flags moduledir expected
  shift
  flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig/ "$@" --cflags --libs rtc-corba) ||
    fail "$* --cflags --libs rtc-corba failed with PKG_CONFIG_PATH=$prefix/lib/pkgconfig/"
  moduledir=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig/ "$@" --variable=moduledir rtc-core)
  for expected in "-I$prefix/include" "-L$prefix/lib" "-Wl,-rpath,$prefix/lib"; do
    [[ " $flags " == *" $expected "* ]] || fail "$* --cflags --libs rtc-corba lacks $expected: $flags"
  done
  [ "$moduledir" = "$prefix/lib/tolvane/modules" ] ||
    fail "$* --variable=moduledir rtc-core is $moduledir, not $prefix/lib/tolvane/modules"
  [[ "$flags $moduledir" != *//* && "$flags $moduledir" != */./* && "$flags $moduledir" != */../* ]] ||
    fail "$* gives paths that are not clean: $flags; moduledir $moduledir"
}

# pkg-config on the files of a moved prefix, which name where it was installed: tolvane_prefix
# names where it is now.
moved_pkg_config() {
  echo "pkg-config --define-variable=tolvane_prefix=$1"
}

# A program that uses both libraries: the manager loads Tolvane.so from TOLVANE_MODULE_DIR and
# the CORBA transport serves it.
write_consumer() {
  local folder=$1
  mkdir -p "$folder"
  cat >"$folder/consumer.cpp" <<'CPP'
#include <iostream>

#include <rtc/CorbaTransport.h>
#include <rtc/Manager.h>
#include <rtc/Properties.h>

int main() {
  RTC::Properties config;
  config.setProperty("manager.modules.preload", "Tolvane.so");
  config.setProperty("corba.endpoint", "127.0.0.1:");
  RTC::Manager manager(config, TOLVANE_MODULE_DIR);
  RTC::CorbaTransport transport(manager);
  manager.preloadModules();
  std::cout << (manager.getFactoryProfile("Tolvane") ? "Tolvane registered" : "nothing") << "\n";
}
CPP
  cat >"$folder/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(consumer LANGUAGES CXX)
find_package(Tolvane 1 CONFIG REQUIRED)
add_executable(consumer consumer.cpp)
target_link_libraries(consumer PRIVATE Tolvane::rtc-corba)
target_compile_definitions(consumer PRIVATE TOLVANE_MODULE_DIR="${Tolvane_MODULE_DIR}")
CMAKE
}

check_consumer_runs() {
  local how=$1 program=$2 output
  output=$(timeout 20 "$program" 2>&1) || fail "the program built with $how failed: $output"
  [ "$output" = "Tolvane registered" ] ||
    fail "the program built with $how did not load Tolvane.so from its module folder: $output"
}

check_consumers() {
  local prefix=$1 folder=$work/consumer pkg_config flags
  read -ra pkg_config <<<"$(moved_pkg_config "$prefix")"
  write_consumer "$folder"
  logged "configuring a program with find_package(Tolvane) and CMAKE_PREFIX_PATH" \
    cmake -S "$folder" -B "$folder/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
  logged "building a program with find_package(Tolvane)" cmake --build "$folder/build"
  check_consumer_runs "find_package(Tolvane)" "$folder/build/consumer"
  check_pkgconfig_flags "$prefix" "${pkg_config[@]}"
  flags=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig "${pkg_config[@]}" --cflags --libs rtc-corba)
  # shellcheck disable=SC2086  # the flags are words
  logged "building a program with pkg-config rtc-corba" \
    c++ -std=c++17 -o "$folder/consumer-pc" "$folder/consumer.cpp" $flags \
    -DTOLVANE_MODULE_DIR="\"$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig "${pkg_config[@]}" --variable=moduledir rtc-core)\""
  check_resolved_inside "$prefix" "$folder/consumer-pc"
  check_consumer_runs "pkg-config rtc-corba" "$folder/consumer-pc"
}

check_versions() {
  local prefix=$1 version program
  version=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --modversion rtc-core)
  for program in rtc-manager rtc-reader rtc-inspect; do
    [ "$("$prefix/bin/$program" --version)" = "$program $version" ] ||
      fail "$program --version does not say '$program $version' (rtc-core.pc's version)"
  done
}

build_example() {
  local prefix=$1 example=$2 name
  name=$(basename "$example")
  if [ -f "$example/CMakeLists.txt" ]; then
    logged "configuring $example against the prefix with find_package" \
      cmake -S "$example" -B "$work/examples/$name-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
    logged "building $example with CMake" cmake --build "$work/examples/$name-cmake"
    logged "installing $example into the module folder" cmake --install "$work/examples/$name-cmake"
    check_resolved_inside "$prefix" "$prefix/lib/tolvane/modules/${name^}.so"
  fi
  if [ -f "$example/Makefile" ]; then
    cp -r "$example" "$work/examples/$name-make"
    logged "building $example with pkg-config (make)" \
      env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -C "$work/examples/$name-make" \
      PKG_CONFIG="$(moved_pkg_config "$prefix")"
  fi
}

# A TCP port of 127.0.0.1 that nothing listens on, for a manager that a reader must find. It is
# taken below the ports the system gives outgoing connections (ip_local_port_range): one of
# those may be held by another program's connection, which the probe cannot see.
free_port() {
  local port low
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range
  ((low > 2048)) || fail "the outgoing connections' ports start at $low: no free port below them"
  for _ in $(seq 100); do
    port=$((1024 + RANDOM % (low - 1024)))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  fail "found no free port of 127.0.0.1 in 100 tries"
}

# Ends a manager started in the background with SIGTERM; it must exit 0.
stop_manager() {
  local pid=$1 what=$2
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || { cat "$work/example.err" >&2; fail "$what did not exit 0 on SIGTERM"; }
}

# The installed manager runs Counter.so from folder; the installed rtc-reader reads three
# consecutive counts from its port.
run_counter() {
  local prefix=$1 folder=$2 port counts pid
  port=$(free_port)
  "$prefix/bin/rtc-manager" -f "$top/examples/counter/counter.conf" \
    -o "manager.modules.load_path: $folder" -o "corba.endpoint: 127.0.0.1:$port" \
    </dev/null >/dev/null 2>"$work/example.err" &
  pid=$!
  counts=$(timeout 20 "$prefix/bin/rtc-reader" -n 3 "corbaloc::127.0.0.1:$port/Counter0.Count" \
    2>>"$work/example.err" | cut -f2 | tr '\n' ' ') || true
  stop_manager "$pid" "the manager running $folder/Counter.so"
  [[ $counts =~ ^([0-9]+)\ ([0-9]+)\ ([0-9]+)\ $ ]] &&
    ((BASH_REMATCH[2] == BASH_REMATCH[1] + 1 && BASH_REMATCH[3] == BASH_REMATCH[2] + 1)) ||
    { cat "$work/example.err" >&2; fail "rtc-reader read '$counts' from $folder/Counter.so, not three consecutive counts"; }
}

# The installed manager runs printer.conf with Printer.so from folder: Tolvane reads two piped
# lines and Printer, fed in process, writes them with their stamps to a file.
run_printer() {
  local prefix=$1 folder=$2 printed=$work/printed.txt pid waited
  rm -f "$printed"
  printf 'first line\nsecond line\n' |
    "$prefix/bin/rtc-manager" -f "$top/examples/printer/printer.conf" \
      -o "manager.modules.load_path: $folder" -o "instance.Printer0.file: $printed" \
      -o 'corba.endpoint: 127.0.0.1:' -o 'exec_cxt.periodic.rate: 100' \
      >/dev/null 2>"$work/example.err" &
  pid=$!
  for ((waited = 0; waited < 100; ++waited)); do
    [ "$(grep -c . "$printed" 2>/dev/null)" = 2 ] && break
    sleep 0.1
  done
  stop_manager "$pid" "the manager running $folder/Printer.so"
  grep -Eq $'^[0-9]+\\.[0-9]{9}\tfirst line$' "$printed" &&
    grep -Eq $'^[0-9]+\\.[0-9]{9}\tsecond line$' "$printed" ||
    { cat "$work/example.err" >&2; fail "Printer.so from $folder wrote '$(cat "$printed" 2>/dev/null)', not the two lines with stamps"; }
}

# Each example as each build made it runs with the installed programs.
run_examples() {
  local prefix=$1 module ran=0
  while IFS= read -r module; do
    check_resolved_inside "$prefix" "$module"
    case $(basename "$module") in
      Counter.so) run_counter "$prefix" "$(dirname "$module")" ;;
      Printer.so) run_printer "$prefix" "$(dirname "$module")" ;;
      *) fail "an example built $module, which this check does not know how to run" ;;
    esac
    ran=$((ran + 1))
  done < <(find "$work/examples" -name '*.so' -type f -not -path '*/CMakeFiles/*')
  # Two examples, each built with CMake and with make.
  [ "$ran" -eq 4 ] || fail "ran $ran example modules, not the 4 that the two builds of the two examples make"
}

check_prefix() {
  local prefix=$work/prefix moved=$work/moved example
  logged "cmake --install $build_dir into a fresh prefix" \
    cmake --install "$build_dir" --prefix "$prefix"
  check_layout "$prefix"
  check_no_build_tree "$prefix"
  check_runpaths "$prefix"
  check_pkgconfig_flags "$prefix" pkg-config
  mv "$prefix" "$moved"
  check_resolved_inside "$moved" "$moved/bin/rtc-manager"
  check_resolved_inside "$moved" "$moved/lib/tolvane/modules/Tolvane.so"
  check_echo "$moved/bin/rtc-manager" "$moved/share/tolvane/rtc.conf"
  check_consumers "$moved"
  check_versions "$moved"
  mkdir -p "$work/examples"
  for example in examples/counter examples/printer; do
    if [ -d "$example" ]; then build_example "$moved" "$top/$example"; fi
  done
  run_examples "$moved"
}

# The package's shlibs names the public libraries, each with its soname's version, and not
# the module, a plugin without a soname.
check_shlibs() {
  local deb=$1 shlibs
  shlibs=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs) || fail "$deb has no shlibs file"
  [ "$(cut -d' ' -f1,2 <<<"$shlibs" | sort | tr '\n' ,)" = "librtc-corba 1,librtc-core 1," ] ||
    fail "$deb's shlibs does not name librtc-core 1 and librtc-corba 1 alone: $shlibs"
}

# The installed package's pkg-config flags name /usr as Debian's own do: no run path.
check_system_pkgconfig() {
  local flags
  flags=$(pkg-config --cflags --libs rtc-corba) || fail "pkg-config --cflags --libs rtc-corba failed for the package"
  [[ $flags != *rpath* ]] || fail "the package's pkg-config flags carry a run path to a system folder: $flags"
  [ "$(pkg-config --variable=moduledir rtc-core)" = /usr/lib/tolvane/modules ] ||
    fail "the package's moduledir is $(pkg-config --variable=moduledir rtc-core), not /usr/lib/tolvane/modules"
}

check_deb() {
  local deb
  logged "cpack -G DEB in $build_dir" \
    cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/deb"
  ! grep -i -A4 warning "$work/step.log" >&2 || fail "cpack -G DEB warned (above)"
  deb=$(find "$work/deb" -maxdepth 1 -name "tolvane_*_$(dpkg --print-architecture).deb")
  [ -n "$deb" ] || fail "cpack made no tolvane_VERSION_ARCH.deb: $(ls "$work/deb")"
  check_shlibs "$deb"
  # One run at a time installs the package on this machine.
  exec 9>"${TMPDIR:-/tmp}/tolvane-kit-check.lock"
  flock -w 600 9 || fail "another kit-check has held the package's lock for 10 minutes"
  if dpkg-query -W -f='${Status}' tolvane 2>/dev/null | grep -q 'install ok installed'; then
    fail "the package tolvane is installed already; this check installs and removes it (apt-get purge tolvane)"
  fi
  apt install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install $deb failed"; }
  installed_deb=yes
  check_echo /usr/bin/rtc-manager /usr/share/tolvane/rtc.conf
  check_system_pkgconfig
  apt purge tolvane >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get purge tolvane failed"; }
  installed_deb=no
  [ ! -e /usr/bin/rtc-manager ] || fail "/usr/bin/rtc-manager is still there after apt-get purge tolvane"
}

check_prefix
check_deb
echo "kit-check: the installed, moved and packaged kit works" >&2
