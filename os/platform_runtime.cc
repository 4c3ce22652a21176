// The members of Files that Windows and the standard library alone define
// the same way, through the language's own library and by names: compiled
// with platform_windows.cc or platform_std.cc, never with platform_posix.cc.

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
  return platform::input_over(file, path.string());
}

std::optional<std::string> Files::read_link(const Handle& folder,
                                            const std::string& name) {
  std::error_code ec;
  const fs::path link = in(folder, name);
  if (!fs::is_symlink(fs::symlink_status(link, ec))) return std::nullopt;
  fs::path target = fs::read_symlink(link, ec);
  if (ec) return std::nullopt;
  return target.string();
}

std::optional<std::vector<std::string>> Files::names_in(const Handle& folder) {
  std::error_code ec;
  std::vector<std::string> found;
  for (fs::directory_iterator it(folder.path, ec), end; !ec && it != end;
       it.increment(ec)) {
    found.push_back(it->path().filename().string());
  }
  if (ec) return std::nullopt;
  return found;
}

std::optional<std::string> Files::read_small_file(const Handle& folder,
                                                  const std::string& name,
                                                  std::size_t most) {
  const fs::path path = in(folder, name);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || status.type() != fs::file_type::regular) return std::nullopt;
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0 &&
         bytes.size() + got <= most) {
    bytes.append(block, got);
  }
  const bool whole = std::feof(file) != 0 && std::ferror(file) == 0;
  static_cast<void>(std::fclose(file));
  if (!whole) return std::nullopt;
  return bytes;
}

bool Files::copy_into(const Handle& from, OutputFile& to) {
  if (!to.empty()) return false;
  std::FILE* file = std::fopen(from.path.c_str(), "rb");
  if (file == nullptr) return false;
  char block[1 << 16];
  bool written = true;
  std::size_t got = 0;
  while (written && (got = std::fread(block, 1, sizeof block, file)) > 0) {
    written = to.write(block, got);
  }
  const bool read_all = std::ferror(file) == 0;
  static_cast<void>(std::fclose(file));
  return written && read_all && to.sync();
}

ExistingFile Files::open_existing(const Handle& folder,
                                  const std::string& name) {
  const fs::path path = in(folder, name);
  // Looked at first, then opened: neither platform opens a file and looks
  // at it through the same handle in its standard library.
  std::optional<Entry> entry = look(folder, name);
  if (!entry) return {};
  // Appending writes from the start of a file that is empty when writing
  // begins, and opening for appending never empties it.
  std::FILE* file = std::fopen(path.string().c_str(), "ab");
  if (file == nullptr) return {};
  return {.file = std::make_unique<FileSink>(file, false, path.string()),
          .entry = *std::move(entry)};
}

// Neither starts a write to the disk without waiting for it.
void FileSink::start_writeback() { static_cast<void>(std::fflush(file_)); }

bool Files::copy_permissions(const Handle& from, OutputFile& to) {
  // The read, write and execute bits alone (on Windows, whether the file is
  // read-only).
  std::error_code ec;
  const fs::perms bits =
      fs::status(from.path, ec).permissions() &
      (fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  if (ec || to.path().empty()) return false;
  fs::permissions(to.path(), bits, ec);
  return !ec;
}

// Neither has an owner that a program may set, nor attributes of the kind
// that Linux copies.
void Files::copy_owner_and_attributes(const Handle& /*from*/,
                                      OutputFile& /*to*/) {}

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

}  // namespace quillet
