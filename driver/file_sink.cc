// Writing to C streams.

#include "driver/file_sink.h"

namespace quillet {

bool FileSink::write(const char* data, std::size_t size) {
  return std::fwrite(data, 1, size, file_) == size;
}

bool FileSink::close() {
  const bool ok = std::ferror(file_) == 0;
  return (std::fclose(file_) == 0) && ok;
}

}  // namespace quillet
