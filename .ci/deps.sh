# shellcheck shell=bash
# Sourced by every CI script: what a step needs from Debian's packages,
# found by what is installed rather than guessed. A script names what it
# needs with the need_* functions, then calls install_needed, which runs
# apt-get once for whatever is missing. within puts a time limit on a
# command.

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
  within 600 "apt-get update" apt-get update
  within 1200 "apt-get install ${ci_missing[*]}" \
    env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${ci_missing[@]}"
  ci_missing=()
}

# within SECONDS WHAT COMMAND [ARG...]: runs COMMAND (a program, not a shell
# function) and answers its status; a COMMAND still running after SECONDS is
# stopped, and within answers 124 with a message naming WHAT, so that a
# deadlock or a hang fails CI instead of holding it. Each bound is generous,
# several times what the command takes on two cores, and none is over 30
# minutes, so that a run that hangs still ends well within CI's own limit.
# The message goes to standard error, wherever the caller sends that.
#
# Past the bound COMMAND and all it started (timeout's process group) get
# SIGTERM, and SIGKILL 30 s later. Run by hand at a terminal, COMMAND stays in
# the terminal's process group instead (timeout --foreground), so that
# Ctrl-C still reaches it; only COMMAND itself is then stopped at the bound.
within() {
  local seconds=$1 what=$2 started=$SECONDS status=0
  shift 2
  local mode=()
  [ -t 0 ] && mode=(--foreground)
  timeout "${mode[@]}" --kill-after=30 "$seconds" "$@" || status=$?
  if [ "$status" -ne 0 ] && [ $((SECONDS - started)) -ge "$seconds" ]; then
    echo "${0##*/}: $what did not end within its limit of $seconds s;" \
      "stopped (a deadlock or a hang?)" >&2
    return 124
  fi
  return "$status"
}
