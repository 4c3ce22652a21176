// The command quillet: checks the argument, converts the help file it names
// into the three listings named after it by the one safe run, and reports on
// the console. It touches files only through Files.

#ifndef QUILLET_DRIVER_LISTINGS_COMMAND_H_
#define QUILLET_DRIVER_LISTINGS_COMMAND_H_

#include <span>

#include "os/files.h"
#include "output/byte_sink.h"

namespace quillet {

// `args` is the argument list as the platform delivers it, the program's
// name first. Every console line goes to `console`. Answers the exit status:
// 0 after a complete run, 255 when the run stops with a message, when a
// listing could not be written, or when the console did not take a byte.
int quillet_command(std::span<char* const> args, ByteSink& console);

// The same with the file operations of `files`, which tests replace to make
// a step fail.
int quillet_command(std::span<char* const> args, ByteSink& console,
                    Files& files);

}  // namespace quillet

#endif  // QUILLET_DRIVER_LISTINGS_COMMAND_H_
