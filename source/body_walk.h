// The walk over a topic body: how the help markup of a body is read, for
// every writer of it (the contents pass, the page writer, the HTML edition).
// The walk hands its reader, in file order, the runs of text to show and the
// links; the writers decide only what each becomes in their output.
//
// A reader is any type with these two members (no virtual call per run):
//
//   void text(FileBytes run);
//       A run of body text to show, as the file holds it, never empty. The
//       escape codes are already dropped: a run holds no escape byte and no
//       link-open byte. It may hold NUL, CR, LF, a double quote, a link-split
//       byte (no markup outside a link) and 0xFF, which the reader must show
//       as the space that the quote encoding reads it as. Runs never hold a
//       byte at or past the body end.
//   void link(BodyLink& link);
//       A link whose link-open byte lies before the body end. The reader
//       takes what it needs of it (the text to show, the target) before it
//       returns; the walk then goes on after the link's closing byte.
//
// A writer that copies every byte may instead of text() offer
//
//   template <typename Rule> std::size_t copy_text(FileBytes bytes);
//       Shows the text of `bytes` as Rule (TopicText) reads it, one copy
//       loop over runs and markup alike, and answers how many bytes of
//       `bytes` it took: what read_text<Rule> answers. The shown bytes must
//       be those that read_text would hand to text().
//
// which saves a second pass over every byte (the listing copy's loop finds
// the markup and the 0xFF bytes at once).
//
// Byte rules of the walk:
// - An escape byte followed by b, p or w: both bytes are dropped. Followed
//   by any other byte: the escape byte alone is dropped, and that byte is
//   read as if it stood alone (another escape byte, a link-open byte and
//   0xFF keep their meaning). An escape byte as the last byte before the
//   body end is dropped, and the walk ends.
// - A link is read whole, past the body end if need be, up to the data end
//   at the most: its split and closing bytes may lie in the next topic.
//   When the byte after the closing byte is not before the body end (no
//   closing byte before the data end included), the walk ends.
// - No byte at or past the image's data end is ever read.

#ifndef QUILLET_SOURCE_BODY_WALK_H_
#define QUILLET_SOURCE_BODY_WALK_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "source/byte_scan.h"
#include "source/byte_views.h"
#include "source/help_format.h"
#include "source/help_image.h"
#include "source/image_name.h"
#include "source/topic_span.h"

namespace quillet {

// How a kind of body text is read: the bytes that are markup in it
// (kMarks), and at each, how many bytes are dropped before the text goes on,
// 0 where the text ends there. `at` points at a markup byte before `end`.

// The text of a topic body, up to a link.
struct TopicText {
  static constexpr std::array<std::uint8_t, 2> kMarks = {kEscape, kLinkOpen};
  // An escape code is dropped: the escape byte with b, p or w after it, or
  // else the escape byte alone, the byte after it then read as if it stood
  // alone. An escape byte with no byte after it before `end`, and a link-open
  // byte, end the text.
  static constexpr std::size_t dropped(const std::uint8_t* at,
                                       const std::uint8_t* end) {
    if (*at != kEscape || end - at < 2) return 0;
    return is_escape_letter(at[1]) ? 2 : 1;
  }
  // Of escape bytes that follow an escape byte dropped alone, all but the
  // last are dropped alone too (each is followed by another); the byte after
  // the last one decides what it drops.
  static constexpr bool kEveryEscapeOfARunDropped = false;
};

// The text of a link as it is shown, from the byte after its link-open byte.
struct LinkText {
  static constexpr std::array<std::uint8_t, 3> kMarks = {kEscape, kLinkSplit,
                                                         kNul};
  // Every escape byte is left out alone: the letter of an escape code is
  // text here, and an escape byte hides no split byte. The link-split byte
  // ends the text, and a NUL what is shown of it.
  static constexpr std::size_t dropped(const std::uint8_t* at,
                                       const std::uint8_t* /*end*/) {
    return *at == kEscape ? 1 : 0;
  }
  static constexpr bool kEveryEscapeOfARunDropped = true;
};

// Hands `run`, in order, the runs of text of `bytes` as Rule reads them,
// none empty, and answers how many bytes of `bytes` the text took: the
// offset of the markup byte that ends it, or bytes.size().
template <typename Rule, typename Run>
std::size_t read_text(FileBytes bytes, Run&& run) {
  std::size_t p = 0;
  while (p < bytes.size()) {
    const FileBytes rest = bytes.subview(p, bytes.size() - p);
    const std::size_t n = find_mark<Rule::kMarks>(rest);
    if (n > 0) run(rest.subview(0, n));
    p += n;
    if (p == bytes.size()) break;
    const std::size_t dropped = Rule::dropped(rest.begin() + n, rest.end());
    if (dropped == 0) break;
    p += dropped;
    if (dropped == 1 && rest.begin()[n] == kEscape) {
      // A run of escape bytes, each dropped alone, passed eight at a time
      // rather than one mark at a time.
      const std::size_t run =
          run_of(bytes.subview(p, bytes.size() - p), kEscape);
      p += Rule::kEveryEscapeOfARunDropped ? run : run - (run > 0 ? 1 : 0);
    }
  }
  return p;
}

// The searches for the link-split byte that run past a body's end, for a
// writer that walks many bodies once each: a link whose split byte lies far
// on (its text cut short by a NUL, no split byte for a long way) would
// search the same bytes again from every body. The stretches found to hold
// none are kept, so that a search that starts in one is answered at once and
// no byte past a body is looked at twice, whatever order the bodies come in.
// Searches inside a body stay with the walk, which reads the body anyway.
class FarSplits {
 public:
  explicit FarSplits(const HelpImage& image) : image_(image) {}
  FarSplits(const FarSplits&) = delete;
  FarSplits& operator=(const FarSplits&) = delete;

