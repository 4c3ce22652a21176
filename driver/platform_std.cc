// The platform calls by the standard library alone, for a platform that is
// neither POSIX nor Windows. What it cannot do: open a FIFO without waiting
// for a reader, keep a new file from others (owner_only), reopen closed
// standard descriptors, and catch more than interrupt and termination.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "driver/platform.h"

namespace quillet::platform {

namespace fs = std::filesystem;

std::string_view name() { return "std"; }

void prepare_process() {}

void binary_output(std::FILE* /*stream*/) {}

Created create_new(const std::string& path, bool owner_only) {
  static_cast<void>(owner_only);
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file != nullptr) return {.file = file};
  // The standard names no error for an exclusive create: a look tells.
  std::error_code ec;
  return {.taken = fs::exists(fs::symlink_status(path, ec))};
}

std::FILE* open_existing(const std::string& path) {
  // Appending writes from the start of a file that is empty when writing
  // begins, and opening for appending never empties it.
  return std::fopen(path.c_str(), "ab");
}

bool replace_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

std::uintmax_t hard_link_count(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t links = fs::hard_link_count(path, ec);
  return ec ? 0 : links;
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
