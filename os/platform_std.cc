// The platform calls by the standard library alone, for a platform that is
// neither POSIX nor Windows. What it cannot do: open a FIFO without waiting
// for a reader, keep a new file from others (owner_only), reopen closed
// standard descriptors, catch more than interrupt and termination or hold
// one back other than by noting it in its handler, lock out
// another run, swap two files, flush a file or a folder to the disk, and
// tell whether an open file has changed. The calls it makes as Windows does
// are in platform_runtime.cc.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "os/platform.h"

namespace quillet::platform {

namespace fs = std::filesystem;

std::string_view name() { return "std"; }

void prepare_process() {}

void binary_output(std::FILE* /*stream*/) {}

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

void catch_ending_signals(void (*remove_files)()) {
  remove_files_on_signal = remove_files;
  for (const int signal_number : kEndingSignals) {
    // The standard library tells what was there only by replacing it.
    if (std::signal(signal_number, remove_files_and_die) == SIG_IGN) {
      static_cast<void>(std::signal(signal_number, SIG_IGN));
    }
  }
}

void hold_ending_signals() { holding = 1; }

void release_ending_signals() {
  holding = 0;
  if (const int signal_number = waiting; signal_number != 0) {
    waiting = 0;
    static_cast<void>(std::raise(signal_number));
  }
}

void remove_in_handler(const char* path) {
  static_cast<void>(std::remove(path));
}

Handle::~Handle() = default;

std::unique_ptr<Handle> hold(const std::string& path, bool folder) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || (folder != (status.type() == fs::file_type::directory))) {
    return nullptr;
  }
  auto held = std::make_unique<Handle>();
  held->path = path;
  return held;
}

std::string identity(const Handle& held) {
  std::error_code ec;
  const fs::path place = fs::canonical(held.path, ec);
  return ec ? std::string() : place.string();
}

bool lock(Handle& held) {
  static_cast<void>(held);
  return true;
}

std::size_t name_limit(const Handle& folder) {
  static_cast<void>(folder);
  return 255;
}

Created create_new(const Handle& folder, const std::string& name,
                   bool owner_only) {
  static_cast<void>(owner_only);
  const fs::path path = in(folder, name);
  std::FILE* file = std::fopen(path.string().c_str(), "wbx");
  if (file != nullptr) return {.file = file};
  // The standard names no error for an exclusive create: a look tells.
  std::error_code ec;
  return {.taken = fs::exists(fs::symlink_status(path, ec))};
}

bool sync_file(std::FILE* file) { return std::fflush(file) == 0; }

bool sync_folder(const Handle& folder) {
  static_cast<void>(folder);
  return true;
}

std::optional<Stamp> stamp(std::FILE* file) {
  static_cast<void>(file);
  return std::nullopt;
}

std::uintmax_t hard_link_count(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t links = fs::hard_link_count(path, ec);
  return ec ? 0 : links;
}

}  // namespace quillet::platform
