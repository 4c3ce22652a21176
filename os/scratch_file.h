// The run's scratch file (output/scratch_file.h) as the platform makes it,
// one file per platform: scratch_file_posix.cc (an unnamed file in TMPDIR or
// /tmp), scratch_file_windows.cc (a file of the temporary folder deleted as
// it is closed, by the system, however the process ends) and
// scratch_file_std.cc (std::tmpfile). The file itself is made on the first
// append, so that a run that never appends makes none; one that cannot be
// made fails that append and every one after.

#ifndef QUILLET_OS_SCRATCH_FILE_H_
#define QUILLET_OS_SCRATCH_FILE_H_

#include <memory>

#include "output/scratch_file.h"

namespace quillet {

std::unique_ptr<ScratchFile> make_scratch_file();

}  // namespace quillet

#endif  // QUILLET_OS_SCRATCH_FILE_H_
