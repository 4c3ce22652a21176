// Tests of the split edition, written to a folder held in memory: the pages
// a small book makes and one page's bytes, worked out by hand; that every
// link of every page leads to a page and an id on it; the index on one page
// and on a page per initial; and the same pages whatever thread writes them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "html/html_page.h"
#include "output/byte_sink.h"
#include "output/writer.h"
#include "tests/bounded_wait.h"
#include "tests/test_bytes.h"

namespace quillet::html {
namespace {

using quillet::testing::kOpen;
using quillet::testing::kSplit;

// A folder in memory: each file by its name. A name started twice fails the
// set, as a folder on the disk does.
class Folder final : public ByteSink, public FileSet {
 public:
  bool start(const std::string& name) override {
    ok_ = ok_ && name != refused && files.emplace(name, "").second;
    current_ = name;
    return ok_;
  }
  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    if (!ok_ || current_.empty()) return ok_ = false;
    files[current_].append(data, size);
    return true;
  }

  std::map<std::string, std::string> files;
  std::string refused;  // a name that cannot be made

 private:
  std::string current_;
  bool ok_ = true;
};

std::string topic(const std::string& name) {
  return "::::\"" + name + "\" 0 0\r\n:eh\r\n";
}

std::string link(const std::string& text, const std::string& target) {
  return kOpen + text + kSplit + target + kOpen;
}

std::map<std::string, std::string> split_of(const std::string& file,
                                            PageOptions options = {
                                                .title = "T"}) {
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  HelpPage help(bytes);
  Folder folder;
  EXPECT_TRUE(help.write_split(options, folder, folder));
  return folder.files;
}

// Every value of `attribute`="..." in `page`.
std::vector<std::string> values(const std::string& page,
                                const std::string& attribute) {
  std::vector<std::string> found;
  const std::string open = " " + attribute + "=\"";
  for (std::size_t at = page.find(open); at != std::string::npos;
       at = page.find(open, at + 1)) {
    const std::size_t from = at + open.size();
    found.push_back(page.substr(from, page.find('"', from) - from));
  }
  return found;
}

// Each href of each page that leads to no file, or to no id of its file.
std::vector<std::string> broken_links(
    const std::map<std::string, std::string>& files) {
  std::vector<std::string> broken;
  for (const auto& [name, page] : files) {
    for (const std::string& href : values(page, "href")) {
      const std::size_t hash = href.find('#');
      const std::string to =
          hash == 0 ? name : href.substr(0, hash);  // "#id": this page
      const auto target = files.find(to);
      bool found = target != files.end();
      if (found && hash != std::string::npos) {
        const std::vector<std::string> ids = values(target->second, "id");
        found = std::find(ids.begin(), ids.end(), href.substr(hash + 1)) !=
                ids.end();
      }
      if (!found) broken.push_back(name + ": " + href);
    }
  }
  return broken;
}

std::vector<std::string> names_of(
    const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& entry : files) names.push_back(entry.first);
  return names;
}

// A book whose names fold alike, name the start page and a device, repeat,
// and lead nowhere.
const std::string kBook =
    topic("Table of Contents") + link("a", "Alpha") + "\r\n" +
    link("m", "Missing") + "\r\n" + link("i", "Index") + "\r\n" +
    topic("Alpha") + "See " + link("beta", "Beta") + " and " +
    link("x", "Nowhere") + ".\r\n" + topic("Index") + "i\r\n" + topic("Beta") +
    "first\r\n" + topic("Beta") + "second\r\n" + topic("BETA") + "loud\r\n" +
    topic("con") + link("back", "Beta") + "\r\n";

const std::string kHead =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\">\n";
const std::string kHeader =
    "<link rel=\"stylesheet\" href=\"quillet.css\">\n</head>\n<body>\n"
    "<header><h1>T</h1>\n<nav><a href=\"index.html#Table_of_Contents\">"
    "Contents</a> <a href=\"@index.html#index\">Index</a></nav>\n"
    "</header>\n<main>\n";
const std::string kEnd = "</main>\n</body>\n</html>\n";

