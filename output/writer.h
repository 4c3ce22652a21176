// What every output format offers the run that writes it (run/safe_run.h):
// made ready from the help file's bytes before any output is opened, then
// written to its outputs' sinks. A new format is a Writer of its own.

#ifndef QUILLET_OUTPUT_WRITER_H_
#define QUILLET_OUTPUT_WRITER_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/byte_sink.h"

namespace quillet {

// An output that is a folder of files, as its writer fills it: each file
// started by its name, then its bytes written to the sink the writer was
// given for the output, which is also this FileSet; the next start() ends
// the file before. A writer whose format has such an output finds it by
// dynamic_cast from that sink.
class FileSet {
 public:
  virtual ~FileSet() = default;

  // Ends the file being written and starts the file `name` of the folder:
  // one part of a path, not yet in the set. False when it cannot be made;
  // the set has then failed, and every write to it after is refused.
  virtual bool start(const std::string& name) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;

  // Makes the writer ready over the help file's bytes, `file`, which outlive
  // it: what may not fit in memory on a hostile file (the topic table) is
  // built here, before any output is opened. May throw std::bad_alloc.
  virtual void prepare(std::span<const std::uint8_t> file) = 0;

  // Writes output k to outputs[k], in the order the run was given them, and
  // answers, per output, whether its sink took every byte. Called once,
  // after prepare(). May throw std::bad_alloc.
  virtual std::vector<bool> write(std::span<ByteSink* const> outputs) = 0;

  // After write(): what the user should be told of the help file, whose
  // outputs are written all the same (that it shows no text), one line
  // without its end; empty when nothing.
  virtual std::string note() const { return {}; }

  // After write(): advice on reading the outputs, written as they should
  // be all the same (that one is too large for a reader to open), one line
  // without its end; empty when none.
  virtual std::string advice() const { return {}; }
};

}  // namespace quillet

#endif  // QUILLET_OUTPUT_WRITER_H_
