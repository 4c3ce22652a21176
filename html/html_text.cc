// Decoding and escaping of the page's text.

#include "html/html_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "html/written_walk.h"
#include "source/body_walk.h"
#include "source/byte_scan.h"
#include "source/help_format.h"

namespace quillet::html {

namespace {

// Every character takes at most six bytes here ("&quot;"), and so does every
// byte read: a character of n bytes read is written in at most 6 n.
constexpr std::size_t kMostPerByte = 6;

constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;

// Marks, in the top bit of each byte, the bytes of `word` that are not
// printable ASCII written as it is (0x20 to 0x7E, but for & < > "); the
// lowest mark is always a true one. Bytes below 0x20: a borrow runs only
// upward from a true mark, as in scan::equal_bytes. Bytes from 0x7F up:
// their low seven bits and one carry into the top bit only from 0x7F.
std::uint64_t not_plain(std::uint64_t word) {
  using scan::kHighs;
  using scan::kOnes;
  const std::uint64_t low = (word - kOnes * 0x20) & ~word & kHighs;
  const std::uint64_t high = (((word & ~kHighs) + kOnes) | word) & kHighs;
  return low | high | scan::equal_bytes(word, '&') |
         scan::equal_bytes(word, '<') | scan::equal_bytes(word, '>') |
         scan::equal_bytes(word, '"');
}

bool is_noncharacter(char32_t c) {
  return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

char* append(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

char* put_utf8(char32_t c, char* p) {
  if (c < 0x80) {
    *p++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return p;
}

// The escaped form of a visible character, line ends aside.
char* put_escaped(char32_t c, char* p) {
  switch (c) {
    case '&':
      return append(p, "&amp;");
    case '<':
      return append(p, "&lt;");
    case '>':
      return append(p, "&gt;");
    case '"':
      return append(p, "&quot;");
    default:
      return put_utf8(c, p);
  }
}

}  // namespace

char32_t visible_character(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\r') return c;
  if (c < 0x20) return kControlPictures + c;
  if (c == 0x7F) return kDeletePicture;
  if (c >= 0x80 && c <= 0x9F) return kReplacementCharacter;
  if (is_noncharacter(c)) return kReplacementCharacter;
  return c;
}

HtmlText::HtmlText(CodePage page, TextForm form, HtmlOut& out)
    : page_(page), form_(form), out_(out) {
  for (std::size_t b = 0; b < entries_.size(); ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const bool quote_space = form == TextForm::kFile && byte == kQuote;
    // The decoder's, but for the 0xFF of file text.
    if (page == CodePage::kUtf8 && byte >= 0x80 && !quote_space) continue;
    const char32_t c = quote_space ? char32_t{kSpace}
                       : page == CodePage::kUtf8
                           ? char32_t{byte}
                           : code_page_character(page, byte);
    Entry& entry = entries_[b];
    char* const start = entry.bytes.data();
    entry.size = static_cast<std::uint8_t>(
        put_escaped(visible_character(c), start) - start);
    // Line ends are never plain: they need the CR LF rule.
    plain_[b] = entry.size == 1 && entry.bytes[0] == static_cast<char>(byte) &&
                byte != '\r' && byte != '\n';
  }
}

char* HtmlText::put(char32_t c, char* p) {
  const bool cr = c == '\r';
  if (c == '\n' && after_cr_) {
    after_cr_ = false;
    return p;  // the LF of a CR LF, written with the CR
  }
  after_cr_ = cr;
  if (cr || c == '\n') {
    *p++ = '\n';
    return p;
  }
  return put_escaped(visible_character(c), p);
}

namespace {

// Text without markup.
struct NoMarks {
  static constexpr std::array<std::uint8_t, 0> kMarks = {};
  static constexpr std::size_t dropped(const std::uint8_t* /*at*/,
                                       const std::uint8_t* /*end*/) {
    return 0;
  }
};

}  // namespace

template <typename Rule>
std::size_t HtmlText::copy(const std::uint8_t* const begin,
                           const std::uint8_t* const end) {
  static constexpr std::array<bool, 256> kMarked = scan::flags_of(Rule::kMarks);
  const bool utf8 = page_ == CodePage::kUtf8;
  const bool quote_space = form_ == TextForm::kFile;
  const std::uint8_t* in = begin;
  bool stopped = false;
  while (in < end && !stopped) {
    const std::size_t n = std::min(static_cast<std::size_t>(end - in),
                                   HtmlOut::kMaxRoom / kMostPerByte);
    char* const start = out_.room(n * kMostPerByte);
    char* p = start;
    const std::uint8_t* const chunk_end = in + n;
    while (in < chunk_end) {
      if constexpr (scan::kByWords) {
        // Eight bytes at a time while they are printable ASCII, none of them
        // escaped nor markup: most text of most help files. The word is
        // stored whole and counts up to its first other byte, which is
        // handled below; the room holds six bytes for each byte left.
        if (chunk_end - in >= 8 && (!utf8 || decoder_.idle())) {
          const std::uint64_t others = not_plain(scan::load_word(in));
          std::memcpy(p, in, 8);
          const std::size_t plain =
              others == 0
                  ? 8
                  : static_cast<std::size_t>(std::countr_zero(others)) / 8;
          p += plain;
          in += plain;
          if (plain > 0) after_cr_ = false;
          if (plain == 8) continue;
        }
      }
      if constexpr (!Rule::kMarks.empty()) {
        if (kMarked[*in]) {
          // Markup, never a plain byte: dropped, or the end of the text.
          // Two bytes dropped may pass the chunk's end, not the text's.
          const std::size_t dropped = Rule::dropped(in, end);
          if (dropped == 0) {
            stopped = true;
            break;
          }
          in += dropped;
          continue;
        }
      }
      if (plain_[*in] && (!utf8 || decoder_.idle())) {
        // A run of bytes written as they are.
        const std::uint8_t* run = in + 1;
        while (run < chunk_end && plain_[*run]) ++run;
        const auto size = static_cast<std::size_t>(run - in);
        std::memcpy(p, in, size);
        p += size;
        in = run;
        after_cr_ = false;
        continue;
      }
      if (utf8 && quote_space && *in == kQuote) {
        // A space, which ends any sequence open before it.
        decoder_.finish([&](char32_t c) { p = put(c, p); });
        p = put(kSpace, p);
        ++in;
        continue;
      }
      if (!utf8 || (*in < 0x80 && decoder_.idle())) {
        const std::uint8_t b = *in++;
        if (b == '\r' || b == '\n') {
          p = put(b, p);
        } else {
          const Entry& entry = entries_[b];
          std::memcpy(p, entry.bytes.data(), entry.size);
          p += entry.size;
          after_cr_ = false;
        }
        continue;
      }
      decoder_.decode(std::span(in, 1), [&](char32_t c) { p = put(c, p); });
      ++in;
    }
    out_.advance(static_cast<std::size_t>(p - start));
  }
  return static_cast<std::size_t>(in - begin);
}

void HtmlText::write_text(std::span<const std::uint8_t> bytes) {
  copy<NoMarks>(bytes.data(), bytes.data() + bytes.size());
}

std::size_t HtmlText::write_topic_text(FileBytes bytes) {
  return copy<TopicText>(bytes.begin(), bytes.end());
}

std::size_t HtmlText::write_written_text(FileBytes bytes) {
  return copy<WrittenText>(bytes.begin(), bytes.end());
}

void HtmlText::write_text(std::string_view bytes) {
  write_text(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       bytes.size()));
}

void HtmlText::end_run() {
  char* const start = out_.room(kMostPerByte);
  char* p = start;
  decoder_.finish([&](char32_t c) { p = put(c, p); });
  out_.advance(static_cast<std::size_t>(p - start));
}

void HtmlText::end_text() {
  end_run();
  after_cr_ = false;
}

}  // namespace quillet::html
