// Sinks that refuse bytes, as a full disk does, for the tests of what a
// refused write costs: which listing is reported, and that the writer offers
// a sink nothing after its first refusal.

#ifndef QUILLET_TESTS_REFUSING_SINKS_H_
#define QUILLET_TESTS_REFUSING_SINKS_H_

#include <cstddef>
#include <string>

#include "output/byte_sink.h"

namespace quillet::testing {

// Takes `room` bytes, then refuses every write: a write that does not fit
// whole is refused whole. FillingSink(0) refuses every write.
class FillingSink final : public ByteSink {
 public:
  explicit FillingSink(std::size_t room) : room_(room) {}
  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    ++offered;
    if (size > room_) {
      room_ = 0;
      return false;
    }
    bytes.append(data, size);
    room_ -= size;
    return true;
  }
  std::string bytes;  // what it took
  int offered = 0;    // writes, taken or refused

 private:
  std::size_t room_;
};

// Refuses the first write, then takes every later one.
class RefusingOnceSink final : public ByteSink {
 public:
  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    if (!refused_) {
      refused_ = true;
      return false;
    }
    bytes.append(data, size);
    return true;
  }
  std::string bytes;  // what it took after the refusal

 private:
  bool refused_ = false;
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_REFUSING_SINKS_H_
