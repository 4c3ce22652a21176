// The file names of the split edition's pages, all in one folder: the start
// page, the stylesheet, the index's pages and one page per topic, named
// from the topic's id (html_ids.h). A topic's page is its id folded to lower
// case, cut to kMaxPageKey bytes, with '_' before it when it would be one of
// the writer's names or a Windows device name, "@" and an ordinal after it
// for the second and later topics whose folded names are one, and ".html".
// An id holds only ASCII letters, digits, '-', '.', '_' and '~', so a page's
// name is a URL path segment as it is and a file name on every system; it
// never holds '@' before its ordinal, so no two pages share a name even
// where the file system ignores case, and none is one of the writer's, whose
// index pages begin with '@'.

#ifndef QUILLET_HTML_PAGE_NAMES_H_
#define QUILLET_HTML_PAGE_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::html {

// The writer's own files.
inline constexpr std::string_view kStartPage = "index.html";
inline constexpr std::string_view kStyleFile = "quillet.css";
inline constexpr std::string_view kIndexPage = "@index.html";

// The page of the index's group of `initial` when each group has its own:
// "@index-" and what follows "index:" in its id (html_ids.h), ".html":
// "@index-a.html", "@index-0-9.html", "@index-x5f.html".
std::string index_group_page(std::uint8_t initial);

// Cut to this many bytes, a name stays far below the 255 bytes that file
// systems allow, whatever is added to it.
inline constexpr std::size_t kMaxPageKey = 80;

class PageNames {
 public:
  // The pages of `count` topics whose ids id(k) gives, in file order, all
  // but `start`, the topic shown on the start page. Takes time n log n and,
  // while it is made, 16 bytes a topic; it keeps 16 bytes for each topic
  // that has an ordinal.
  PageNames(std::size_t count,
            const std::function<std::string(std::size_t)>& id,
            std::optional<std::size_t> start);

  // The file of topic k, whose id is `id`.
  std::string page(std::size_t k, std::string_view id) const;

 private:
  std::optional<std::size_t> start_;
  // The topics with an ordinal, by topic.
  std::vector<std::pair<std::size_t, std::size_t>> ordinals_;
};

// The name of the page of a topic with id `id`, before its ordinal and
// ".html".
std::string page_key(std::string_view id);

}  // namespace quillet::html

#endif  // QUILLET_HTML_PAGE_NAMES_H_
