#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and any packages given
# as arguments, when any is missing. Fails when apt-get does.
set -euo pipefail

# help2man makes the man pages at build time. libomniorb4-dev ships omniORB's SSL transport
# (libomnisslTP4, sslContext.h), libssl-dev its OpenSSL headers; openssl makes the tests'
# certificates and tcpdump watches their link.
# clang, libclang-rt-14-dev (libFuzzer and clang's sanitizer runtimes) and llvm (llvm-symbolizer,
# for readable reports) serve the fuzzer; GCC's sanitizer runtimes come with build-essential.
packages=(build-essential cmake ninja-build pkg-config libomniorb4-dev omniidl omniorb omniorb-nameserver
          libgtest-dev libgmock-dev iproute2 clang libclang-rt-14-dev llvm help2man
          libssl-dev openssl tcpdump "$@")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "installing: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
