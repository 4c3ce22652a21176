// The pages of the contents, as every writer shows them: each link of the
// contents topic that has a link-split byte makes the next page, of the
// topic its target names, and the contents line shows the target's name,
// fill, and the page's digits at the column of fill_threshold().

#ifndef QUILLET_OUTLINE_CONTENTS_PAGES_H_
#define QUILLET_OUTLINE_CONTENTS_PAGES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "outline/page.h"
#include "source/body_walk.h"
#include "source/image_name.h"

namespace quillet {

// A page that a link of the contents makes.
struct ContentsPage {
  // The topic's name as the link's target holds it (quote-encoded, escape
  // bytes left out, up to its first NUL): what its lookup takes. A view of
  // the file's bytes where they are the name's (BodyLink::target_view), so
  // that a writer may keep where the name stands rather than a copy, else
  // of the ContentsPages' own copy: valid until its next call of next().
  // Empty where no copy is made (ContentsPages::Targets::kInPlace).
  std::string_view target;
  // Where the image holds that name.
  ImageName where;
  Page page;
};

// Numbers the pages while the walk of the contents topic meets its links.
class ContentsPages {
 public:
  // Whether next() makes a copy of a target whose file bytes are not the
  // name's: a writer that looks names up and writes them where the image
  // holds them (TopicTable::locate_plain_header, write_as_written) does
  // without, and finds `target` empty for such a name.
  enum class Targets { kCopied, kInPlace };
  explicit ContentsPages(Targets targets = Targets::kCopied)
      : targets_(targets) {}

  // The page that `link` makes: a link with a split byte makes the next
  // page, numbered from 1; a link without one makes none (and the walk ends
  // with it, for it runs to the data end).
  std::optional<ContentsPage> next(BodyLink& link);

 private:
  Targets targets_;
  std::int64_t next_number_ = 1;
  std::string copy_;  // the last target, where it is not the file's bytes
};

// The column after `shown` is written at column `column`: the bytes after
// its last CR or LF, or all of them on top of `column` when it holds
// neither. Every byte counts one; a tab is not expanded.
std::int64_t column_after(std::int64_t column, std::string_view shown);

// How many kFill come between a contents line's name, which ends at
// `column`, and the digits of `page`: one at the least, then as many as
// bring the line to fill_threshold(page.number) bytes.
std::size_t contents_fill(std::int64_t column, const Page& page);

}  // namespace quillet

#endif  // QUILLET_OUTLINE_CONTENTS_PAGES_H_
