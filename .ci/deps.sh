# shellcheck shell=bash
# Sourced by every CI script: what a step needs from Debian's packages,
# found by what is installed rather than guessed. A script names what it
# needs with the need_* functions, then calls install_needed, which runs
# apt-get once for whatever is missing.

ci_missing=()

# need_command COMMAND PACKAGE: PACKAGE unless COMMAND is on PATH.
need_command() {
  command -v "$1" > /dev/null || ci_missing+=("$2")
}

# need_file PATH PACKAGE: PACKAGE unless PATH exists.
need_file() {
  [ -e "$1" ] || ci_missing+=("$2")
}

# CMake, the compiler and make, which a CMake package only recommends.
need_build_tools() {
  need_command cmake cmake
  need_command g++ g++
  need_command make make
}

# GoogleTest and GoogleMock for CMake's find_package(GTest), under the
# multiarch library folder (Debian, Ubuntu) or the plain one.
need_gtest() {
  local config
  for config in /usr/lib/*/cmake/GTest/GTestConfig.cmake \
    /usr/lib/cmake/GTest/GTestConfig.cmake \
    /usr/lib64/cmake/GTest/GTestConfig.cmake; do
    [ -f "$config" ] && return 0
  done
  ci_missing+=(libgtest-dev libgmock-dev)
}

install_needed() {
  [ ${#ci_missing[@]} -gt 0 ] || return 0
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${ci_missing[@]}"
  ci_missing=()
}
