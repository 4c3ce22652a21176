// The members of Files that Windows and the standard library alone define
// the same way, through the language's own library: compiled with
// platform_windows.cc or platform_std.cc, never with platform_posix.cc.

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "os/files.h"
#include "os/platform.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// The path of `name` in `folder`: these calls work on paths.
fs::path in(const Handle& folder, const std::string& name) {
  return fs::path(folder.path) / name;
}

}  // namespace

std::unique_ptr<InputFile> Files::open_input(const fs::path& path) {
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return nullptr;
  return platform::input_over(file);
}

std::unique_ptr<OutputFile> Files::open_existing(const fs::path& path) {
  // Appending writes from the start of a file that is empty when writing
  // begins, and opening for appending never empties it.
  std::FILE* file = std::fopen(path.string().c_str(), "ab");
  if (file == nullptr) return nullptr;
  return std::make_unique<FileSink>(file);
}

// Neither starts a write to the disk without waiting for it.
void FileSink::start_writeback() { static_cast<void>(std::fflush(file_)); }

bool Files::copy_permissions(const fs::path& from, const Handle& folder,
                             const std::string& name) {
  std::error_code ec;
  const fs::perms bits = fs::status(from, ec).permissions();
  if (ec) return false;
  fs::permissions(in(folder, name), bits, ec);
  return !ec;
}

// Neither can swap two files: answers only whether `b` is there.
Exchange Files::exchange(const Handle& folder, const std::string& a,
                         const std::string& b) {
  static_cast<void>(a);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(in(folder, b), ec);
  if (status.type() == fs::file_type::not_found) return Exchange::kNoTarget;
  return ec ? Exchange::kFailed : Exchange::kUnsupported;
}

bool Files::rename(const Handle& folder, const std::string& from,
                   const std::string& to) {
  // Replaces an existing `to` on Windows as well, unlike std::rename there.
  std::error_code ec;
  fs::rename(in(folder, from), in(folder, to), ec);
  return !ec;
}

bool Files::remove(const Handle& folder, const std::string& name) {
  std::error_code ec;
  fs::remove(in(folder, name), ec);
  return !ec;
}

// Neither Windows nor the standard library alone has sticky folders.
bool Files::may_follow_link(const fs::path& /*link*/) { return true; }

// Neither has an owner that a program may set, nor attributes of the kind
// that Linux copies.
void Files::copy_owner_and_attributes(const fs::path& /*from*/,
                                      const Handle& /*folder*/,
                                      const std::string& /*name*/) {}

}  // namespace quillet
