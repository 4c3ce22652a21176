// Tests of the page of a help file, on small files whose expected page is
// worked out by hand from the rules: the contents as the contents listing
// shows it, every topic once with its links, missing topics as marked
// text, the index, ids, escaping and code pages.

#include "html/html_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "output/block_buffer.h"
#include "output/byte_sink.h"
#include "tests/bounded_wait.h"
#include "tests/failing_allocations.h"
#include "tests/same_bytes.h"
#include "tests/test_bytes.h"

namespace quillet::html {
namespace {

using quillet::testing::kEsc;
using quillet::testing::kFileFF;
using quillet::testing::kOpen;
using quillet::testing::kSplit;
using quillet::testing::spaces;

std::string topic(const std::string& name) {
  return "::::\"" + name + "\" 0 0\r\n:eh\r\n";
}

std::string link(const std::string& text, const std::string& target) {
  return kOpen + text + kSplit + target + kOpen;
}

std::string page_of(const std::string& file, CodePage page = CodePage::kCp437,
                    const std::string& title = "T") {
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  HelpPage help(bytes);
  StringSink sink;
  EXPECT_TRUE(help.write({.code_page = page, .title = title}, sink));
  return sink.bytes;
}

// What the page holds between <main> and </main>.
std::string main_of(const std::string& page) {
  const std::string open = "<main>\n";
  const std::size_t from = page.find(open);
  const std::size_t to = page.rfind("</main>");
  if (from == std::string::npos || to == std::string::npos) return "no main";
  return page.substr(from + open.size(), to - from - open.size());
}

const std::string kUnlisted =
    "<p class=\"unlisted\">The topics below are not linked from the "
    "contents; they follow in the order of the help file.</p>\n";

// The heading of the section `id`, with its permalink.
std::string heading(const std::string& id, const std::string& text) {
  return "<h2>" + text + " <a class=\"permalink\" href=\"#" + id +
         "\" aria-label=\"Permalink\">#</a></h2>\n";
}

// A link of a navigation bar to `id`, or its label shown unavailable where
// `id` is empty.
std::string bar_link(const std::string& label, const std::string& id,
                     const std::string& rel) {
  if (id.empty()) return "<span class=\"off\">" + label + "</span>";
  return "<a href=\"#" + id + "\" rel=\"" + rel + "\">" + label + "</a>";
}

// The navigation bar of the page's order.
std::string nav(const std::string& previous, const std::string& next,
                const std::string& up) {
  return "<p class=\"topic-nav\">" + bar_link("Previous", previous, "prev") +
         " " + bar_link("Next", next, "next") + " " +
         bar_link("Contents", up, "up") + " <a href=\"#index\">Index</a></p>\n";
}

const std::string kPre = "<pre>\n";

std::string section(const std::string& id, const std::string& name,
                    const std::string& bar, const std::string& text,
                    const std::string& pre = kPre) {
  return "<section class=\"topic\" id=\"" + id + "\">\n" + heading(id, name) +
         bar + pre + text + "</pre>\n</section>\n";
}

// The index's line of initials and its groups, each an initial's id, its
// heading and its entries.
struct Group {
  std::string id;
  std::string heading;
  std::string entries;
};
std::string index_of(const std::vector<Group>& groups) {
  std::string index =
      "<section class=\"index\" id=\"index\">\n<h2>Index</h2>\n";
  if (!groups.empty()) {
    index += "<nav class=\"initials\" aria-label=\"Initials\">";
    for (std::size_t k = 0; k < groups.size(); ++k) {
      if (k > 0) index += " ";
      index +=
          "<a href=\"#" + groups[k].id + "\">" + groups[k].heading + "</a>";
    }
    index += "</nav>\n";
  }
  for (const Group& group : groups) {
    index += "<h3 id=\"" + group.id + "\">" + group.heading + "</h3>\n<ul>\n" +
             group.entries + "</ul>\n";
  }
  return index + "</section>\n";
}

std::string entry(const std::string& shown) {
  return "<li>" + shown + "</li>\n";
}

std::string missing(const std::string& target, const std::string& text) {
  return "<span class=\"missing\" title=\"not in this help file: " + target +
         "\">" + text + "</span>";
}

TEST(HelpPage, ContentsTopicsAndIndex) {
  const std::string file =
      topic("Table of Contents") + "Top\r\n" + link("a", "Alpha") + "\r\n" +
      link("m", "Missing") + "\r\n" + topic("Alpha") + "See " +
      link("beta", "Beta") + " and " + link("x", "Nowhere") + ".\r\n" +
      topic("Beta") + "B<&>\r\n";
  const std::string page = page_of(file);
  // Each contents link is its target's name alone: the listing's fill and
  // page number are for paper. The contents' bar, after its text, leads on
  // to the first topic; each topic's leads to its neighbours in the page's
  // order and up to the contents.
  EXPECT_EQ(
      main_of(page),
      "<section class=\"contents\" id=\"Table_of_Contents\">\n" +
          heading("Table_of_Contents", "Table of Contents") +
          "<pre>\nTop\n<a href=\"#Alpha\">Alpha</a>\n" +
          missing("Missing", "Missing") + "\n</pre>\n" + nav("", "Alpha", "") +
          "</section>\n" +
          section("Alpha", "Alpha",
                  nav("Table_of_Contents", "Beta", "Table_of_Contents"),
                  "See <a href=\"#Beta\">beta</a> and " +
                      missing("Nowhere", "x") + ".\n") +
          kUnlisted +
          section("Beta", "Beta", nav("Alpha", "", "Table_of_Contents"),
                  "B&lt;&amp;&gt;\n") +
          index_of({{"index:a", "A", entry("<a href=\"#Alpha\">Alpha</a>")},
                    {"index:m", "M", entry(missing("Missing", "Missing"))}}));
  // The head, the title and the links to the two parts.
  const std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
      "charset=\"utf-8\">\n<meta name=\"viewport\" "
      "content=\"width=device-width, initial-scale=1\">\n";
  EXPECT_EQ(page.substr(0, head.size()), head);
  EXPECT_NE(page.find("<title>T</title>\n<style>\n"), std::string::npos);
  EXPECT_NE(page.find("</style>\n</head>\n<body>\n<header><h1>T</h1>\n"
                      "<nav><a href=\"#Table_of_Contents\">Contents</a> "
                      "<a href=\"#index\">Index</a></nav>\n</header>\n"),
            std::string::npos);
  const std::string tail = "</main>\n</body>\n</html>\n";
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
}

TEST(HelpPage, TopicsOfOneNameAndNamesWithQuotes) {
  // The links reach the first of the two topics called A; the second one
  // is shown too, with an id of its own. A name with double quotes in its
  // header is whole, and its characters are escaped.
  const std::string file =
      topic("Table of Contents") + link("t", "A") + "\r\n" + topic("A") +
      "first\r\n" + topic("A") + "second\r\n" + topic("The \"x\" <call>") +
      link("back", "A") + "\r\n" + topic("index") + "i\r\n";
  const std::string toc = "Table_of_Contents";
  EXPECT_EQ(
      main_of(page_of(file)),
      "<section class=\"contents\" id=\"Table_of_Contents\">\n" +
          heading(toc, "Table of Contents") +
          "<pre>\n<a href=\"#A\">A</a>\n</pre>\n" + nav("", "A", "") +
          "</section>\n" + section("A", "A", nav(toc, "A-2", toc), "first\n") +
          kUnlisted +
          section("A-2", "A", nav("A", "The__x___call_", toc), "second\n") +
          section("The__x___call_", "The &quot;x&quot; &lt;call&gt;",
                  nav("A-2", "index-2", toc), "<a href=\"#A\">back</a>\n") +
          section("index-2", "index", nav("The__x___call_", "", toc), "i\n") +
          index_of({{"index:a", "A", entry("<a href=\"#A\">A</a>")}}));
}

TEST(HelpPage, ContentsThatLinksToItself) {
  // Every topic stands once: the contents' link to itself, and its index
  // entry, reach the contents section, which shows the contents as the
  // contents listing does, not as its page in the text listing. No topic
  // follows it, so its bar has the index alone.
  const std::string file = topic("Table of Contents") +
                           link("me", "Table of Contents") + "\r\nafter\r\n";
  EXPECT_EQ(main_of(page_of(file)),
            "<section class=\"contents\" id=\"Table_of_Contents\">\n" +
                heading("Table_of_Contents", "Table of Contents") +
                "<pre>\n<a href=\"#Table_of_Contents\">Table of "
                "Contents</a>\nafter\n</pre>\n" +
                nav("", "", "") + "</section>\n" +
                index_of({{"index:t", "T",
                           entry("<a href=\"#Table_of_Contents\">Table of "
                                 "Contents</a>")}}));
}

TEST(HelpPage, TextAsTheTextListingHasItDecoded) {
  // Escape codes dropped (ESC b starts bold, closed at the body's end; ESC x
  // leaves the x), a 0xFF of the file a
  // space, a double quote escaped, the DOS pictures and box bytes decoded,
  // a NUL shown; a link with no target is marked text; a line end right
  // after <pre> survives the parser by the one written before it. The box
  // bytes make the text one laid out in columns, whose block may scroll and
  // so takes the keyboard's focus and a name. With no contents, no topic is
  // above another.
  const std::string body =
      "\r\n\x1B"
      "b\x01\xDA\xC4\xBF\xFF\"" +
      std::string(1, '\0') + "\x1Bx\r\n" + kOpen + "open";
  const std::string file = topic("A") + body;
  EXPECT_EQ(main_of(page_of(file)),
            "<section class=\"contents\">\n<h2>Table of Contents</h2>\n"
            "<p class=\"missing\">This help file has no topic named Table "
            "of Contents.</p>\n" +
                nav("", "A", "") + "</section>\n" + kUnlisted +
                section("A", "A", nav("", "", ""),
                        "\n<b>\u263A\u250C\u2500\u2510 &quot;\u2400x\n"
                        "<span class=\"missing\" title=\"a link without a "
                        "target\">open</span></b>",
                        "<pre class=\"laid-out\" tabindex=\"0\" "
                        "role=\"group\" aria-label=\"A\">\n") +
                index_of({}));
}

TEST(HelpPage, ChosenCodePage) {
  const std::string file = topic("A") + "\x01\xDA\xE9" + "\r\n" +
                           "caf\xC3\xA9 \xC3" + link("x", "A") + "\r\n";
  auto text_of = [&](CodePage page) {
    // Its <pre> is laid out in code page 437 alone, where 0xDA is a box's
    // corner.
    const std::string all = page_of(file, page);
    const std::size_t from = all.find('\n', all.find("<pre")) + 1;
    return all.substr(from, all.find("</pre>") - from);
  };
  EXPECT_EQ(text_of(CodePage::kCp437),
            "\u263A\u250C\u0398\ncaf\u251C\u2310 \u251C<a href=\"#A\">x</a>\n");
  EXPECT_EQ(text_of(CodePage::kCp1252),
            "\u2401\u00DA\u00E9\ncaf\u00C3\u00A9 \u00C3<a href=\"#A\">x</a>\n");
  // The lead byte cut off by the link is replaced, never passed through.
  EXPECT_EQ(text_of(CodePage::kUtf8),
            "\u2401\uFFFD\uFFFD\ncaf\u00E9 \uFFFD<a href=\"#A\">x</a>\n");
}

TEST(HelpPage, EveryOfManyLinksReachesItsTopic) {
  // More targets than the first size of the table of link targets, which
  // grows while they are met: each link still leads to the topic it names,
  // missing ones among them.
  constexpr int kTopics = 3000;
  std::vector<std::string> names;
  for (int k = 0; k < kTopics; ++k) names.push_back(std::to_string(k) + "T");
  std::string file = topic("Table of Contents");
  for (const std::string& name : names) file += link("x", name) + "\r\n";
  for (int k = 0; k < kTopics; k += 2) file += topic(names[k]) + "t\r\n";
  const std::string page = page_of(file);
  for (int k = 0; k < kTopics; ++k) {
    const std::string& name = names[k];
    const std::string shown = k % 2 == 0
                                  ? "<a href=\"#" + name + "\">" + name + "</a>"
                                  : missing(name, name);
    EXPECT_NE(page.find("\n" + shown + "\n"), std::string::npos) << name;
    EXPECT_NE(page.find("<li>" + shown + "</li>"), std::string::npos) << name;
  }
}

// "N" and the number: made without a temporary that GCC 12 warns of.
std::string numbered(std::size_t k) {
  std::string name = "N";
  name += std::to_string(k);
  return name;
}

constexpr std::size_t kThreadedTopics = 40;

// Topics of 64 KiB bodies each, so that the sections come in several runs,
// of four bodies on two threads down to one on many, each written on any
// thread; their links reach a name with double quotes (N"7"), looked up by
// the table's path that learns, from every thread. The contents links to
// the second half, last first.
std::string threaded_file() {
  std::string body;
  while (body.size() < 64 * 1024) {
    body +=
        "t \x1B"
        "b" +
        link("q", "N\"7\"") + " " + link("m", "None") + " ";
    body += link("z", numbered(body.size() % kThreadedTopics)) + "\r\n";
  }
  std::string file = topic("Table of Contents");
  for (std::size_t k = kThreadedTopics - 1; k >= kThreadedTopics / 2; --k) {
    file += link("x", numbered(k)) + "\r\n";
  }
  for (std::size_t k = 0; k < kThreadedTopics; ++k) {
    file += topic(k == 7 ? "N\"7\"" : numbered(k)) + body;
  }
  return file;
}

// One page written, with all it uses, so that a write that hangs can be
// left behind.
struct PageJob {
  explicit PageJob(const std::string& file) : bytes(file.begin(), file.end()) {}
  std::vector<std::uint8_t> bytes;
  HelpPage help{bytes};
  StringSink sink;
  bool written = false;
};

std::string page_alone(const std::string& file) {
  PageJob job(file);
  EXPECT_TRUE(job.help.write({.title = "T", .threads = 1}, job.sink));
  return std::move(job.sink.bytes);
}

TEST(HelpPage, SectionsOnThreadsComeInOrder) {
  // The page is the one that this thread alone writes, and its sections
  // follow the contents, then the unlisted topics in file order. A thread
  // that waits for a slot that is never freed (a deadlock) fails the test
  // at the bounded wait instead of holding it.
  const std::string file = threaded_file();
  const std::string alone = page_alone(file);
  for (const std::size_t threads : {2, 3, 8, 32}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const auto job = std::make_shared<PageJob>(file);
    ASSERT_TRUE(
        testing::finishes_within(std::chrono::seconds(20), [job, threads] {
          job->written =
              job->help.write({.title = "T", .threads = threads}, job->sink);
        }));
    EXPECT_TRUE(job->written);
    EXPECT_TRUE(testing::same_bytes(job->sink.bytes, alone));
  }
  std::vector<std::string> ids;
  for (std::size_t k = kThreadedTopics - 1; k >= kThreadedTopics / 2; --k) {
    ids.push_back(numbered(k));
  }
  for (std::size_t k = 0; k < kThreadedTopics / 2; ++k) {
    ids.push_back(k == 7 ? "N_7_" : numbered(k));
  }
  std::size_t at = 0;
  for (const std::string& id : ids) {
    at = alone.find("<section class=\"topic\" id=\"" + id + "\">", at);
    ASSERT_NE(at, std::string::npos) << id;
  }
}

TEST(HelpPage, MemoryRunningOutOnASectionThreadFailsThePage) {
  if (!testing::kAllocationsCanFail) GTEST_SKIP() << "allocations cannot fail";
  // An allocation that fails on a thread writing sections, early or late in
  // its work: the write throws std::bad_alloc, the failure of a page that
  // does not fit in memory, and never gives a page cut short as written.
  const std::string file = threaded_file();
  const std::string alone = page_alone(file);
  const int failed = testing::with_failing_allocations(
      {1, 2, 3, 5, 8, 13, 21, 34, 55, 1000000},
      [&] {
        auto job = std::make_unique<PageJob>(file);
        job->written = job->help.write({.title = "T", .threads = 3}, job->sink);
        return job;
      },
      [&](const std::unique_ptr<PageJob>& job) {
        EXPECT_TRUE(job->written);
        EXPECT_TRUE(testing::same_bytes(job->sink.bytes, alone));
      });
  EXPECT_GE(failed, 5);
}

TEST(HelpPage, LinksThatReadFarOnCostWhatTheyWrite) {
  // Each of many topics holds a link whose search for its split byte runs
  // past the body end, through every body after it: once per body, the
  // page's work would grow as the square of the file (minutes at these
  // sizes); each stretch searched once, a fraction of a second.
  constexpr std::size_t kTopics = 400000;
  const std::string nul(1, '\0');
  struct Shape {
    const char* what;
    std::string body;   // of every topic
    std::string tail;   // after the last topic
    std::string shown;  // what the page shows of each link
  };
  const std::string kNoTarget =
      "<span class=\"missing\" title=\"a link without a target\">a</span>";
  const Shape shapes[] = {
      {"a NUL in the link text, no split byte after it",
       kOpen + "a" + nul + "b\r\n", "", kNoTarget},
      {"a NUL in the link text, the split byte at the end of the file",
       kOpen + "a" + nul + "b\r\n", kSplit + "N0" + nul + "\r\n",
       "<a href=\"#N0\">a</a>"},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    std::string file;
    for (std::size_t k = 0; k < kTopics; ++k) {
      file += topic(numbered(k));
      file += shape.body;
    }
    file += shape.tail;
    const std::string page = page_of(file);
    std::size_t links = 0;
    for (std::size_t at = page.find(shape.shown); at != std::string::npos;
         at = page.find(shape.shown, at + 1)) {
      ++links;
    }
    EXPECT_EQ(links, kTopics);
  }
}

TEST(HelpPage, NavigationBarsOfASmallBook) {
  // Bytes spelled out: the contents links to B, then A; C is linked from no
  // contents. The page's order is the contents, B, A, C: each bar leads to
  // the sections before and after its own, up to the contents, and to the
  // index; the first has the contents before it, the last nothing after.
  const std::string file = topic("Table of Contents") + link("b", "B") +
                           link("a", "A") + "\r\n" + topic("A") + "a\r\n" +
                           topic("B") + "b\r\n" + topic("C") + "c\r\n";
  const std::string page = page_of(file);
  const std::string bars[] = {
      "</pre>\n<p class=\"topic-nav\"><span class=\"off\">Previous</span> "
      "<a href=\"#B\" rel=\"next\">Next</a> <span "
      "class=\"off\">Contents</span> "
      "<a href=\"#index\">Index</a></p>\n</section>\n",
      "<h2>B <a class=\"permalink\" href=\"#B\" aria-label=\"Permalink\">#</a>"
      "</h2>\n<p class=\"topic-nav\"><a href=\"#Table_of_Contents\" "
      "rel=\"prev\">Previous</a> <a href=\"#A\" rel=\"next\">Next</a> "
      "<a href=\"#Table_of_Contents\" rel=\"up\">Contents</a> "
      "<a href=\"#index\">Index</a></p>\n<pre>\nb\n",
      "<h2>A <a class=\"permalink\" href=\"#A\" aria-label=\"Permalink\">#</a>"
      "</h2>\n<p class=\"topic-nav\"><a href=\"#B\" rel=\"prev\">Previous</a> "
      "<a href=\"#C\" rel=\"next\">Next</a> "
      "<a href=\"#Table_of_Contents\" rel=\"up\">Contents</a> "
      "<a href=\"#index\">Index</a></p>\n<pre>\na\n",
      "<h2>C <a class=\"permalink\" href=\"#C\" aria-label=\"Permalink\">#</a>"
      "</h2>\n<p class=\"topic-nav\"><a href=\"#A\" rel=\"prev\">Previous</a> "
      "<span class=\"off\">Next</span> "
      "<a href=\"#Table_of_Contents\" rel=\"up\">Contents</a> "
      "<a href=\"#index\">Index</a></p>\n<pre>\nc\n",
  };
  std::size_t at = 0;
  for (const std::string& bar : bars) {
    at = page.find(bar, at);
    ASSERT_NE(at, std::string::npos) << bar;
  }
}

TEST(HelpPage, IndexByValueWithAHeadingPerInitial) {
  // The numbers in names compare by their value, in the page alone; every
  // number is one group, which sorts where its digits do: after '!', before
  // the letters. One leading '_' is dropped, and a name held with a double
  // quote shows it in its heading.
  const std::string names[] = {"Chapter 10", "chapter 2", "_apple", "10 steps",
                               "2 steps",    "Chapter 9", "!",      "\"q\""};
  std::string file = topic("Table of Contents");
  for (const std::string& name : names) file += link("x", name) + "\r\n";
  const std::string page = page_of(file);
  auto li = [](const std::string& name) { return entry(missing(name, name)); };
  const std::string want =
      "<section class=\"index\" id=\"index\">\n<h2>Index</h2>\n"
      "<nav class=\"initials\" aria-label=\"Initials\">"
      "<a href=\"#index:x21\">!</a> <a href=\"#index:0-9\">0\u20139</a> "
      "<a href=\"#index:a\">A</a> <a href=\"#index:c\">C</a> "
      "<a href=\"#index:xff\">&quot;</a></nav>\n"
      "<h3 id=\"index:x21\">!</h3>\n<ul>\n" +
      li("!") + "</ul>\n<h3 id=\"index:0-9\">0\u20139</h3>\n<ul>\n" +
      li("2 steps") + li("10 steps") +
      "</ul>\n<h3 id=\"index:a\">A</h3>\n<ul>\n" + li("_apple") +
      "</ul>\n<h3 id=\"index:c\">C</h3>\n<ul>\n" + li("chapter 2") +
      li("Chapter 9") + li("Chapter 10") +
      "</ul>\n<h3 id=\"index:xff\">&quot;</h3>\n<ul>\n" + li("&quot;q&quot;") +
      "</ul>\n</section>\n";
  const std::size_t from = page.find("<section class=\"index\"");
  ASSERT_NE(from, std::string::npos);
  EXPECT_EQ(page.substr(from, page.find("</main>") - from), want);
}

TEST(HelpPage, LanguageOfThePage) {
  const std::vector<std::uint8_t> none;
  HelpPage help(none);
  StringSink sink;
  ASSERT_TRUE(help.write({.title = "T", .lang = "de-CH"}, sink));
  EXPECT_TRUE(
      sink.bytes.starts_with("<!DOCTYPE html>\n<html lang=\"de-CH\">\n"));
}

TEST(HelpPage, SectionsOnThreadsThatWriteFarMoreThanTheirBodies) {
  // Bodies that are each a link-open byte, whose texts run on through the
  // 64 KiB after them: 64 such topics write 4 MiB for 64 KiB of bodies, more
  // than one thread's run may hold, so the runs stop short and this thread
  // writes the rest of each. The page is still the one that this thread
  // alone writes, every section once and in order.
  std::string file = topic("Table of Contents");
  for (std::size_t block = 0; block < 4; ++block) {
    for (std::size_t k = 0; k < 64; ++k) {
      file += topic(numbered(64 * block + k)) + kOpen;
    }
    file += std::string(64 * 1024, 'a') + kSplit + "t" + kOpen + "\r\n";
  }
  const std::string alone = page_alone(file);
  for (const std::size_t threads : {2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    PageJob job(file);
    EXPECT_TRUE(job.help.write({.title = "T", .threads = threads}, job.sink));
    EXPECT_TRUE(testing::same_bytes(job.sink.bytes, alone));
  }
}

TEST(HelpPage, BodiesSharedOrLinkedFarCostWhatTheyWrite) {
  // Bodies that write one link for a long walk, which a page that walks
  // them once per topic, or reads a link's target once per link, takes
  // seconds to write at these sizes: 8,192 headers of the empty name that
  // share one body of 32,768 escape codes without effect and a link; 16,000
  // bodies that are each a link-open byte and a NUL, whose split byte lies past
  // them all and whose target stands behind 320,000 escape bytes; the two in
  // one file, the far links first, which walk far for what they write but are
  // each shown once and must leave the budget of kept bodies to the shared
  // one. Every topic shows its link.
  struct Shape {
    const char* what;
    std::string file;
    std::size_t topics;
    std::string shown;  // what the page shows of each topic's link
  };
  Shape shared{"one body shared by every header", "", 8192,
               "<span class=\"missing\" title=\"not in this help file: "
               "x\">t</span>"};
  for (std::size_t k = 0; k < shared.topics; ++k) shared.file += "::::\"\"";
  // Escape codes of no visible effect: the page reads an escape byte
  // before another one as that byte, shown.
  shared.file += ":eh\r\n";
  for (std::size_t k = 0; k < 65536 / 2; ++k) shared.file += kEsc + "w";
  shared.file += link("t", "x");
  Shape far{"a target far on", topic("Table of Contents"), 16000,
            "<span class=\"missing\" title=\"not in this help file: "
            "t\"></span>"};
  for (std::size_t k = 0; k < far.topics; ++k) {
    far.file += topic(numbered(k)) + kOpen + std::string(1, '\0') + "\r\n";
  }
  far.file += kSplit + std::string(320000, kEsc[0]) + "t" + kOpen;
  const auto links_in = [](const std::string& page, const Shape& shape) {
    std::size_t links = 0;
    for (std::size_t at = page.find(shape.shown); at != std::string::npos;
         at = page.find(shape.shown, at + 1)) {
      ++links;
    }
    return links;
  };
  for (const Shape& shape : {shared, far}) {
    SCOPED_TRACE(shape.what);
    EXPECT_EQ(links_in(page_of(shape.file), shape), shape.topics);
  }
  SCOPED_TRACE("both, the far links first");
  const std::string both = page_of(far.file + shared.file);
  EXPECT_EQ(links_in(both, far), far.topics);
  EXPECT_EQ(links_in(both, shared), shared.topics);
}

TEST(HelpPage, TitleWithoutAVisibleCharacter) {
  const std::string page = page_of("", CodePage::kCp437, " \t");
  EXPECT_NE(page.find("<title>Help</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>Help</h1>"), std::string::npos);
  EXPECT_NE(page_of("", CodePage::kCp437, "a<b").find("<title>a&lt;b</title>"),
            std::string::npos);
}

// Every byte written, with each file's name before its bytes for the split
// edition, in room reserved before allocations are counted: what the page
// costs is then what the writer holds, not the copy of its output.
class ReservedSink final : public ByteSink, public FileSet {
 public:
  explicit ReservedSink(std::size_t room) { bytes.reserve(room); }
  bool start(const std::string& name) override {
    bytes += "\n@file ";
    bytes += name;
    bytes += "\n";
    return true;
  }
  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    bytes.append(data, size);
    return true;
  }

  std::string bytes;
};

TEST(HelpPage, BodyLinksLookEscapedTargetsUpWhereTheyStand) {
  // Targets whose file bytes are not their names', read where they stand:
  // an escape byte left out, found; an escape byte and a 0xFF, read as a
  // space, missing; the same with a double quote, made whole, found.
  const std::string file = topic("Table of Contents") + link("a", "Alpha") +
                           "\r\n" + topic("Alpha") +
                           link("b", "B" + kEsc + "eta") + " " +
                           link("x", "No" + kEsc + kFileFF + "where") + " " +
                           link("q", "Q" + kEsc + "\"") + "\r\n" +
                           topic("Beta") + "B\r\n" + topic("Q\"") + "Q\r\n";
  const std::string page = page_of(file);
  EXPECT_NE(page.find("<pre>\n<a href=\"#Beta\">b</a> " +
                      missing("No where", "x") + " <a href=\"#"),
            std::string::npos);
  EXPECT_NE(page.find("\">q</a>\n</pre>"), std::string::npos);
}

TEST(HelpPage, LongNameIsHeldOnceInBothEditions) {
  if (!testing::kAllocationsCanFail) {
    GTEST_SKIP() << "operator new is the runtime's, and counts nothing";
  }
  // One topic whose name of 2 MiB holds an escape byte: the name is its
  // bytes without it, and so is its id, every byte of it kept. The writer
  // keeps the id's text once and writes the heading, the id, the
  // permalink, the link of the contents' bar and the split page's title
  // from where the image and the ids hold them, never as strings of their
  // own. A contents link to it, its target holding the escape byte too,
  // adds no copy of the name: its lookup hashes and compares the target
  // where the image holds it, and the link's text, its id and the index
  // entry are written from where the image and the ids hold them.
  constexpr std::size_t kHalf = std::size_t{1} << 20;
  const std::string half(kHalf, 'k');
  const std::string key = half + kEsc + half;
  const std::string name = half + half;
  const std::string alone = "::::\"" + key + "\"\r\n:eh\r\nx\r\n";
  const struct {
    const char* what;
    std::string file;
    bool linked;
  } cases[] = {
      {"the topic alone", alone, false},
      {"a contents link to it",
       topic("Table of Contents") + link("", key) + "\r\n" + alone, true},
  };
  const std::string opening = "<section class=\"topic\" id=\"" + name + "\">\n";
  const std::string titled = "<h2>" + name +
                             " <a class=\"permalink\" href=\"#" + name +
                             "\" aria-label=\"Permalink\">#</a></h2>\n";
  const std::string page_name = std::string(80, 'k') + ".html";
  const std::size_t room = 16 * name.size();
  for (const auto& shape : cases) {
    SCOPED_TRACE(shape.what);
    const std::vector<std::uint8_t> bytes(shape.file.begin(), shape.file.end());
    for (const bool split : {false, true}) {
      SCOPED_TRACE(split ? "split" : "one page");
      HelpPage help(bytes);
      ReservedSink sink(room);
      const std::size_t before = testing::bytes_allocated();
      EXPECT_TRUE(split ? help.write_split({.title = "T"}, sink, sink)
                        : help.write({.title = "T"}, sink));
      // Beside them, the output's block, one more for the split edition's
      // pages, and a little. One more copy of the name exceeds this, and so
      // does half of one.
      EXPECT_LE(testing::bytes_allocated() - before,
                name.size() + (split ? 2 : 1) * kBlockSize + kBlockSize / 2);
      ASSERT_LE(sink.bytes.size(), room);
      EXPECT_NE(sink.bytes.find(opening + titled), std::string::npos);
      const std::string page = split ? page_name : "";
      // The contents' bar leads on to the one topic.
      EXPECT_NE(sink.bytes.find("href=\"" + page + "#" + name +
                                "\" rel=\"next\">Next</a>"),
                std::string::npos);
      if (shape.linked) {
        EXPECT_NE(sink.bytes.find("<a href=\"" + page + "#" + name + "\">" +
                                  name + "</a>"),
                  std::string::npos);
      }
      if (split) {
        EXPECT_NE(sink.bytes.find("\n@file " + page_name + "\n"),
                  std::string::npos);
        EXPECT_NE(sink.bytes.find("<title>" + name + " \u2013 T</title>"),
                  std::string::npos);
      }
    }
  }
}

TEST(HelpPage, IndexOfQuotedNamesReadFromTheFile) {
  // Names that the quote encoding changes, each read from the file as the
  // index orders and writes it, none a topic. Pages: 1 a"b, 2 a" (a quote
  // at its end), 3 "a b", 4 a ESC "c (the escape byte left out), 5 a 0xFF b
  // (read as "a b"), 6 a ESC "a, whose bytes in the file begin as page 4's.
  // By name: "a b" twice, pages 3 and 5 in page order; then a", the start
  // of the others; then a"a, a"b and a"c.
  const std::string names[] = {"a\"b",
                               "a\"",
                               "a b",
                               "a" + kEsc + "\"c",
                               "a" + kFileFF + "b",
                               "a" + kEsc + "\"a"};
  std::string body;
  for (const std::string& name : names) body += link("x", name) + "\r\n";
  const std::string page = main_of(page_of(topic("Table of Contents") + body));
  const auto missing_entry = [](const std::string& name) {
    return entry(missing(name, name));
  };
  const std::string index =
      index_of({{"index:a", "A",
                 missing_entry("a b") + missing_entry("a b") +
                     missing_entry("a&quot;") + missing_entry("a&quot;a") +
                     missing_entry("a&quot;b") + missing_entry("a&quot;c")}});
  ASSERT_GE(page.size(), index.size());
  EXPECT_EQ(page.substr(page.size() - index.size()), index);

  if (!testing::kAllocationsCanFail) {
    GTEST_SKIP() << "operator new is the runtime's, and counts nothing";
  }
  // 512 links to one name of 16 KiB that holds a double quote, an escape
  // byte next to another and ends in it: 8 MiB of names, whose entries the
  // index reads where the file holds them. Beside the output's blocks, the
  // page allocates little: a copy of the names passes the bound.
  constexpr std::size_t kPages = 512;
  const std::string middle(std::size_t{16} << 10, 'z');
  const std::string written = "q&quot;" + middle + "&quot;";
  std::string long_body;
  for (std::size_t k = 0; k < kPages; ++k) {
    long_body += link("x", "q\"" + middle + kEsc + "\"");
  }
  const std::string file = topic("Table of Contents") + long_body;
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  const std::size_t held = kPages * (middle.size() + 3);
  const std::size_t room = 5 * held;
  HelpPage help(bytes);
  ReservedSink sink(room);
  const std::size_t before = testing::bytes_allocated();
  EXPECT_TRUE(help.write({.title = "T"}, sink));
  EXPECT_LE(testing::bytes_allocated() - before, 3 * kBlockSize + held / 8);
  ASSERT_LE(sink.bytes.size(), room);
  std::string entries;
  for (std::size_t k = 0; k < kPages; ++k) entries += missing_entry(written);
  const std::string long_index = index_of({{"index:q", "Q", entries}});
  const std::string long_page = main_of(sink.bytes);
  ASSERT_GE(long_page.size(), long_index.size());
  EXPECT_TRUE(long_page.substr(long_page.size() - long_index.size()) ==
              long_index)
      << "the index differs";
}

}  // namespace
}  // namespace quillet::html
