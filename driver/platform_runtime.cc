// The platform calls that Windows and the standard library alone make the
// same way, through the language's own library: compiled with
// platform_windows.cc or platform_std.cc, never with platform_posix.cc.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "driver/platform.h"

namespace quillet::platform {

std::FILE* open_existing(const std::string& path) {
  // Appending writes from the start of a file that is empty when writing
  // begins, and opening for appending never empties it.
  return std::fopen(path.c_str(), "ab");
}

bool replace_file(const std::string& from, const std::string& to) {
  // Replaces an existing `to` on Windows as well, unlike std::rename there.
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

void catch_ending_signals(void (*handler)(int)) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    static_cast<void>(std::signal(signal_number, handler));
  }
}

void remove_in_handler(const char* path) {
  static_cast<void>(std::remove(path));
}

}  // namespace quillet::platform
