// The few calls that differ between platforms, one small function each. Each
// has a POSIX form, a Windows form where Windows needs its own, and the plain
// standard-library form for any other platform.

#ifndef QUILLET_DRIVER_PLATFORM_H_
#define QUILLET_DRIVER_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <string>

namespace quillet::platform {

// Run first. Standard input, output or error that the caller left closed is
// opened on the null device, so that no listing opened later takes its
// descriptor (and the console's lines with it). A console pipe whose reader
// has gone makes a write fail instead of ending the process.
void prepare_process();

// Creates the file `path`, which must not exist yet, for writing bytes
// unchanged: readable and writable by its owner alone when `owner_only`, else
// as the user's defaults allow. Null when it exists or cannot be made.
std::FILE* create_new(const std::string& path, bool owner_only);

// Opens the existing `path` for writing from its start, without emptying it.
// A FIFO is opened without waiting for a reader: with none it cannot be
// opened. Null on failure.
std::FILE* open_existing(const std::string& path);

// How many names (hard links) the existing file `path` has; 0 when that
// cannot be found out.
std::uintmax_t hard_link_count(const std::string& path);

// Until forget_on_signal(path), a signal that ends the process (interrupt,
// termination, hang-up) removes the file `path` first. `path` must stay
// valid until then. For the listings' temporaries, so at most a few at once.
void remove_on_signal(const char* path);
void forget_on_signal(const char* path);

}  // namespace quillet::platform

#endif  // QUILLET_DRIVER_PLATFORM_H_
