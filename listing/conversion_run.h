// The state that the listing passes share during one conversion: the help
// image, its topic table, the contents and text listings, the index being
// built and the console. The page being written is handed down the calls.

#ifndef QUILLET_LISTING_CONVERSION_RUN_H_
#define QUILLET_LISTING_CONVERSION_RUN_H_

#include "listing/listing_stream.h"
#include "outline/index_table.h"
#include "output/byte_sink.h"
#include "output/scratch_file.h"
#include "source/help_image.h"
#include "source/topic_table.h"

namespace quillet {

struct ConversionRun {
  const HelpImage& image;  // read through the quote encoding
  TopicTable& topics;      // over image
  ListingStream& contents;
  ListingStream& text;
  IndexTable& index_table;
  ByteSink& console;
  // Worker threads that render the pages of the text listing
  // (kPageThreads in text_pages.h); 0: the calling thread alone.
  unsigned page_threads = 0;
  // Where kept page bodies go that do not fit in memory; null: nowhere,
  // and such bodies are walked again for each of their pages.
  ScratchFile* spill = nullptr;
};

}  // namespace quillet

#endif  // QUILLET_LISTING_CONVERSION_RUN_H_
