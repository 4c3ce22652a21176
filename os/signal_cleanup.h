// The files that a signal ending the process removes first: the outputs'
// temporaries, so that a run interrupted from outside (platform.h names the
// signals) leaves no file of its own behind. Afterwards the process dies of
// that signal, so that its caller sees how the run ended.
//
// The table holds a few paths at once, a fixed number, since its handler can
// neither allocate nor wait: a run needs one a temporary.

#ifndef QUILLET_OS_SIGNAL_CLEANUP_H_
#define QUILLET_OS_SIGNAL_CLEANUP_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet {

// How many paths the table holds.
inline constexpr std::size_t kSignalCleanupSlots = 16;

// Installs the handlers, once: the signals that end a run remove the
// table's files from now on, except one that is ignored now, which stays
// ignored. Call before making a file that is to be watched, so that a signal
// that comes once the file is made is handled, not left to its default
// action while the file stands.
void catch_ending_signals();

// Until forget_on_signal(path), a signal that ends the process removes the
// file `path` first; or, for a `folder`, the folder `path` with the files
// in it (a folder of files alone: one in it is left, and so is the folder
// then; where the platform cannot list a folder in a handler, only an empty
// one goes). The table keeps a copy of the path. False, and nothing done,
// when the table is full. Installs the handlers if not yet done.
bool remove_on_signal(std::string_view path, bool folder = false);

// Takes `path` out of the table; nothing when it is not there.
void forget_on_signal(std::string_view path);

// The path of the file `name` of the folder `folder`, as the table takes it.
std::string watched_path(std::string_view folder, std::string_view name);

// Takes watched_path(folder, name) out of the table without making that
// path: it allocates nothing, so that it serves where memory has run out,
// as when a run that ran out of it removes its temporaries.
void forget_on_signal(std::string_view folder, std::string_view name);

// While one lives, on this thread, a signal that would end the process
// waits, and ends it only once the last one ends: for the steps that must be
// done whole, as making a file and putting it in the table (a signal between
// the two would leave the file), or giving every output its name (a signal
// among the renames would leave outputs of two runs). They nest.
class SignalsDeferred {
 public:
  SignalsDeferred();
  SignalsDeferred(const SignalsDeferred&) = delete;
  SignalsDeferred& operator=(const SignalsDeferred&) = delete;
  ~SignalsDeferred();
};

}  // namespace quillet

#endif  // QUILLET_OS_SIGNAL_CLEANUP_H_
