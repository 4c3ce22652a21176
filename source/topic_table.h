// The topic lookup of the converter: a table of the image's topic headers,
// built in one pass, that answers every lookup exactly as the literal chain
// of searches does (reference_locate_topic: first match in the file wins,
// escape bytes anywhere, headers without ":eh", names holding quotes), in
// time proportional to the name looked up. The image must outlive the table.

#ifndef QUILLET_SOURCE_TOPIC_TABLE_H_
#define QUILLET_SOURCE_TOPIC_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "source/byte_hash.h"
#include "source/byte_key_table.h"
#include "source/help_image.h"
#include "source/image_name.h"
#include "source/quote_index.h"
#include "source/topic_span.h"

namespace quillet {

class TopicTable {
 public:
  explicit TopicTable(const HelpImage& image);
  // `quoted_work` bounds what lookups of names holding kQuote may spend on
  // tables of one first part each, in bytes read and entries made, before
  // the table sorts the headers' texts once (QuoteIndex); 0 sorts them at
  // the first such lookup.
  TopicTable(const HelpImage& image, std::size_t quoted_work);
  ~TopicTable();

  // The body of the topic called `name` (held as in the image, no NUL):
  // reference_locate_topic(image, make_topic_pattern(name)). Not const: the
  // lookup of a name holding kQuote keeps what it learns.
  TopicSpan locate_topic(std::string_view name);
  // The same of a name where the image holds it: one without kQuote is
  // looked up where it stands (locate_plain_header), one with kQuote made
  // whole in `scratch`, whose room the caller keeps.
  TopicSpan locate_topic(const ImageName& name, std::string& scratch);

  // A header that lookups can find.
  struct Topic {
    // Held as in the image, escape bytes left out: up to the last kQuote
    // before the header's line ends (or a topic marker or the next header
    // starts), so that a name holding double quotes is whole; when no
    // further kQuote stands there, up to the first kQuote, the shortest
    // name that finds the header.
    std::string name;
    TopicSpan body;
    // Where the name starts: the first non-escape byte after the quote.
    std::size_t name_at = 0;
  };

  // Every header that a lookup can find, in file order. Of two with one
  // name, a lookup finds the first.
  std::vector<Topic> topics() const;
  // The same one at a time: how many, and the one counted h, as topics()
  // has it, for a caller that keeps less of each.
  std::size_t topic_count() const;
  Topic topic(std::size_t h) const;
  // Where topic(h).name stands in the image: its bytes are those of
  // [start, end) that are not escape bytes, `size` of them. For a caller
  // that reads the name from the image rather than hold it.
  struct HeldName {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t size = 0;
  };
  HeldName held_name(std::size_t h) const;
  // topic(h) with its name left empty, for such a caller.
  Topic unnamed(std::size_t h) const;

  // The header whose body locate_topic(name) answers, counted in file order
  // from 0 as topics() lists them, or nothing when the topic is missing.
  std::optional<std::size_t> locate_header(std::string_view name);
  // locate_header(), keeping no answer to a name holding kQuote for its
  // next lookup: for a caller that keeps the answers itself.
  std::optional<std::size_t> locate_header_unkept(std::string_view name);
  // locate_header() of a name that holds no kQuote, which only reads the
  // table: several threads may call it at once, beside one thread calling
  // locate_header().
  std::optional<std::size_t> locate_plain_header(std::string_view name) const;
  // The same of a name where the image holds it (a link's target whose
  // escape bytes the name leaves out), hashed and compared where it stands
  // rather than copied: a name of many megabytes is not held a second time.
  // The name must hold no kQuote (holds_quote()).
  std::optional<std::size_t> locate_plain_header(const ImageName& name) const;
  // Whether a name where the image holds it holds kQuote: a double quote of
  // the file.
  static bool holds_quote(const ImageName& name);

 private:
  // A place where "::::", kQuote and a name ended by kQuote stand, escape
  // bytes aside: the only places where a header pattern can match. The
  // name's first part, up to its first kQuote, is its key.
  struct Header {
    std::size_t name = 0;  // the first non-escape byte after the quote
    TopicSpan body;
  };

  // The headers in file order. They are kept in blocks, so that growing
  // never copies them nor leaves half a table unused, and with four bytes
  // a position when every position of the image fits.
  class Headers {
   public:
    explicit Headers(std::size_t data_end);
    std::size_t size() const { return size_; }
    void push_back(const Header& header);
    Header operator[](std::size_t h) const;
    void set_body_start(std::size_t h, std::size_t start);
    void set_body_end(std::size_t h, std::size_t end);