TEST(SplitEdition, PagesOfABookAndTheirLinks) {
  const std::map<std::string, std::string> files = split_of(kBook);
  // The start page holds the contents; a page per other topic, named from
  // its id folded (the second Beta's id is Beta-2, BETA's folds onto the
  // first's); the index; the stylesheet.
  EXPECT_EQ(names_of(files), (std::vector<std::string>{
                                 "@index.html", "_con.html", "_index.html",
                                 "alpha.html", "beta-2.html", "beta.html",
                                 "beta@2.html", "index.html", "quillet.css"}));
  EXPECT_EQ(broken_links(files), std::vector<std::string>{});
  // The order is the contents', Alpha then Index, then the others in file
  // order: Alpha's bar leads back to the contents and on to Index's page.
  EXPECT_EQ(
      files.at("alpha.html"),
      kHead + "<title>Alpha \u2013 T</title>\n" + kHeader +
          "<section class=\"topic\" id=\"Alpha\">\n<h2>Alpha <a "
          "class=\"permalink\" href=\"#Alpha\" "
          "aria-label=\"Permalink\">#</a></h2>\n"
          "<p class=\"topic-nav\"><a href=\"index.html#Table_of_Contents\" "
          "rel=\"prev\">Previous</a> <a href=\"_index.html#Index\" "
          "rel=\"next\">Next</a> <a href=\"index.html#Table_of_Contents\" "
          "rel=\"up\">Contents</a> <a href=\"@index.html#index\">Index</a>"
          "</p>\n<pre>\nSee <a href=\"beta.html#Beta\">beta</a> and <span "
          "class=\"missing\" title=\"not in this help file: Nowhere\">x</span>"
          ".\n</pre>\n</section>\n" +
          kEnd);
  // The start page: the book's title, the contents with its missing link
  // marked, its bar on to the first topic.
  EXPECT_EQ(
      files.at("index.html"),
      kHead + "<title>T</title>\n" + kHeader +
          "<section class=\"contents\" id=\"Table_of_Contents\">\n"
          "<h2>Table of Contents <a class=\"permalink\" "
          "href=\"#Table_of_Contents\" aria-label=\"Permalink\">#</a></h2>\n"
          "<pre>\n<a href=\"alpha.html#Alpha\">Alpha</a>\n<span "
          "class=\"missing\" title=\"not in this help file: Missing\">Missing"
          "</span>\n<a href=\"_index.html#Index\">Index</a>\n</pre>\n"
          "<p class=\"topic-nav\"><span class=\"off\">Previous</span> <a "
          "href=\"alpha.html#Alpha\" rel=\"next\">Next</a> <span "
          "class=\"off\">Contents</span> <a href=\"@index.html#index\">Index"
          "</a></p>\n</section>\n" +
          kEnd);
  // The topics no contents links to have no note on their pages; the last
  // leads back, and a link reaches the first of two topics of one name.
  const std::string& last = files.at("_con.html");
  EXPECT_EQ(last.find("unlisted"), std::string::npos);
  EXPECT_NE(last.find("<a href=\"beta@2.html#BETA\" rel=\"prev\">Previous</a> "
                      "<span class=\"off\">Next</span>"),
            std::string::npos);
  EXPECT_NE(last.find("<pre>\n<a href=\"beta.html#Beta\">back</a>\n</pre>"),
            std::string::npos);
  EXPECT_EQ(files.at("beta-2.html").find("<title>Beta \u2013 T</title>"),
            kHead.size());
  EXPECT_TRUE(files.at("quillet.css").starts_with(":root {"));
  EXPECT_EQ(files.at("quillet.css").find('<'), std::string::npos);
}

const std::string kIndexStart =
    "<section class=\"index\" id=\"index\">\n<h2>Index</h2>\n"
    "<nav class=\"initials\" aria-label=\"Initials\">";

// What a page of the index holds between <main> and </main>.
std::string index_main(const std::string& page) {
  const std::string open = kHeader;
  const std::size_t from = page.find(open);
  if (from == std::string::npos || !page.ends_with(kEnd)) return "no main";
  return page.substr(from + open.size(),
                     page.size() - kEnd.size() - from - open.size());
}

TEST(SplitEdition, IndexOnOnePageOrAPagePerInitial) {
  const std::string groups =
      "<h3 id=\"index:a\">A</h3>\n<ul>\n<li><a href=\"alpha.html#Alpha\">"
      "Alpha</a></li>\n</ul>\n";
  const std::string group_i =
      "<h3 id=\"index:i\">I</h3>\n<ul>\n<li><a href=\"_index.html#Index\">"
      "Index</a></li>\n</ul>\n";
  const std::string group_m =
      "<h3 id=\"index:m\">M</h3>\n<ul>\n<li><span class=\"missing\" "
      "title=\"not in this help file: Missing\">Missing</span></li>\n</ul>\n";
  const std::map<std::string, std::string> small = split_of(kBook);
  EXPECT_EQ(index_main(small.at("@index.html")),
            kIndexStart +
                "<a href=\"#index:a\">A</a> <a href=\"#index:i\">I</a> "
                "<a href=\"#index:m\">M</a></nav>\n" +
                groups + group_i + group_m + "</section>\n");

  // Past the limit, the index's page lists the initials alone, each
  // leading to a page of its own, which shows the line of initials too.
  const std::map<std::string, std::string> large =
      split_of(kBook, {.title = "T", .index_page_limit = 1});
  EXPECT_EQ(broken_links(large), std::vector<std::string>{});
  const std::string initials = kIndexStart +
                               "<a href=\"@index-a.html#index:a\">A</a> <a "
                               "href=\"@index-i.html#index:i\">I</a> <a "
                               "href=\"@index-m.html#index:m\">M</a></nav>\n";
  EXPECT_EQ(index_main(large.at("@index.html")), initials + "</section>\n");
  EXPECT_EQ(index_main(large.at("@index-a.html")),
            initials + groups + "</section>\n");
  EXPECT_EQ(index_main(large.at("@index-i.html")),
            initials + group_i + "</section>\n");
  EXPECT_EQ(index_main(large.at("@index-m.html")),
            initials + group_m + "</section>\n");
  EXPECT_EQ(large.size(), small.size() + 3);
  // The limit is the one page's whole size: at it, one page.
  const std::size_t one_page = small.at("@index.html").size();
  EXPECT_EQ(
      split_of(kBook, {.title = "T", .index_page_limit = one_page}).size(),
      small.size());
  EXPECT_EQ(
      split_of(kBook, {.title = "T", .index_page_limit = one_page - 1}).size(),
      large.size());
}

