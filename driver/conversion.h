// The whole conversion of one help file held in memory: quote encoding, the
// contents pass with its pages, the index sort and the index listing. It
// touches no file: everything goes to the sinks it is given.

#ifndef QUILLET_DRIVER_CONVERSION_H_
#define QUILLET_DRIVER_CONVERSION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "listing/byte_sink.h"

namespace quillet {

// The three listings, in the order in which they are created and reported.
enum Listing : std::size_t { kContents, kText, kIndex, kListingCount };

inline constexpr std::array<std::string_view, kListingCount>
    kListingExtensions = {"toc", "txt", "idx"};

// Converts `data`, which it rewrites in place (quote encoding), writing each
// listing to its sink and the progress lines to `console`. Answers, per
// listing, whether its sink took every byte.
std::array<bool, kListingCount> convert(
    std::span<std::uint8_t> data,
    const std::array<ByteSink*, kListingCount>& listings, ByteSink& console);

}  // namespace quillet

#endif  // QUILLET_DRIVER_CONVERSION_H_
