// A ByteSink over a C stream that it owns: a listing, or the console.

#ifndef QUILLET_DRIVER_FILE_SINK_H_
#define QUILLET_DRIVER_FILE_SINK_H_

#include <cstdio>

#include "listing/byte_sink.h"

namespace quillet {

class FileSink final : public ByteSink {
 public:
  // Takes ownership of `file`, which is open and not null.
  explicit FileSink(std::FILE* file) : file_(file) {}
  FileSink(FileSink&& other) noexcept;
  FileSink& operator=(FileSink&&) = delete;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  // Closes the stream if close() has not: on a path that has already failed,
  // so its outcome is not reported.
  ~FileSink() override;

  using ByteSink::write;
  bool write(const char* data, std::size_t size) override;

  // Closes the stream. False when a byte held back could not be written, an
  // earlier write failed, or the close itself failed. Call once.
  bool close();

 private:
  std::FILE* file_;  // null once closed or moved from
};

}  // namespace quillet

#endif  // QUILLET_DRIVER_FILE_SINK_H_