TEST(SplitEdition, BookWithoutContentsAndAButtonBlock) {
  // The start page says there is no contents, and leads on to the first
  // topic; a button block's buttons lead to their topics' pages.
  const std::map<std::string, std::string> files =
      split_of(topic("A") + "a\r\n" + topic("B") + link("to a", "A") + "\r\n" +
               "::::\"C\" 0 0\r\n:h\r\n" + link("Up", "A") + " " +
               link("<<<<", "B") + "\r\n:eh\r\nc\r\n");
  EXPECT_EQ(names_of(files),
            (std::vector<std::string>{"@index.html", "a.html", "b.html",
                                      "c.html", "index.html", "quillet.css"}));
  EXPECT_EQ(broken_links(files), std::vector<std::string>{});
  EXPECT_NE(files.at("index.html")
                .find("This help file has no topic named Table of Contents."),
            std::string::npos);
  EXPECT_NE(
      files.at("index.html").find("<a href=\"a.html#A\" rel=\"next\">Next</a>"),
      std::string::npos);
  EXPECT_NE(files.at("b.html").find("<a href=\"a.html#A\">to a</a>"),
            std::string::npos);
  EXPECT_NE(files.at("c.html").find(
                "<p class=\"topic-nav\"><a href=\"a.html#A\" rel=\"up\">Up</a> "
                "<a href=\"b.html#B\" rel=\"prev\">&lt;&lt;&lt;&lt;</a></p>\n"
                "<pre>\nc\n</pre>"),
            std::string::npos);
}

// A page that cannot be begun, wherever it stands, fails the edition.
TEST(SplitEdition, PageThatCannotBeBegunFailsTheEdition) {
  const std::vector<std::uint8_t> bytes(kBook.begin(), kBook.end());
  for (const char* name :
       {"quillet.css", "index.html", "beta.html", "_con.html", "@index.html"}) {
    SCOPED_TRACE(name);
    HelpPage help(bytes);
    Folder folder;
    folder.refused = name;
    EXPECT_FALSE(help.write_split({.title = "T"}, folder, folder));
  }
}

// A book of many topics, sections in many runs, and one body too large for
// any run, which the calling thread writes.
std::string threaded_book() {
  const auto name = [](int k) {
    std::string numbered = std::to_string(k);
    numbered.insert(numbered.begin(), 'T');
    return numbered;
  };
  std::string file = topic("Table of Contents");
  for (int k = 0; k < 400; ++k) file.append(link("t", name(k))).append("\r\n");
  for (int k = 0; k < 400; ++k) {
    file.append(topic(name(k)));
    std::string line(k == 200 ? 10000 : 20, k == 200 ? 'w' : 'x');
    line.append(" ").append(link("next", name(k + 1))).append("\r\n");
    for (int r = 0; r < 60; ++r) file.append(line);
  }
  return file;
}

TEST(SplitEdition, PagesOnThreadsAreThePagesOfOneThread) {
  const std::string file = threaded_book();
  const std::map<std::string, std::string> alone =
      split_of(file, {.title = "T", .threads = 1});
  EXPECT_EQ(alone.size(), 403u);
  // The link to T400, which is missing, is marked, not linked.
  EXPECT_EQ(broken_links(alone), std::vector<std::string>{});
  for (const std::size_t threads : {2, 5}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::map<std::string, std::string> pages;
    ASSERT_TRUE(testing::finishes_within(std::chrono::seconds(20), [&] {
      pages = split_of(file, {.title = "T", .threads = threads});
    }));
    EXPECT_TRUE(pages == alone);
  }
}

}  // namespace
}  // namespace quillet::html
