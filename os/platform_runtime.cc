// The members of Files that Windows and the standard library alone define
// the same way, through the language's own library and by names: compiled
// with platform_windows.cc or platform_std.cc, never with platform_posix.cc.
// What works in a held folder is each one's own: Windows reaches long paths
// by calls of its own.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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
  return platform::input_over(file, path.string());
}

// Neither tells what file system a file is on: the stamp, where there is
// one, is what they go by.
bool platform::stamp_sees_mapped_writes(std::FILE* /*file*/) { return true; }

std::optional<std::string> Files::read_link(const Handle& folder,
                                            const std::string& name) {
  std::error_code ec;
  const fs::path link = in(folder, name);
  if (!fs::is_symlink(fs::symlink_status(link, ec))) return std::nullopt;
  fs::path target = fs::read_symlink(link, ec);
  if (ec) return std::nullopt;
  return target.string();
}

// Neither reads a folder's names a few at a time through a call of its own:
// the names are read first, then visited.
bool Files::each_name(const Handle& folder,
                      const std::function<bool(const std::string&)>& visit) {
  const std::optional<std::vector<std::string>> names = names_in(folder);
  if (!names) return false;
  for (const std::string& name : *names) {
    if (!visit(name)) break;
  }
  return true;
}

// Neither flushes a whole file system and reports its failed write-backs:
// each file is flushed by itself.
bool Files::syncs_file_system() { return false; }
bool Files::sync_file_system(const Handle& /*held*/) { return false; }

// Neither starts a write to the disk without waiting for it.
void FileSink::start_writeback() { static_cast<void>(std::fflush(file_)); }

// Neither has an owner that a program may set, nor attributes of the kind
// that Linux copies.
void Files::copy_owner_and_attributes(const Handle& /*from*/,
                                      OutputFile& /*to*/) {}

}  // namespace quillet
