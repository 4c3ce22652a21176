// The table of files a signal removes, and its handler.

#include "driver/signal_cleanup.h"

#include <array>
#include <csignal>
#include <cstring>
#include <memory>

#include "driver/platform.h"

namespace quillet {

namespace {

// A handler may run between any two statements, so a slot is set or cleared
// by one store of a pointer whose string is complete, and read through
// volatile pointers. Each string is the table's own copy.
std::array<char* volatile, kSignalCleanupSlots> watched{};

extern "C" void remove_watched_and_die(int signal_number) {
  for (char* volatile& slot : watched) {
    const char* path = slot;
    if (path != nullptr) platform::remove_in_handler(path);
  }
  // Die of the signal itself: raised here, it is delivered once the handler
  // returns, with the default action.
  static_cast<void>(std::signal(signal_number, SIG_DFL));
  static_cast<void>(std::raise(signal_number));
}

}  // namespace

void catch_ending_signals() {
  static const bool installed = [] {
    platform::catch_ending_signals(remove_watched_and_die);
    return true;
  }();
  static_cast<void>(installed);
}

bool remove_on_signal(std::string_view path) {
  catch_ending_signals();
  for (char* volatile& slot : watched) {
    if (slot != nullptr) continue;
    auto copy = std::make_unique<char[]>(path.size() + 1);
    std::memcpy(copy.get(), path.data(), path.size());
    slot = copy.release();  // complete before the handler can see it
    return true;
  }
  return false;
}

void forget_on_signal(std::string_view path) {
  for (char* volatile& slot : watched) {
    char* held = slot;
    if (held == nullptr || std::string_view(held) != path) continue;
    slot = nullptr;  // cleared before its string goes
    delete[] held;
    return;
  }
}

}  // namespace quillet
