// The platform by the standard library alone, for a platform that is neither
// POSIX nor Windows. What it cannot do: open a FIFO without waiting
// for a reader, keep a new file from others (owner_only), reopen closed
// standard descriptors, catch more than interrupt and termination or hold
// one back other than by noting it in its handler, lock out
// another run, swap two files, flush a file or a folder to the disk, and
// tell whether an open file has changed. The calls it makes as Windows does
// are in platform_runtime.cc.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "os/files.h"
#include "os/platform.h"
#include "os/process.h"

namespace quillet {

namespace fs = std::filesystem;

std::string_view platform_name() { return "std"; }

PreparedProcess prepare_process() { return {}; }

std::unique_ptr<OutputFile> console_output(std::FILE* stream) {
  return std::make_unique<FileSink>(stream);
}

void binary_output(std::FILE* /*stream*/) {}

unsigned usable_cpus() {
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus > 0 ? cpus : 1;
}

namespace {

// The path of `name` in `folder`: the standard library works on paths.
fs::path in(const Handle& folder, const std::string& name) {
  return fs::path(folder.path) / name;
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM};

void (*remove_files_on_signal)() = nullptr;

// While the signals are held, a signal is noted here, and raised again at
// the release.
volatile std::sig_atomic_t holding = 0;
volatile std::sig_atomic_t waiting = 0;

extern "C" void remove_files_and_die(int signal_number) {
  if (holding != 0) {
    waiting = signal_number;
    // Some platforms take the handler away as they call it.
    static_cast<void>(std::signal(signal_number, remove_files_and_die));
    return;
  }
  remove_files_on_signal();
  static_cast<void>(std::signal(signal_number, SIG_DFL));
  static_cast<void>(std::raise(signal_number));
}

}  // namespace

void platform::catch_ending_signals(void (*remove_files)()) {
  remove_files_on_signal = remove_files;
  for (const int signal_number : kEndingSignals) {
    // The standard library tells what was there only by replacing it.
    if (std::signal(signal_number, remove_files_and_die) == SIG_IGN) {
      static_cast<void>(std::signal(signal_number, SIG_IGN));
    }
  }
}

void platform::hold_ending_signals() { holding = 1; }

void platform::release_ending_signals() {
  holding = 0;
  if (const int signal_number = waiting; signal_number != 0) {
    waiting = 0;
    static_cast<void>(std::raise(signal_number));
  }
}

// Nothing here lists a folder safely in a handler: an empty one goes.
void platform::remove_folder_in_handler(const char* path) {
  static_cast<void>(std::remove(path));
}

void platform::remove_in_handler(const char* path) {
  static_cast<void>(std::remove(path));
}

Handle::~Handle() = default;

std::unique_ptr<Handle> Files::open_folder(const Handle* in,
                                           const std::string& name) {
  const fs::path path =
      in == nullptr ? fs::path(name) : fs::path(in->path) / name;
  // By name alone, a look and then a use: a link at `name` is refused, as
  // the platforms with descriptors refuse it, but the two may see two
  // things.
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec)) ||
      !fs::is_directory(fs::status(path, ec))) {
    return nullptr;
  }
  auto held = std::make_unique<Handle>();
  held->path = path.string();
  return held;
}

namespace {

// What stands at `path`, not followed: the standard library's view of it,
// with the canonical path of what it leads to for its identity.
std::optional<Entry> entry_at(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  Entry entry;
  switch (status.type()) {
    case fs::file_type::not_found:
      return Entry{};
    case fs::file_type::regular:
      entry.kind = FileKind::kRegular;
      break;
    case fs::file_type::directory:
      entry.kind = FileKind::kDirectory;
      break;
    case fs::file_type::symlink:
      entry.kind = FileKind::kLink;
      break;
    case fs::file_type::none:
    case fs::file_type::unknown:
      return std::nullopt;
    default:
      entry.kind = FileKind::kOther;
      break;
  }
  if (ec) return std::nullopt;
  entry.links =
      entry.kind == FileKind::kLink ? 1 : fs::hard_link_count(path, ec);
  entry.mode =
      static_cast<std::uint32_t>(status.permissions() & fs::perms::mask);
  const fs::path place = fs::canonical(path, ec);
  if (!ec) entry.identity = place.string();
  return entry;
}

}  // namespace

std::optional<Entry> Files::look(const Handle& folder,
                                 const std::string& name) {
  return entry_at(fs::path(folder.path) / name);
}

std::optional<Entry> Files::look(const Handle& held) {
  return entry_at(held.path);
}

// The standard library tells an open file by nothing but the name it was
// opened by.
std::string platform::identity_of(std::FILE* /*file*/,
                                  const std::string& path) {
  const std::optional<Entry> entry = entry_at(path);
  return entry ? entry->identity : std::string();
}

std::unique_ptr<Handle> Files::open_file(const Handle& folder,
                                         const std::string& name,
                                         bool /*writing*/) {
  const fs::path path = fs::path(folder.path) / name;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return nullptr;
  auto held = std::make_unique<Handle>();
  held->path = path.string();
  return held;
}

