// What every output format offers the run that writes it (run/safe_run.h):
// made ready from the help file's bytes before any output is opened, then
// written to its outputs' sinks. A new format is a Writer of its own.

#ifndef QUILLET_OUTPUT_WRITER_H_
#define QUILLET_OUTPUT_WRITER_H_

#include <cstdint>
#include <span>
#include <vector>

#include "output/byte_sink.h"

namespace quillet {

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
};

}  // namespace quillet

#endif  // QUILLET_OUTPUT_WRITER_H_