   private:
    static constexpr std::size_t kFields = 3;  // name, body start and end
    static constexpr std::size_t kBlock = 4096;
    std::size_t get(std::size_t h, std::size_t field) const;
    void set(std::size_t h, std::size_t field, std::size_t value);

    bool narrow_;
    std::size_t size_ = 0;
    std::vector<std::vector<std::uint32_t>> narrow_blocks_;
    std::vector<std::vector<std::uint64_t>> wide_blocks_;
  };

  // The first header of one key, how many have it, and the key's size
  // without escape bytes. The key's bytes are read from the image, from the
  // first header's name to the kQuote that ends it: when escape bytes stand
  // among them, the byte `size` past the name is not that kQuote.
  struct Key {
    std::uint64_t hash = 0;
    std::size_t header = 0;
    std::size_t headers = 0;
    std::size_t size = 0;
  };
  static constexpr std::size_t kFree = static_cast<std::size_t>(-1);

  // The key of header h: its hash and size, escape bytes left out, read
  // from its name on. Reads the escape bytes among them one by one.
  struct KeyOf {
    std::uint64_t hash = 0;
    std::size_t size = 0;
  };
  KeyOf key_of_header(std::size_t h) const;
  // Header `header`, whose key is `key`, counted under its key.
  void add_key(std::size_t header, const KeyOf& key);
  // The kQuote that ends header h's key: the first one after its name.
  std::size_t key_end(std::size_t h) const;
  // The key of `key`'s bytes, or nullptr.
  const Key* key_of(std::string_view key) const;
  // Whether `entry` is the key of `key`'s bytes, and that as keys_ asks it.
  bool has_key(const Key& entry, std::string_view key) const;
  auto same_key() const {
    return [this](const Key& entry, std::string_view key) {
      return has_key(entry, key);
    };
  }
  // Whether `entry` is the key of header h, whose key is `key`.
  bool is_key_of_header(const Key& entry, std::size_t h,
                        const KeyOf& key) const;

  // Runs of escape bytes in the keys of keys_, to step over in a comparison:
  // a file may put millions of them in one key, which every lookup of it
  // would read again. Runs of at least long_run_ bytes are kept, in file
  // order; when more than kMostRuns are, the least length doubles and the
  // shorter ones go, so that a comparison reads fewer escape bytes than
  // long_run_ per byte it compares, and the runs kept stay few.
  static constexpr std::size_t kShortestRun = 64;
  static constexpr std::size_t kMostRuns = std::size_t{1} << 19;
  void keep_run(std::size_t from, std::size_t to);
  // The first position from p on that holds no escape byte, where p lies
  // in the key of an entry of keys_ and so the kQuote that ends it comes
  // before the data end.
  std::size_t visible_in_key(std::size_t p) const;

  // The header that a lookup of `name` finds, or kFree.
  // Keeps the answer to a name holding kQuote when `keep` says so.
  std::size_t find(std::string_view name, bool keep = true);
  std::size_t find_plain(std::string_view name) const;
  // Whether `entry` is the key of the name `name`, read where it stands.
  bool has_key(const Key& entry, const ImageName& name) const;
  std::size_t find_quoted(std::string_view name, bool keep);
  // Sets `found` to the first header of `key` whose text is `name`
  // and kQuote, escape bytes aside, or to kFree. False when the work allowed
  // ran out first, or a hash could not tell two texts apart.
  bool search_group(const Key& key, std::string_view name, std::size_t& found);
  // Whether `name`, past its key, and then kQuote follow header h's key,
  // escape bytes aside. Counts what it reads.
  bool rest_matches(std::size_t h, std::string_view name);

  const HelpImage& image_;
  Headers headers_;
  ByteKeyTable<Key> keys_;  // in the order they first stand
  std::size_t long_run_ = kShortestRun;
  std::vector<std::pair<std::size_t, std::size_t>> long_runs_;  // [from, to)

  // Names holding kQuote: their answers, the headers of each key in file
  // order (next_of_key_[h] is the next header with h's key), and per first
  // header of a key and count of kQuote in a name, the first header whose
  // text up to that many quotes more hashes to each value.
  std::unordered_map<std::string, std::size_t, ByteStringHash, std::equal_to<>>
      quoted_answers_;
  std::size_t quoted_answer_bytes_ = 0;  // the names' bytes in quoted_answers_
  std::vector<std::size_t> next_of_key_;
  std::map<std::pair<std::size_t, std::size_t>,
           std::unordered_map<std::uint64_t, std::size_t>>
      quoted_groups_;
  std::size_t work_left_;
  std::unique_ptr<QuoteIndex> quote_index_;
};

}  // namespace quillet

#endif  // QUILLET_SOURCE_TOPIC_TABLE_H_
