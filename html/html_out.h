// The page's bytes on their way to a sink, through the block that every
// writer's output takes (output/block_buffer.h): the writer's own markup,
// and room for the text that HtmlText writes.

#ifndef QUILLET_HTML_HTML_OUT_H_
#define QUILLET_HTML_HTML_OUT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/block_buffer.h"
#include "output/byte_sink.h"

namespace quillet::html {

class HtmlOut {
 public:
  // The sink must outlive the HtmlOut.
  explicit HtmlOut(ByteSink& sink) : block_(sink) {}
  HtmlOut(const HtmlOut&) = delete;
  HtmlOut& operator=(const HtmlOut&) = delete;

  // The writer's own markup, written as it is. Never text from a help file,
  // which goes through HtmlText.
  void markup(std::string_view bytes) { block_.append(bytes); }

  // The writer's markup, or text that an HtmlText wrote elsewhere, handed
  // to the sink after the bytes before it, without a copy.
  void write_through(std::string_view bytes) { block_.write_through(bytes); }
  // The same copied to the block: pieces that come many, and smaller than a
  // block, reach the sink in blocks.
  void copy(std::string_view bytes) { block_.append(bytes); }

  // Room for `size` more bytes (at most kMaxRoom) at the end of the block:
  // write into it, then advance() by what was written.
  char* room(std::size_t size) { return block_.room(size); }
  void advance(std::size_t size) { block_.advance(size); }

  static constexpr std::size_t kMaxRoom = std::size_t{1} << 16;

  // How many bytes have been written so far, handed on or not.
  std::uint64_t written() const { return block_.handed() + block_.used(); }

  // Hands every byte so far to the sink. False when the sink has refused any
  // byte, now or before.
  bool flush() { return block_.flush(); }

 private:
  BlockBuffer block_;
};

static_assert(kBlockSize >= HtmlOut::kMaxRoom, "room() fits in one block");

}  // namespace quillet::html

#endif  // QUILLET_HTML_HTML_OUT_H_
