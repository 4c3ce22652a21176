// Link parts: a link's text or target, escape bytes left out.

#include "listing/body_walk.h"

#include "source/byte_search.h"

namespace quillet {

std::size_t collect_link_part(const HelpImage& image, std::size_t from,
                              std::uint8_t stop, std::string& out) {
  const char pattern[] = {static_cast<char>(stop), '\0'};
  const std::size_t to = find_marker(image, from, pattern);
  for (std::size_t p = from; p < to; ++p) {
    if (image[p] != kEscape) out += static_cast<char>(image[p]);
  }
  return to;
}

}  // namespace quillet
