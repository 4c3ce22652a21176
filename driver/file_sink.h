// An OutputFile over a C stream that it owns: a listing, or the console.

#ifndef QUILLET_DRIVER_FILE_SINK_H_
#define QUILLET_DRIVER_FILE_SINK_H_

#include <cstdio>

#include "driver/files.h"

namespace quillet {

class FileSink final : public OutputFile {
 public:
  // Takes ownership of `file`, which is open and not null.
  explicit FileSink(std::FILE* file) : file_(file) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() override;

  using ByteSink::write;
  bool write(const char* data, std::size_t size) override;
  bool close() override;

 private:
  std::FILE* file_;  // null once closed
};

}  // namespace quillet

#endif  // QUILLET_DRIVER_FILE_SINK_H_
