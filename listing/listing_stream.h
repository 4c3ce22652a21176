// One listing being written, front to back, with the column counter that
// right-aligns page numbers. Bytes come in the two forms of byte_views.h:
// held (names, link targets: kQuote for a double quote of the file) and as
// the file holds them (body text and link text, handed on by the body walk:
// a 0xFF there is the space that the quote encoding reads it as). Either way
// kQuote, the byte 0xFF, never reaches a listing, and every byte keeps the
// column by the same rule. Bytes are handed to the sink a block at a time
// (output/block_buffer.h).

#ifndef QUILLET_LISTING_LISTING_STREAM_H_
#define QUILLET_LISTING_LISTING_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/block_buffer.h"
#include "output/byte_sink.h"
#include "source/byte_views.h"

namespace quillet {

class ListingStream {
 public:
  // The sink must outlive the stream.
  explicit ListingStream(ByteSink& sink);
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;

  // Writes the held bytes of `text` up to its first NUL, which ends it as in
  // a C string and is not written; kQuote as a double quote.
  void write_text(std::string_view text);
  // Writes one held byte; 0x00 is written and counted like any other byte.
  void put_byte(std::uint8_t b);
  // put_byte for each byte in turn, NULs included.
  void put_held_bytes(HeldBytes bytes);
  // Writes file bytes as they are, NULs included, but 0xFF as a space.
  void put_file_bytes(FileBytes bytes);
  // Writes the text of `bytes` as Rule (TopicText of body_walk.h) reads it,
  // its markup dropped, 0xFF as a space, and answers how many bytes of
  // `bytes` the text took: the walk's copy_text in one loop.
  template <typename Rule>
  std::size_t put_file_text(FileBytes bytes);
  // Writes bytes that are already as a listing holds them, as a StringSink
  // collected them from another stream: every byte as it is.
  void put_listing_bytes(std::string_view bytes);
  // Writes spaces while the column is below `column`.
  void pad_to_column(std::int64_t column);

  // Bytes written since the last CR or LF. Nothing but CR and LF resets it:
  // a tab counts one, and so does the double quote written for kQuote. Not
  // const: the bytes written since it was last asked for are counted now.
  std::int64_t column();

  // How many bytes have been written to the stream so far.
  std::uint64_t written() const { return block_.handed() + block_.used(); }

  // Hands every byte written so far to the sink. False when the sink has
  // refused any byte of this stream, now or before.
  bool flush();

 private:
  // Copies the bytes [begin, end) of one form to the block, as Rule reads
  // them; answers how many it took.
  template <typename Form, typename Rule>
  std::size_t copy(const std::uint8_t* begin, const std::uint8_t* end);
  // Brings column_ up to the end of the buffered bytes.
  void count_columns();

  BlockBuffer block_;
  // The column is counted when it is asked for or the block is handed on,
  // not at every write: column_ holds it as of block_.data()[counted_].
  std::size_t counted_ = 0;
  std::int64_t column_ = 0;
};

// The part of a body walk's reader (source/body_walk.h) that copies the
// body's text to a listing; a reader adds what its links become.
class TextToListing {
 public:
  explicit TextToListing(ListingStream& out) : out_(out) {}

  template <typename Rule>
  std::size_t copy_text(FileBytes bytes) {
    return out_.put_file_text<Rule>(bytes);
  }

 protected:
  ListingStream& out_;
};

}  // namespace quillet

#endif  // QUILLET_LISTING_LISTING_STREAM_H_
