// The few calls that differ between platforms, one small function each,
// with one file of them per platform, chosen by the build: platform_posix.cc,
// platform_windows.cc, and platform_std.cc, the standard library alone, for
// any other platform (and for a test build of the plain path); the last two
// share platform_runtime.cc for the calls they make alike. The mapped
// image (mapped_image.h) and the table of files a signal removes
// (signal_cleanup.h) are rooms of their own that build on these.

#ifndef QUILLET_DRIVER_PLATFORM_H_
#define QUILLET_DRIVER_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace quillet::platform {

// Which file of calls this build uses: "posix", "windows" or "std". For the
// tests of what one platform promises and another does not.
std::string_view name();

// Run first. Standard input, output or error that the caller left closed is
// opened on the null device, so that no listing opened later takes its
// descriptor (and the console's lines with it). A console pipe whose reader
// has gone makes a write fail instead of ending the process. Where the
// platform has no such descriptors or signal, nothing.
void prepare_process();

// Makes `stream` (standard output) pass bytes unchanged, where the
// platform would otherwise turn LF into CR LF in it: for a page written
// there. Nothing elsewhere.
void binary_output(std::FILE* stream);

// What create_new answers: the file, or null and whether a file (or a link)
// of that name exists.
struct Created {
  std::FILE* file = nullptr;
  bool taken = false;
};

// Creates the file `path`, which must not exist yet, for writing bytes
// unchanged: readable and writable by its owner alone when `owner_only`, else
// as the user's defaults (the umask) allow. Where the platform has no
// permission bits for others, `owner_only` changes nothing.
Created create_new(const std::string& path, bool owner_only);

// Opens the existing `path` for writing without emptying it: from its start,
// or at its end where the platform only appends (Windows, the standard
// library alone), which is its start once it is emptied; appending also makes
// a file that has gone in the meantime. A FIFO is opened
// without waiting for a reader (with none it cannot be opened) where the
// platform can; the standard library alone cannot. Null on failure.
std::FILE* open_existing(const std::string& path);

// Gives the file `from` the name `to`, in one step: whoever reads `to` sees
// either the file it was or `from`, never neither. A file `to` is replaced.
bool replace_file(const std::string& from, const std::string& to);

// How many names (hard links) the existing file `path` has; 0 when that
// cannot be found out.
std::uintmax_t hard_link_count(const std::string& path);

// Has `handler` called on each signal that ends a run from outside: interrupt
// and termination, and where the platform has them, hang-up and quit. The
// handler runs with that signal blocked.
void catch_ending_signals(void (*handler)(int));

// Removes the file `path` from inside a signal handler: by the call that is
// safe there where the platform names one.
void remove_in_handler(const char* path);

}  // namespace quillet::platform

#endif  // QUILLET_DRIVER_PLATFORM_H_
