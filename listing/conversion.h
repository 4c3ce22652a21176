// The whole conversion of one help file held in memory: the topic table, the
// contents pass with its pages, the index sort and the index listing, all
// reading the file's bytes through the quote encoding. It touches no file:
// everything goes to the sinks it is given, and the bytes are only read.

#ifndef QUILLET_LISTING_CONVERSION_H_
#define QUILLET_LISTING_CONVERSION_H_

#include <cstdint>
#include <span>

#include "listing/listing_kinds.h"
#include "output/byte_sink.h"
#include "output/scratch_file.h"
#include "source/help_image.h"
#include "source/topic_table.h"

namespace quillet {

// A help file made ready for conversion, in two steps, so that the caller can
// do the step that may run out of memory on a hostile file (the topic table)
// before it creates any listing.
class Conversion {
 public:
  // Builds the topic table over the help file's bytes, `file`, which must
  // outlive the conversion. May throw std::bad_alloc.
  explicit Conversion(std::span<const std::uint8_t> file);
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // Writes each listing to its sink and the progress lines to `console`,
  // the pages rendered on as many threads as help on `cpus` CPUs, those
  // that the process may run on at once, with `spill`, where not null, for
  // the kept bodies of pages that do not fit in memory (the bytes are the
  // same without it). Answers, per listing, whether its sink took every
  // byte. Call once. May throw std::bad_alloc (the index grows with the
  // pages).
  PerListing<bool> write(const PerListing<ByteSink*>& listings,
                         ByteSink& console, unsigned cpus = 1,
                         ScratchFile* spill = nullptr);

 private:
  HelpImage image_;
  TopicTable topics_;  // over image_
};

// Both steps at once: Conversion(file).write(listings, console, cpus).
PerListing<bool> convert(std::span<const std::uint8_t> file,
                         const PerListing<ByteSink*>& listings,
                         ByteSink& console, unsigned cpus = 1);

}  // namespace quillet

#endif  // QUILLET_LISTING_CONVERSION_H_
