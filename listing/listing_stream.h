// One listing being written, front to back, with the column counter that
// right-aligns page numbers. Text comes in two forms: quote-encoded, as
// names and link texts are held (kQuote for a double quote of the file),
// and as the file holds it, for the text copied from a topic body (a 0xFF
// there is the space that the encoding reads it as). Either way kQuote, the
// byte 0xFF, never reaches a listing, and every byte keeps the column by the
// same rule. Bytes are handed to the sink a block at a time.

#ifndef QUILLET_LISTING_LISTING_STREAM_H_
#define QUILLET_LISTING_LISTING_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "listing/byte_sink.h"

namespace quillet {

// The decimal text of `page`: a minus sign for a negative value, then the
// digits without leading zeros ("0" for zero).
std::string format_page_number(std::int64_t page);

// A page of the text listing: its number and the digits that each listing
// shows for it, made once, by the contents pass, and handed down.
struct Page {
  explicit Page(std::int64_t n) : number(n), digits(format_page_number(n)) {}

  std::int64_t number;
  std::string digits;
};

class ListingStream {
 public:
  // The sink must outlive the stream.
  explicit ListingStream(ByteSink& sink);
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;

  // Writes the quote-encoded bytes of `text` up to its first NUL, which ends
  // it as in a C string and is not written; kQuote as a double quote.
  void write_text(std::string_view text);
  // Writes one quote-encoded byte; 0x00 is written and counted like any
  // other byte.
  void put_byte(std::uint8_t b);
  // put_byte for each byte in turn, NULs included.
  void put_bytes(std::span<const std::uint8_t> bytes);
  // Writes topic text as the file holds it, from the start of `file_bytes`
  // up to its first link-open byte or its end: escape codes dropped (an
  // escape byte with b, p or w after it, or else the escape byte alone, the
  // byte after it then read as if it stood alone), a 0xFF as the space the
  // quote encoding reads it as, every other byte, NUL and double quote
  // included, as it is. Answers how many of `file_bytes` it took: fewer
  // than all at a link-open byte, or at an escape byte that is their last.
  std::size_t put_topic_text(std::span<const std::uint8_t> file_bytes);
  // Writes a link's text as the file holds it, from the start of
  // `file_bytes` up to its first link-split byte, first NUL or its end:
  // every escape byte left out (the letter of an escape code stays), a 0xFF
  // as a space. Answers how many of `file_bytes` it took: the position of
  // the split byte or NUL that ended it, or all of them.
  std::size_t put_link_text(std::span<const std::uint8_t> file_bytes);
  // Writes spaces while the column is below `column`.
  void pad_to_column(std::int64_t column);

  // Bytes written since the last CR or LF. Nothing but CR and LF resets it:
  // a tab counts one, and so does the double quote written for kQuote. Not
  // const: the bytes written since it was last asked for are counted now.
  std::int64_t column();

  // Hands every byte written so far to the sink. False when the sink has
  // refused any byte of this stream, now or before.
  bool flush();

 private:
  enum class Text { kEncoded, kTopic, kLink };
  // Copies `bytes` to the block as put_bytes (kEncoded), put_topic_text
  // (kTopic) or put_link_text (kLink) do; answers how many it took.
  template <Text kText>
  std::size_t copy(std::span<const std::uint8_t> bytes);
  // Brings column_ up to the end of the buffered bytes.
  void count_columns();

  ByteSink& sink_;
  // One block of kBlockSize bytes, allocated once and not cleared: only
  // the bytes before used_ are ever read. Clearing the three listings'
  // blocks touched 768 pages that a small help file never fills, over half
  // of the whole run on a 1 KB file.
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;  // bytes of buffer_ not yet handed to the sink
  // The column is counted when it is asked for or the block is handed on,
  // not at every write: column_ holds it as of buffer_[counted_].
  std::size_t counted_ = 0;
  std::int64_t column_ = 0;
  bool ok_ = true;
};

}  // namespace quillet

#endif  // QUILLET_LISTING_LISTING_STREAM_H_
