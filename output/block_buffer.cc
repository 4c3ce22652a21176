// The block on its way to the sink.

#include "output/block_buffer.h"

namespace quillet {

BlockBuffer::BlockBuffer(ByteSink& sink)
    : sink_(sink), block_(std::make_unique_for_overwrite<char[]>(kBlockSize)) {}

void BlockBuffer::write_through(std::string_view bytes) {
  flush();
  if (ok_ && !bytes.empty()) ok_ = sink_.write(bytes.data(), bytes.size());
  handed_ += bytes.size();
}

bool BlockBuffer::flush() {
  if (ok_ && used_ > 0) ok_ = sink_.write(block_.get(), used_);
  handed_ += used_;
  used_ = 0;
  return ok_;
}

}  // namespace quillet
