// The reading edition of a help file: one self-contained HTML5 page in
// UTF-8, without script, in which every link of the help file leads to its
// topic. It holds, in this order, the contents topic with each link shown
// as its target's name, every topic of the file once (those the contents
// links to in contents order, then the others in file order), each with a
// permalink on its heading and a navigation bar (its button block's, where
// the file writes one), and the index, numbers in names by value, under a
// heading per initial. The listings' page numbers are left out. Each
// topic's text is the text of its page in the text listing, decoded from
// the help file's code page, with the emphasis that the file writes. What
// the page shows of
// the contents, the index and the order of the topics comes from outline/,
// as for every writer.

#ifndef QUILLET_HTML_HTML_PAGE_H_
#define QUILLET_HTML_HTML_PAGE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "output/byte_sink.h"
#include "output/writer.h"
#include "source/code_page.h"
#include "source/help_image.h"
#include "source/topic_table.h"

namespace quillet::html {

class PageTopics;

// Past this size one index page would be slow to open: the one page takes a
// browser about a third of a second a MB, and an index page should open at
// once, as a topic's does. Where the index would pass it, each initial gets
// a page of its own, and the index's page lists the initials.
inline constexpr std::uint64_t kIndexPageLimit = 2'000'000;

struct PageOptions {
  CodePage code_page = CodePage::kCp437;
  // The page's title, in UTF-8, when the command line gives one; else the
  // help file's DESCRIPTION, or, without one, `file_title`. A title
  // without a visible character gives "Help".
  std::optional<std::string> title = {};
  std::string file_title = {};
  // The page's language: a well-formed language tag (language_tag.h).
  std::string lang = "en";
  // How many CPUs the process may run on at once: the topics' sections are
  // written on as many threads as help there (this thread alone for a
  // small file).
  unsigned cpus = 1;
  // How many threads write the sections whatever the file's size and the
  // CPUs, 1 for this thread alone; 0 leaves it to the page.
  std::size_t threads = 0;
  // The split edition's index takes a page per initial past this size.
  std::uint64_t index_page_limit = kIndexPageLimit;
};

// A help file made ready for its page, in two steps as for the listings:
// the topic table, which may not fit in memory on a hostile file, is built
// before the caller creates the page's file.
class HelpPage {
 public:
  // Builds the topic table over the help file's bytes, `file`, which must
  // outlive the HelpPage. May throw std::bad_alloc.
  explicit HelpPage(std::span<const std::uint8_t> file);
  HelpPage(const HelpPage&) = delete;
  HelpPage& operator=(const HelpPage&) = delete;

  // Writes the page to `out`. Answers whether the sink took every byte.
  // Call once. May throw std::bad_alloc, from this thread or from one that
  // writes sections, and then leaves the page unfinished.
  bool write(const PageOptions& options, ByteSink& out);

  // Writes the split edition instead, each page begun in `files`, whose
  // sink `out` is (page_names.h): the stylesheet; the start page, with the
  // book's title and the contents; a page per topic, with the section and
  // the navigation bar that the one page gives it; the index, on one page,
  // or, where that page would pass index_page_limit, a page of its initials
  // and a page per initial. Pages are written one after another, each
  // handed on as it is made. As write() otherwise.
  bool write_split(const PageOptions& options, FileSet& files, ByteSink& out);

  // After write(): what a reader should be told of the help file, whose
  // page is written all the same, one line without its end (UTF-8): that
  // no topic holds any text, or that no contents topic is found. Empty
  // when nothing.
  const std::string& note() const { return note_; }

 private:
  // What both editions begin with: the contents topic, if any, found and
  // the note made; and the book's title.
  std::optional<std::size_t> find_contents(const PageTopics& topics,
                                           const PageOptions& options);
  static std::string book_title(const PageTopics& topics,
                                const PageOptions& options);

  HelpImage image_;
  TopicTable topics_;  // over image_
  std::string note_;
};

}  // namespace quillet::html

#endif  // QUILLET_HTML_HTML_PAGE_H_
