// The page's bytes on their way to a sink: gathered in blocks, so that the
// writer's many small pieces reach the file system in large writes.

#ifndef QUILLET_HTML_HTML_OUT_H_
#define QUILLET_HTML_HTML_OUT_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "output/byte_sink.h"

namespace quillet::html {

class HtmlOut {
 public:
  // The sink must outlive the HtmlOut.
  explicit HtmlOut(ByteSink& sink);
  HtmlOut(const HtmlOut&) = delete;
  HtmlOut& operator=(const HtmlOut&) = delete;

  // The writer's own markup, written as it is. Never text from a help file,
  // which goes through HtmlText.
  void markup(std::string_view bytes);

  // The writer's markup, or text that an HtmlText wrote elsewhere, handed
  // to the sink after the bytes before it, without a copy.
  void write_through(std::string_view bytes);

  // Room for `size` more bytes (at most kMaxRoom) at the end of the block:
  // write into it, then advance() by what was written.
  char* room(std::size_t size);
  void advance(std::size_t size) { used_ += size; }

  static constexpr std::size_t kMaxRoom = std::size_t{1} << 16;

  // Hands every byte so far to the sink. False when the sink has refused any
  // byte, now or before.
  bool flush();

 private:
  ByteSink& sink_;
  std::unique_ptr<char[]> block_;  // only the bytes before used_ are read
  std::size_t used_ = 0;
  bool ok_ = true;
};

}  // namespace quillet::html

#endif  // QUILLET_HTML_HTML_OUT_H_
