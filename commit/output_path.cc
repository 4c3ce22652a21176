// The walk of an output's path.

#include "commit/output_path.h"

#include <deque>
#include <utility>

namespace quillet {

namespace fs = std::filesystem;

namespace {

constexpr int kMostLinks = 40;

// The parts of `path` to walk, in order, and whether it starts at the root.
// A root name (a drive, on Windows) stays part of the root.
void push_parts(const fs::path& path, std::deque<std::string>& parts) {
  std::deque<std::string> mine;
  for (const fs::path& part : path.relative_path()) {
    mine.push_back(part.string());
  }
  // A path that ends in a separator ends in an empty part: it names no
  // file, and the walk refuses it at its end.
  parts.insert(parts.begin(), mine.begin(), mine.end());
}

// Whether the link `link`, standing in `folder`, may be followed.
bool may_follow(const Entry& folder, const Entry& link) {
  return link.mine || !folder.open_sticky() || folder.owner == link.owner;
}

}  // namespace

std::optional<OutputPlace> find_output_place(Files& files,
                                             const fs::path& path) {
  std::deque<std::string> parts;
  push_parts(path, parts);
  if (parts.empty()) return std::nullopt;
  std::unique_ptr<Handle> folder = files.open_folder(
      nullptr, path.has_root_path() ? path.root_path().string() : ".");
  int links = 0;
  while (folder != nullptr) {
    const std::optional<Entry> folder_entry = files.look(*folder);
    if (!folder_entry) return std::nullopt;
    const std::string part = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    if (part.empty() || (last && (part == "." || part == ".."))) {
      return std::nullopt;
    }
    if (part == "." || part == "..") {
      folder = files.open_folder(folder.get(), part);
      continue;
    }
    const std::optional<Entry> entry = files.look(*folder, part);
    if (!entry) return std::nullopt;
    if (entry->kind == FileKind::kLink) {
      if (++links > kMostLinks || !may_follow(*folder_entry, *entry)) {
        return std::nullopt;
      }
      const std::optional<std::string> target = files.read_link(*folder, part);
      if (!target || target->empty()) return std::nullopt;
      const fs::path to(*target);
      push_parts(to, parts);
      if (to.has_root_path()) {
        folder = files.open_folder(nullptr, to.root_path().string());
      }
      if (parts.empty()) return std::nullopt;
      continue;
    }
    if (last) {
      return OutputPlace{.folder = std::move(folder),
                         .folder_entry = *folder_entry,
                         .name = part,
                         .entry = *entry};
    }
    folder = files.open_folder(folder.get(), part);
  }
  return std::nullopt;
}

}  // namespace quillet