bool Files::same_file(const std::string& a, const std::string& b) {
  // Names of one file, by whatever link: the standard library tells that
  // though it tells no identity.
  std::error_code ec;
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec) &&
         !ec;
}

bool Files::identity_stays_with_file() { return false; }

LockState Files::try_lock(Handle& held) {
  static_cast<void>(held);
  return LockState::kTaken;
}

std::size_t Files::name_limit(const Handle& folder) {
  static_cast<void>(folder);
  return 255;
}

NewFile Files::create_new(const Handle& folder, const std::string& name,
                          bool owner_only) {
  static_cast<void>(owner_only);
  const fs::path path = in(folder, name);
  std::FILE* file = std::fopen(path.string().c_str(), "wbx");
  if (file != nullptr) {
    return {.file = std::make_unique<FileSink>(file, true, path.string())};
  }
  // The standard names no error for an exclusive create: a look tells.
  std::error_code ec;
  return {.file = nullptr, .taken = fs::exists(fs::symlink_status(path, ec))};
}

bool FileSink::sync() { return file_ != nullptr && std::fflush(file_) == 0; }

bool FileSink::empty() {
  // By its name: the standard library empties no open stream.
  std::error_code ec;
  if (file_ == nullptr || std::fflush(file_) != 0 || path_.empty())
    return false;
  fs::resize_file(path_, 0, ec);
  return !ec && std::fseek(file_, 0, SEEK_SET) == 0;
}

std::intptr_t FileSink::native() const { return -1; }

bool Files::sync_folder(const Handle& folder) {
  static_cast<void>(folder);
  return true;
}

std::optional<platform::Stamp> platform::stamp(std::FILE* file) {
  static_cast<void>(file);
  return std::nullopt;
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
  std::optional<std::string> bytes = platform::read_whole(file, most);
  static_cast<void>(std::fclose(file));
  return bytes;
}

bool Files::copy_into(const Handle& from, OutputFile& to) {
  std::FILE* file = std::fopen(from.path.c_str(), "rb");
  if (file == nullptr) return false;
  const bool copied = platform::copy_stream(file, to);
  static_cast<void>(std::fclose(file));
  return copied;
}

ExistingFile Files::open_existing(const Handle& folder,
                                  const std::string& name) {
  const fs::path path = in(folder, name);
  // Looked at first, then opened: the standard library does not open a
  // file and look at it through the same handle.
  std::optional<Entry> entry = look(folder, name);
  if (!entry) return {};
  // Appending writes from the start of a file that is empty when writing
  // begins, and opening for appending never empties it.
  std::FILE* file = std::fopen(path.string().c_str(), "ab");
  if (file == nullptr) return {};
  return {.file = std::make_unique<FileSink>(file, false, path.string()),
          .entry = *std::move(entry)};
}

bool Files::copy_permissions(const Handle& from, OutputFile& to) {
  // The read, write and execute bits alone.
  std::error_code ec;
  const fs::perms bits =
      fs::status(from.path, ec).permissions() &
      (fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  if (ec || to.path().empty()) return false;
  fs::permissions(to.path(), bits, ec);
  return !ec;
}

bool Files::copy_permissions(const Handle& from, const Handle& to) {
  std::error_code ec;
  const fs::perms bits =
      fs::status(from.path, ec).permissions() &
      (fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  if (ec) return false;
  fs::permissions(to.path, bits, ec);
  return !ec;
}

bool Files::make_folder(const Handle& folder, const std::string& name,
                        bool* taken) {
  const fs::path path = in(folder, name);
  std::error_code ec;
  if (fs::create_directory(path, ec) && !ec) return true;
  // create_directory answers false, with no error, for a folder that is
  // there already; a file or a link of that name is an error.
  if (taken != nullptr) {
    *taken = fs::exists(fs::symlink_status(path, ec));
  }
  return false;
}

bool Files::remove_folder(const Handle& folder, const std::string& name) {
  std::error_code ec;
  fs::remove(in(folder, name), ec);
  return !ec;
}

// Cannot swap two files: answers only whether `b` is there.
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
  // Replaces an existing `to` on Windows as well, unlike std::rename there,
  // should this platform be built there.
  std::error_code ec;
  fs::rename(in(folder, from), in(folder, to), ec);
  return !ec;
}

bool Files::remove(const Handle& folder, const std::string& name) {
  const fs::path path = in(folder, name);
  std::error_code ec;
  fs::remove(path, ec);
  if (!ec) return true;
  // Windows, should this platform be built there, refuses to remove a
  // read-only file, as an earlier listing whose attribute the new one took
  // is: the files removed here are the run's own to remove, so the attribute
  // is cleared first, and set again when the removal fails all the same.
  const fs::perms bits = fs::symlink_status(path, ec).permissions();
  if (ec || (bits & fs::perms::owner_write) != fs::perms::none) return false;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
  if (ec) return false;
  fs::remove(path, ec);
  if (!ec) return true;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove, ec);
  return false;
}

}  // namespace quillet
