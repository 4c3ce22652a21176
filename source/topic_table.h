// The topic lookup of the converter: a table of the image's topic headers,
// built in one pass, that answers every lookup exactly as the literal chain
// of searches does (reference_locate_topic: first match in the file wins,
// escape bytes anywhere, headers without ":eh", names holding quotes), in
// time independent of the file size. The image must outlive the table.

#ifndef QUILLET_SOURCE_TOPIC_TABLE_H_
#define QUILLET_SOURCE_TOPIC_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "source/help_image.h"
#include "source/topic_span.h"

namespace quillet {

class TopicTable {
 public:
  explicit TopicTable(const HelpImage& image);

  // The body of the topic called `name` (held as in the image, no NUL):
  // reference_locate_topic(image, make_topic_pattern(name)). Not const: a
  // lookup of a name holding kQuote may build a table for its group.
  TopicSpan locate_topic(std::string_view name);

 private:
  // A place where "::::" and kQuote stand in the data, escape bytes aside:
  // the only places where a header pattern can match. `key` hashes the bytes
  // up to the next kQuote, which a name up to its first kQuote must equal.
  struct Header {
    std::uint64_t key = 0;
    std::size_t position = 0;  // the first colon
    std::size_t name = 0;      // the first non-escape byte after the quote
    TopicSpan body;
  };

  // A run of headers_ with one key, and the number of kQuote in a name.
  using QuotedGroup = std::pair<std::size_t, std::size_t>;

  // For names holding kQuote, whose key covers only their first part: maps
  // the hash of a whole name to the first header of the run whose text
  // begins with a name of that hash and kQuote. Built for a run on its
  // first such lookup, so that many names sharing a first part (The "open"
  // call, The "close" call) do not each compare against every header.
  const std::unordered_map<std::uint64_t, std::size_t>& quoted_names(
      std::size_t first, std::size_t last, std::size_t quotes);

  const HelpImage& image_;
  std::vector<Header> headers_;  // ordered by key, then position
  std::map<QuotedGroup, std::unordered_map<std::uint64_t, std::size_t>> quoted_;
};

}  // namespace quillet

#endif  // QUILLET_SOURCE_TOPIC_TABLE_H_
