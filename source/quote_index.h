// The lookup of names holding kQuote, for any number of headers that share
// their first part: the headers sorted by their text from the name on,
// escape bytes left out. A name matches the headers whose text begins with
// the name and kQuote, one range of that order, and the first of them in
// the file is the smallest header number in that range.
//
// Building it reads every byte from the first header on a few times and
// sorts the texts in time linear in them plus the headers times their
// logarithm; its memory is a few numbers per header, none per kQuote, as
// it reads the bytes from the image. A lookup costs the name's length
// (and the escape bytes it steps over) times the logarithm of the number
// of headers. The image must outlive the index.

#ifndef QUILLET_SOURCE_QUOTE_INDEX_H_
#define QUILLET_SOURCE_QUOTE_INDEX_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "source/help_image.h"

namespace quillet {

class QuoteIndex {
 public:
  virtual ~QuoteIndex() = default;

  // Headers 0 to count - 1, in file order: name_of(k) is the position of
  // header k's name, the first byte after its kQuote that is not an escape
  // byte, and a kQuote ends that name somewhere after it.
  static std::unique_ptr<QuoteIndex> build(
      const HelpImage& image, std::size_t count,
      const std::function<std::size_t(std::size_t)>& name_of);

  // The smallest k such that `name` (held as in the image, no escape byte)
  // and then kQuote stand at name_of(k), escape bytes aside; or kNoHeader.
  virtual std::size_t first_header(std::string_view name) const = 0;

  static constexpr std::size_t kNoHeader = static_cast<std::size_t>(-1);
};

}  // namespace quillet

#endif  // QUILLET_SOURCE_QUOTE_INDEX_H_
