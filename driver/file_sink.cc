// Writing to C streams.

#include "driver/file_sink.h"

#include <utility>

namespace quillet {

FileSink::~FileSink() {
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
}

bool FileSink::write(const char* data, std::size_t size) {
  return file_ != nullptr && std::fwrite(data, 1, size, file_) == size;
}

bool FileSink::close() {
  if (file_ == nullptr) return false;
  // Read before fclose, after which the stream may not be touched; an earlier failed write makes
  // the answer false even when closing succeeds.
  const bool ok = std::ferror(file_) == 0;
  return (std::fclose(std::exchange(file_, nullptr)) == 0) && ok;
}

}  // namespace quillet
