// One block of output on its way to a sink, under every writer: the listing
// streams and the page. Writers put their bytes at the block's end, straight
// or through room() and advance(), and the block reaches the sink whole, so
// that the many small pieces of a listing or a page reach the file system in
// large writes.

#ifndef QUILLET_OUTPUT_BLOCK_BUFFER_H_
#define QUILLET_OUTPUT_BLOCK_BUFFER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "output/byte_sink.h"

namespace quillet {

// The size of every block handed to a sink, and of the console's batches of
// sorting lines: large enough that the kernel takes a listing into the file
// cache in large pieces, with few calls.
inline constexpr std::size_t kBlockSize = std::size_t{1} << 20;

class BlockBuffer {
 public:
  // The sink must outlive the buffer.
  explicit BlockBuffer(ByteSink& sink);
  BlockBuffer(const BlockBuffer&) = delete;
  BlockBuffer& operator=(const BlockBuffer&) = delete;

  // The bytes gathered and not yet handed on: data()[0, used()).
  const char* data() const { return block_.get(); }
  std::size_t used() const { return used_; }

  // How many bytes fit behind them, and where the first of those goes: a
  // writer puts up to left() bytes at end(), then advance()s by as many.
  std::size_t left() const { return kBlockSize - used_; }
  char* end() { return block_.get() + used_; }
  void advance(std::size_t size) { used_ += size; }
  // end(), once at least `size` bytes (at most kBlockSize) fit there: the
  // block is handed on first when fewer do.
  char* room(std::size_t size) {
    if (left() < size) flush();
    return end();
  }

  // Copies `bytes` to the block, calling `hand_on()` whenever the block is
  // full: flush(), or a writer's own that does what it must first and then
  // calls flush().
  template <typename HandOn>
  void append(std::string_view bytes, HandOn&& hand_on) {
    while (!bytes.empty()) {
      if (left() == 0) hand_on();
      const std::size_t n = std::min(bytes.size(), left());
      std::memcpy(end(), bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
    }
  }
  void append(std::string_view bytes) {
    append(bytes, [this] { flush(); });
  }

  // Hands the block on, then `bytes` to the sink as they are, without a
  // copy.
  void write_through(std::string_view bytes);

  // Hands every byte gathered to the sink, or drops it once the sink has
  // refused a write: a writer stops writing to a sink that failed. False
  // when the sink has refused any byte, now or before.
  bool flush();

  // How many bytes have left the block, handed on or dropped.
  std::uint64_t handed() const { return handed_; }

 private:
  ByteSink& sink_;
  // Allocated once and never cleared: only the bytes before used_ are ever
  // read, and a small file's output would otherwise touch every page of
  // every block.
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  std::uint64_t handed_ = 0;
  bool ok_ = true;
};

}  // namespace quillet

#endif  // QUILLET_OUTPUT_BLOCK_BUFFER_H_
