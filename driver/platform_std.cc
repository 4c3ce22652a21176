// The platform calls by the standard library alone, for a platform that is
// neither POSIX nor Windows. What it cannot do: open a FIFO without waiting
// for a reader, keep a new file from others (owner_only), reopen closed
// standard descriptors, and catch more than interrupt and termination. The
// calls it makes as Windows does are in platform_runtime.cc.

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

std::uintmax_t hard_link_count(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t links = fs::hard_link_count(path, ec);
  return ec ? 0 : links;
}

}  // namespace quillet::platform
