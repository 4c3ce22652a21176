// The state that the listing passes share during one conversion: the encoded
// image, its topic table, the three listings, the index being built, the
// console and the current page.

#ifndef QUILLET_LISTING_CONVERSION_RUN_H_
#define QUILLET_LISTING_CONVERSION_RUN_H_

#include <cstdint>
#include <string>

#include "listing/byte_sink.h"
#include "listing/index_table.h"
#include "listing/listing_stream.h"
#include "source/help_image.h"
#include "source/topic_index.h"

namespace quillet {

struct ConversionRun {
  const HelpImage& image;  // after encode_quotes
  const TopicIndex& topics;
  ListingStream& contents;
  ListingStream& text;
  ListingStream& index;
  IndexTable& index_table;
  ByteSink& console;
  // The number the next contents link gets; one past the last page after the
  // contents pass.
  std::int64_t page = 0;
  // The digits of the current page, as rendered for its contents line.
  std::string page_string;
};

}  // namespace quillet

#endif  // QUILLET_LISTING_CONVERSION_RUN_H_
