// The table of files a signal removes, and its handler.

#include "os/signal_cleanup.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "os/platform.h"

namespace quillet {

namespace {

// A handler may run between any two statements, and on Windows on a thread
// of its own, so a slot is set or cleared by one atomic store of a pointer
// whose string is complete; atomics that need no lock are safe in a signal
// handler. Each string is the table's own copy: a byte that tells a file
// ('f') from a folder ('d'), then the path, then a NUL.
using Slot = std::atomic<char*>;
static_assert(Slot::is_always_lock_free);
std::array<Slot, kSignalCleanupSlots> watched{};

// Runs inside the signal handler.
void remove_watched() {
  for (Slot& slot : watched) {
    const char* entry = slot.load();
    if (entry == nullptr) continue;
    if (entry[0] == 'd') {
      platform::remove_folder_in_handler(entry + 1);
    } else {
      platform::remove_in_handler(entry + 1);
    }
  }
}

// How many SignalsDeferred live on this thread.
thread_local int deferrals = 0;

}  // namespace

void catch_ending_signals() {
  static const bool caught = [] {
    platform::catch_ending_signals(remove_watched);
    return true;
  }();
  static_cast<void>(caught);
}

bool remove_on_signal(std::string_view path, bool folder) {
  catch_ending_signals();
  for (Slot& slot : watched) {
    if (slot.load() != nullptr) continue;
    auto copy = std::make_unique<char[]>(path.size() + 2);
    copy[0] = folder ? 'd' : 'f';
    std::memcpy(copy.get() + 1, path.data(), path.size());
    slot.store(copy.release());  // complete before the handler can see it
    return true;
  }
  return false;
}

namespace {

// What comes between a folder and a name in a path: nothing after an empty
// folder or one that ends in a separator already, as a path's join has it.
std::string_view separator_after(std::string_view folder) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\";
  constexpr std::string_view kSeparator = "\\";
#else
  constexpr std::string_view kSeparators = "/";
  constexpr std::string_view kSeparator = "/";
#endif
  if (folder.empty() || kSeparators.find(folder.back()) != kSeparators.npos) {
    return {};
  }
  return kSeparator;
}

// Takes the first entry that `matches` out of the table.
template <typename Matches>
void forget_first(Matches matches) {
  // Where the handler runs on a thread of its own, it may be reading the
  // path while it is cleared here: it waits for this to end.
  const SignalsDeferred deferred;
  for (Slot& slot : watched) {
    char* held = slot.load();
    if (held == nullptr || !matches(std::string_view(held + 1))) continue;
    slot.store(nullptr);  // cleared before its string goes
    delete[] held;
    return;
  }
}

}  // namespace

void forget_on_signal(std::string_view path) {
  forget_first([path](std::string_view held) { return held == path; });
}

std::string watched_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  path += separator_after(folder);
  path += name;
  return path;
}

void forget_on_signal(std::string_view folder, std::string_view name) {
  const std::string_view separator = separator_after(folder);
  forget_first([&](std::string_view held) {
    return held.size() == folder.size() + separator.size() + name.size() &&
           held.starts_with(folder) &&
           held.substr(folder.size()).starts_with(separator) &&
           held.ends_with(name);
  });
}

SignalsDeferred::SignalsDeferred() {
  if (deferrals++ == 0) platform::hold_ending_signals();
}

SignalsDeferred::~SignalsDeferred() {
  if (--deferrals == 0) platform::release_ending_signals();
}

}  // namespace quillet
