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
#include <system_error>
#include <thread>

#include "os/files.h"
#include "os/platform.h"
#include "os/process.h"

namespace quillet {

namespace fs = std::filesystem;

std::string_view platform_name() { return "std"; }

void prepare_process() {}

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

void platform::remove_in_handler(const char* path) {
  static_cast<void>(std::remove(path));
}

Handle::~Handle() = default;

std::unique_ptr<Handle> Files::hold(const fs::path& path, bool folder) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || (folder != (status.type() == fs::file_type::directory))) {
    return nullptr;
  }
  auto held = std::make_unique<Handle>();
  held->path = path.string();
  return held;
}

std::string Files::identity(const Handle& held) {
  std::error_code ec;
  const fs::path place = fs::canonical(held.path, ec);
  return ec ? std::string() : place.string();
}

bool Files::lock(Handle& held) {
  static_cast<void>(held);
  return true;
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
  if (file != nullptr) return {.file = std::make_unique<FileSink>(file, true)};
  // The standard names no error for an exclusive create: a look tells.
  std::error_code ec;
  return {.file = nullptr, .taken = fs::exists(fs::symlink_status(path, ec))};
}

bool FileSink::sync() { return file_ != nullptr && std::fflush(file_) == 0; }

bool Files::sync_folder(const Handle& folder) {
  static_cast<void>(folder);
  return true;
}

std::optional<platform::Stamp> platform::stamp(std::FILE* file) {
  static_cast<void>(file);
  return std::nullopt;
}

std::uintmax_t Files::link_count(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t links = fs::hard_link_count(path, ec);
  return ec ? 0 : links;
}

}  // namespace quillet
