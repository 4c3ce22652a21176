// Block-buffered page output.

#include "html/html_out.h"

#include <cstring>

#include "listing/listing_layout.h"

namespace quillet::html {

// Gathers small writes in one block, handed to the sink when room runs out; after a refusal the
// sink gets nothing more.
static_assert(kBlockSize >= HtmlOut::kMaxRoom, "room() fits in one block");

HtmlOut::HtmlOut(ByteSink& sink)
    : sink_(sink), block_(std::make_unique_for_overwrite<char[]>(kBlockSize)) {}

void HtmlOut::markup(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == kBlockSize) flush();
    const std::size_t n = std::min(bytes.size(), kBlockSize - used_);
    std::memcpy(block_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
}

char* HtmlOut::room(std::size_t size) {
  // A flush frees the whole block, so up to kMaxRoom bytes then fit.
  if (kBlockSize - used_ < size) flush();
  return block_.get() + used_;
}

void HtmlOut::write_through(std::string_view bytes) {
  // Bytes already in the block go first, to keep the order.
  flush();
  if (ok_ && !bytes.empty()) ok_ = sink_.write(bytes.data(), bytes.size());
}

bool HtmlOut::flush() {
  if (ok_ && used_ > 0) ok_ = sink_.write(block_.get(), used_);
  // Emptied even after a refusal, so later writes still find room.
  used_ = 0;
  return ok_;
}

}  // namespace quillet::html
