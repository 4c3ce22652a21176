// Outputs written to temporaries and renamed into place, or written through
// to what their names lead to.

#include "driver/output_files.h"

#include <cassert>
#include <cstdint>
#include <random>

namespace quillet {

namespace fs = std::filesystem;

namespace {

// A name in the directory of `path` that no file there is likely to have:
// hidden where a leading full stop hides, and random, since another run may
// be writing beside it.
fs::path temporary_name(const fs::path& path) {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (std::uint64_t bits = random(); suffix.size() < 12; bits >>= 4) {
    suffix += kDigits[bits & 0xF];
  }
  std::string name = ".";
  name += path.filename().string();
  name += '.';
  name += suffix;
  fs::path temporary = path;
  temporary.replace_filename(name);
  return temporary;
}

}  // namespace

OutputFiles::OutputFiles(std::span<const std::string> names, Files& files)
    : files_(files), outputs_(names.size()) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    Output& output = outputs_[k];
    const std::optional<fs::path> end = follow_links(names[k]);
    if (!end) continue;  // kUnusable
    output.path = *end;
    switch (files_.kind(output.path)) {
      case FileKind::kNone:
        output.kind = Kind::kNew;
        break;
      case FileKind::kRegular:
        output.kind = files_.link_count(output.path) > 1 ? Kind::kInPlace
                                                         : Kind::kReplace;
        break;
      case FileKind::kOther:
        output.kind = Kind::kDirect;
        break;
      case FileKind::kDirectory:
      case FileKind::kUnknown:
        break;  // kUnusable
    }
  }
}

OutputFiles::~OutputFiles() { discard_all(); }

// The end of the chain of symbolic links that starts at `path`, or nothing
// for a chain that does not end (a loop) within the 40 links that systems
// follow.
std::optional<fs::path> OutputFiles::follow_links(fs::path path) const {
  constexpr int kMaxLinks = 40;
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::optional<fs::path> target = files_.link_target(path);
    if (!target) return path;
    path = target->is_absolute() ? *std::move(target)
                                 : path.parent_path() / *target;
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> OutputFiles::shared_file()
    const {
  // Devices and FIFOs may take several outputs; files that do not exist yet
  // are one only if both names end in one place.
  auto comparable = [](const Output& first, const Output& second) {
    auto regular = [](const Output& o) {
      return o.kind == Kind::kReplace || o.kind == Kind::kInPlace;
    };
    return (regular(first) && regular(second)) ||
           (first.kind == Kind::kNew && second.kind == Kind::kNew);
  };
  for (std::size_t a = 0; a < outputs_.size(); ++a) {
    for (std::size_t b = a + 1; b < outputs_.size(); ++b) {
      if (comparable(outputs_[a], outputs_[b]) &&
          files_.same_file(outputs_[a].path, outputs_[b].path)) {
        return std::pair{a, b};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> OutputFiles::open() {
  for (std::size_t k = 0; k < outputs_.size(); ++k) {
    if (!open_one(outputs_[k])) {
      discard_all();
      return k;
    }
  }
  // All are open: only now is an output written in place emptied.
  for (std::size_t k = 0; k < outputs_.size(); ++k) {
    if (outputs_[k].kind == Kind::kInPlace && !files_.empty(outputs_[k].path)) {
      discard_all();
      return k;
    }
  }
  return std::nullopt;
}

bool OutputFiles::open_one(Output& output) {
  switch (output.kind) {
    case Kind::kUnusable:
      return false;
    case Kind::kInPlace:
    case Kind::kDirect:
      output.file = files_.open_existing(output.path);
      return output.file != nullptr;
    case Kind::kNew:
    case Kind::kReplace:
      break;
  }
  // A replaced output's temporary is its owner's alone until it has the
  // output's bits, so nothing written to it is readable by more than that.
  const bool keeps_bits = output.kind == Kind::kReplace;
  // Names are random: a name taken is a rare event, met by another draw. It
  // counts as taken only when the create itself says so, since another run
  // may take it between any look and the create.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fs::path temporary = temporary_name(output.path);
    NewFile made = files_.create_new(temporary, keeps_bits);
    if (made.taken) continue;
    if (made.file == nullptr) return false;
    output.file = std::move(made.file);
    output.temporary = std::move(temporary);
    return !keeps_bits ||
           files_.copy_permissions(output.path, output.temporary);
  }
  return false;
}

ByteSink& OutputFiles::sink(std::size_t k) {
  assert(outputs_[k].file != nullptr);
  return *outputs_[k].file;
}

std::vector<bool> OutputFiles::close() {
  std::vector<bool> closed(outputs_.size());
  for (std::size_t k = 0; k < outputs_.size(); ++k) {
    closed[k] = outputs_[k].file != nullptr && outputs_[k].file->close();
    outputs_[k].file.reset();
  }
  return closed;
}

std::vector<bool> OutputFiles::commit() {
  std::vector<bool> placed(outputs_.size(), true);
  for (std::size_t k = 0; k < outputs_.size(); ++k) {
    Output& output = outputs_[k];
    if (output.temporary.empty()) continue;
    placed[k] = files_.rename(output.temporary, output.path);
    if (placed[k]) output.temporary.clear();
  }
  return placed;
}

void OutputFiles::discard(Output& output) {
  output.file.reset();
  if (output.temporary.empty()) return;
  // Best effort: nothing is lost if it stays.
  static_cast<void>(files_.remove(output.temporary));
  output.temporary.clear();
}

void OutputFiles::discard_all() {
  for (Output& output : outputs_) discard(output);
}

}  // namespace quillet
