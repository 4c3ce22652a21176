// A ByteSink over a C stream, for the listings and the console.

#ifndef QUILLET_DRIVER_FILE_SINK_H_
#define QUILLET_DRIVER_FILE_SINK_H_

#include <cstdio>

#include "listing/byte_sink.h"

namespace quillet {

class FileSink final : public ByteSink {
 public:
  // Does not take ownership; close() closes the stream.
  explicit FileSink(std::FILE* file) : file_(file) {}

  using ByteSink::write;
  bool write(const char* data, std::size_t size) override;

  // Closes the stream. False when a byte held back could not be written, an
  // earlier write failed, or the close itself failed.
  bool close();

 private:
  std::FILE* file_;
};

}  // namespace quillet

#endif  // QUILLET_DRIVER_FILE_SINK_H_
