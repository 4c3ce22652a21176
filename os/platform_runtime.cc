// The platform calls that Windows and the standard library alone make the
// same way, through the language's own library: compiled with
// platform_windows.cc or platform_std.cc, never with platform_posix.cc.

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "os/platform.h"

namespace quillet::platform {

std::FILE* open_existing(const std::string& path) {
  // Appending writes from the start of a file that is empty when writing
  // begins, and opening for appending never empties it.
  return std::fopen(path.c_str(), "ab");
}

namespace {

namespace fs = std::filesystem;

// The path of `name` in `folder`: these calls work on paths.
fs::path in(const Handle& folder, const std::string& name) {
  return fs::path(folder.path) / name;
}

}  // namespace

// Neither starts a write to the disk without waiting for it.
void start_writeback(std::FILE* file) { static_cast<void>(std::fflush(file)); }

bool copy_permissions(const std::string& from, const Handle& folder,
                      const std::string& name) {
  std::error_code ec;
  const fs::perms bits = fs::status(from, ec).permissions();
  if (ec) return false;
  fs::permissions(in(folder, name), bits, ec);
  return !ec;
}

// Neither can swap two files: answers only whether `b` is there.
Exchange exchange(const Handle& folder, const std::string& a,
                  const std::string& b) {
  static_cast<void>(a);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(in(folder, b), ec);
  if (status.type() == fs::file_type::not_found) return Exchange::kNoTarget;
  return ec ? Exchange::kFailed : Exchange::kUnsupported;
}

bool rename(const Handle& folder, const std::string& from,
            const std::string& to) {
  // Replaces an existing `to` on Windows as well, unlike std::rename there.
  std::error_code ec;
  fs::rename(in(folder, from), in(folder, to), ec);
  return !ec;
}

bool remove(const Handle& folder, const std::string& name) {
  std::error_code ec;
  fs::remove(in(folder, name), ec);
  return !ec;
}

bool may_follow_link(const std::string& /*link*/,
                     const std::string& /*folder*/) {
  // Neither Windows nor the standard library alone has sticky folders.
  return true;
}

void copy_owner_and_attributes(const std::string& /*from*/,
                               const Handle& /*folder*/,
                               const std::string& /*name*/) {
  // Neither has an owner that a program may set, nor attributes of the
  // kind that Linux copies.
}

}  // namespace quillet::platform
