// The one run that both programs follow, from the help file's checks to the
// commit of their outputs, so that nothing the user had before the run is
// lost however it ends: the help file is a regular file, opened, and none of
// the outputs; no two outputs are one file; its bytes are loaded and the
// writer made ready (the step that may not fit in memory) before any output
// is opened; every output is written whole to a temporary, and all take
// their names in one commit (commit/output_files.h) or none does; bytes that
// changed while they were read replace nothing. Each program gives the run
// its outputs and its writer (output/writer.h), and says in its own words what
// each outcome means. Every file operation goes through the Files given.

#ifndef QUILLET_RUN_SAFE_RUN_H_
#define QUILLET_RUN_SAFE_RUN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "commit/output_files.h"
#include "os/files.h"
#include "output/byte_sink.h"
#include "output/writer.h"

namespace quillet {

// One output of a run: a file by its name, replaced whole or not at all; or,
// when `stream` is set, bytes written there as they come (standard output),
// which no check or commit concerns.
struct RunOutput {
  std::string name;
  ByteSink* stream = nullptr;
  // A folder of files (commit/output_files.h), whose sink is a FileSet.
  bool folder = false;
};

// Where a run ended.
enum class RunStop {
  kDone,               // every output written and in place
  kInputNotRegular,    // the help file is no regular file: input_kind says
  kInputUnopened,      // it cannot be opened
  kInputIsOutput,      // an output (`output`) is the help file itself
  kOutputsShared,      // two outputs (`output`, `other`) are one file
  kInputUnsized,       // its size cannot be had
  kInputUnread,        // its bytes cannot be read
  kOutOfMemory,        // memory ran out, wherever in the run
  kOutputUncreated,    // an output (`output`) cannot be created
  kOutputForeign,      // a folder output (`output`) leads to another folder
  kInputChanged,       // its bytes changed while the run read them
  kOutputsIncomplete,  // outputs did not take every byte: `incomplete`
  kCommitFailed,       // an output (`output`) could not take its name
  // as kCommitFailed, and then an output (`other`) could not be put back:
  // the next run on these outputs puts it back first
  kCommitBroken,
};

struct RunOutcome {
  RunStop stop = RunStop::kDone;
  FileKind input_kind = FileKind::kRegular;
  std::size_t output = 0;
  std::size_t other = 0;
  std::vector<std::size_t> incomplete;  // in the order of the outputs
};

// Runs `writer` from the help file `input` to `outputs`, in this order: the
// input's kind, its open, each file output against the input, the file
// outputs against each other, the input's size (handed to hooks.sized, when
// given, before anything is read), the load, writer.prepare(), the outputs'
// locks and creation, writer.write(), their close with their flush to the disk,
// the input's bytes against the file, the outputs' completeness, the commit.
// The first step that fails ends the run, and whatever was made for it is
// gone by the time this returns: no output that was not there is left, and
// every output of an earlier run stands as it was.
struct RunHooks {
  // Told the input's size, before anything is read.
  std::function<void(std::uintmax_t)> sized;
  // How long the outputs' locks are waited for, and who is told of a wait.
  LockWait lock_wait;
};

RunOutcome run_safely(const std::string& input,
                      std::span<const RunOutput> outputs, Writer& writer,
                      Files& files, const RunHooks& hooks = {});

}  // namespace quillet

#endif  // QUILLET_RUN_SAFE_RUN_H_
