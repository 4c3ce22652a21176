// Where listing and console bytes go. The conversion writes only through this
// interface, so it runs the same on files, on memory and under the fuzzer.

#ifndef QUILLET_OUTPUT_BYTE_SINK_H_
#define QUILLET_OUTPUT_BYTE_SINK_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet {

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Takes all `size` bytes, or answers false. A writer stops writing to a
  // sink that has failed once.
  virtual bool write(const char* data, std::size_t size) = 0;

  bool write(std::string_view bytes) {
    return write(bytes.data(), bytes.size());
  }
};

// Collects everything in memory.
class StringSink final : public ByteSink {
 public:
  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    bytes.append(data, size);
    return true;
  }

  std::string bytes;
};

}  // namespace quillet

#endif  // QUILLET_OUTPUT_BYTE_SINK_H_
