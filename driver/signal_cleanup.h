// The files that a signal ending the process removes first: the outputs'
// temporaries, so that a run interrupted from outside (platform.h names the
// signals) leaves no file of its own behind. Afterwards the process dies of
// that signal, so that its caller sees how the run ended.
//
// The table holds a few paths at once, a fixed number, since its handler can
// neither allocate nor wait: a run needs one a temporary.

#ifndef QUILLET_DRIVER_SIGNAL_CLEANUP_H_
#define QUILLET_DRIVER_SIGNAL_CLEANUP_H_

#include <cstddef>
#include <string_view>

namespace quillet {

// How many paths the table holds.
inline constexpr std::size_t kSignalCleanupSlots = 8;

// Installs the handlers, once. Call before making a file that is to be
// watched, so that a signal that comes once the file is made is handled,
// not left to its default action (or ignored, as a background job ignores
// an interrupt) while the file stands.
void catch_ending_signals();

// Until forget_on_signal(path), a signal that ends the process removes the
// file `path` first; the table keeps a copy of the path. False, and nothing
// done, when the table is full. Installs the handlers if not yet done.
bool remove_on_signal(std::string_view path);

// Takes `path` out of the table; nothing when it is not there.
void forget_on_signal(std::string_view path);

}  // namespace quillet

#endif  // QUILLET_DRIVER_SIGNAL_CLEANUP_H_