  // find_byte(image, from, image.end(), kLinkSplit).
  std::size_t find(std::size_t from);

 private:
  const HelpImage& image_;
  // Each stretch [from, found) holds no split byte, and found is the first
  // one after it or the data end. The stretches do not overlap.
  std::map<std::size_t, std::size_t> known_;
};

// One link met by a walk. Its parts are located when first asked for, each
// search bounded by the data end, so a reader pays for what it reads:
//
//   open    the link-open byte;
//   text    from the byte after it up to the first link-split byte, every
//           escape byte left out; a link-open byte in it is text;
//   split   that link-split byte, or the data end when there is none;
//   target  from the byte after the split byte up to the next link-open
//           byte, every escape byte left out;
//   close   that link-open byte, or the data end when there is none (and
//           when there is no split byte).
class BodyLink {
 public:
  // `far_splits`, when given, answers the search for the split byte past
  // the body end.
  BodyLink(const HelpImage& image, std::size_t open, std::size_t body_end,
           FarSplits* far_splits = nullptr)
      : image_(image),
        open_(open),
        body_end_(body_end),
        reach_(open + 1),
        far_splits_(far_splits) {}
  BodyLink(const BodyLink&) = delete;
  BodyLink& operator=(const BodyLink&) = delete;

  std::size_t open() const { return open_; }

  // Hands `run`, in order, the link text to show as runs of file bytes (the
  // form of the walk's text runs, 0xFF to be shown as a space), none empty:
  // the text up to its split byte or its first NUL, whichever comes first.
  // The NUL ends what is shown, not the text: the split byte lies further
  // on. Without either, the text runs to the data end. Runs may lie past
  // the body end.
  template <typename Run>
  void shown_text(Run&& run) {
    const std::size_t from = open_ + 1;
    const std::size_t end = image_.end();
    shown_end_ = from + read_text<LinkText>(image_.file_bytes(from, end), run);
    if (shown_end_ == end || image_[shown_end_] == kLinkSplit) {
      split_ = shown_end_;
    }
    reached(shown_end_ + 1);
  }

  std::size_t split();
  std::size_t close();

  // The target as a name is held (quote-encoded, as make_topic_pattern
  // takes it) up to its first NUL, which ends the name for every use.
  // None when the link has no split byte.
  std::optional<std::string> target();
  // The same name without a copy where it can: a view of the image when no
  // escape byte stands among its bytes, else of `copy`, which it fills. The
  // search for the name's end stops at its first NUL, as the name does, so
  // that a closing byte far past a NUL is not looked for; a link-open byte
  // found first is the closing byte, as close() answers it. `where`, when
  // given, is told where the image holds the name, for a caller that keeps
  // that rather than the copy.
  std::optional<std::string_view> target_view(std::string& copy,
                                              ImageName* where = nullptr);
  // Where the image holds that name, with no copy of it: for a caller that
  // looks it up and writes it from there (TopicTable, write_as_written).
  std::optional<ImageName> target_in_place();
  // The name that target_in_place() answered as target_view() gives it.
  static std::string_view view_of(const ImageName& held, std::string& copy);

  // How far the link has been read: one past the last byte looked at.
  std::size_t reach() const { return reach_; }

  // For the walk, once the reader is done with the link: where the walk
  // goes on, the byte after the closing byte when that lies before the body
  // end, else a position at or past it. Past the body end only what the
  // reader asked for is searched: a split or closing byte at or past the
  // body end ends the walk wherever exactly it lies, so the walk's own
  // search for it stops at the body end.
  std::size_t resume();

 private:
  static constexpr std::size_t kUnknown =
      std::numeric_limits<std::size_t>::max();

  // Where the search for the split byte starts: the byte after the
  // link-open byte, or the NUL where the shown text stopped.
  std::size_t split_search_start() const;
  // Notes that the bytes before `pos` have been looked at; `pos` may be one
  // past the data end, where a search found nothing.
  void reached(std::size_t pos) {
    reach_ = std::max(reach_, std::min(pos, image_.end()));
  }

  const HelpImage& image_;
  std::size_t open_;
  std::size_t body_end_;
  std::size_t reach_;
  FarSplits* far_splits_;
  std::size_t shown_end_ = kUnknown;  // where shown_text stopped
  std::size_t split_ = kUnknown;
  std::size_t close_ = kUnknown;
};

// Walks `body` (see the top of this file) and answers how many bytes it
// looked at from the body start: at least the body's, more when a link ran
// past the body end. An empty body (a missing topic's) reads nothing.
// `far_splits`, when given, is handed to each link.
template <typename Reader>
std::size_t walk_body(const HelpImage& image, TopicSpan body, Reader& reader,
                      FarSplits* far_splits = nullptr) {
  if (body.empty()) return 0;
  std::size_t reach = body.end;
  std::size_t i = body.start;
  while (i < body.end) {
    const FileBytes rest = image.file_bytes(i, body.end);
    if constexpr (requires { reader.template copy_text<TopicText>(rest); }) {
      i += reader.template copy_text<TopicText>(rest);
    } else {
      i += read_text<TopicText>(rest, [&](FileBytes run) { reader.text(run); });
    }
    // The text ended at the body end, at an escape byte that is the last
    // body byte, or at a link.
    if (i == body.end || image[i] == kEscape) break;
    BodyLink link(image, i, body.end, far_splits);
    reader.link(link);
    i = link.resume();
    reach = std::max(reach, link.reach());
  }
  return reach - body.start;
}

}  // namespace quillet

#endif  // QUILLET_SOURCE_BODY_WALK_H_
