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
// handler. Each string is the table's own copy.
using Slot = std::atomic<char*>;
static_assert(Slot::is_always_lock_free);
std::array<Slot, kSignalCleanupSlots> watched{};

// Runs inside the signal handler.
void remove_watched() {
  for (Slot& slot : watched) {
    const char* path = slot.load();
    if (path != nullptr) platform::remove_in_handler(path);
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

bool remove_on_signal(std::string_view path) {
  catch_ending_signals();
  for (Slot& slot : watched) {
    if (slot.load() != nullptr) continue;
    auto copy = std::make_unique<char[]>(path.size() + 1);
    std::memcpy(copy.get(), path.data(), path.size());
    slot.store(copy.release());  // complete before the handler can see it
    return true;
  }
  return false;
}

void forget_on_signal(std::string_view path) {
  // Where the handler runs on a thread of its own, it may be reading the
  // path while it is cleared here: it waits for this to end.
  const SignalsDeferred deferred;
  for (Slot& slot : watched) {
    char* held = slot.load();
    if (held == nullptr || std::string_view(held) != path) continue;
    slot.store(nullptr);  // cleared before its string goes
    delete[] held;
    return;
  }
}

SignalsDeferred::SignalsDeferred() {
  if (deferrals++ == 0) platform::hold_ending_signals();
}

SignalsDeferred::~SignalsDeferred() {
  if (--deferrals == 0) platform::release_ending_signals();
}

}  // namespace quillet
