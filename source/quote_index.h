// The lookup of names holding kQuote, for any number of headers that share
// their first part: the text from the first header's quote on, cut at every
// kQuote into runs ("pieces", escape bytes left out), each piece replaced by
// a number naming its bytes, and the suffixes of that string of numbers
// sorted. A name is the pieces between its quotes; the headers it matches
// are those whose pieces from their own quote on begin with the name's, one
// range of the sorted suffixes, and the first of them in the file is the
// smallest header number in that range.
//
// Building it reads every byte from the first header on once; its memory is
// a few numbers per kQuote in that text, and the pieces once more, without
// their escape bytes. A lookup costs the name's length times the logarithm
// of the number of headers. The image must outlive the index.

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
