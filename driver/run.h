// The command itself: checks the argument, opens and loads the help file,
// creates the three listings beside the names formed from the argument, runs
// the conversion and reports. Only this unit touches files.

#ifndef QUILLET_DRIVER_RUN_H_
#define QUILLET_DRIVER_RUN_H_

#include <span>

#include "listing/byte_sink.h"

namespace quillet {

// `args` is the argument list as the platform delivers it, the program's
// name first. Every console line goes to `console`. Answers the exit status:
// 0 after a complete run, 255 when the run stops at a check.
int run(std::span<char* const> args, ByteSink& console);

}  // namespace quillet

#endif  // QUILLET_DRIVER_RUN_H_
