// The page reader of the fuzz invariants refuses what the writer must never
// write, so that a fuzz run that passes says something.

#include "tests/fuzz/page_invariants.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::fuzz {
namespace {

TEST(PageInvariants, ReaderRefusesWhatTheWriterMustNotWrite) {
  const std::string head = "<!DOCTYPE html>\n<html><body>";
  const std::string tail = "</body></html>\n";
  const struct {
    std::string body;
    std::string error;
  } rows[] = {
      {"<section id=\"a\"><pre>\nx</pre></section><a href=\"#a\">a</a>", ""},
      {"<pre>a < b</pre>", "element  is not the writer's"},
      {"<pre>a > b</pre>", "raw text"},
      {"<pre>&#60;</pre>", "raw text"},
      {"<pre>&amp</pre>", "raw text"},
      {"<script>x</script>", "element script is not the writer's"},
      {"<!-- x -->", "element !-- is not the writer's"},
      {"<pre><span>x</pre></span>", "</pre> closes another element"},
      {"<pre>", "</body> closes another element"},
      {"<span title=\"a\"b\">x</span>", "attribute form"},
      {"<span title=x>x</span>", "attribute form"},
      {"<span id=\"a\"></span><span id=\"a\"></span>", "id twice"},
      {"<a href=\"#b\">b</a>", "a link to no id: b"},
      {"<a href=\"b\">b</a>", "a link out of the page"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    EXPECT_EQ(page_detail::read_page(head + row.body + tail).error, row.error);
  }
  // The text of a section's pre, references read and the LF that the parser
  // drops after <pre> left out.
  const auto read = page_detail::read_page(
      head +
      "<section id=\"s\"><h2>h</h2><pre>\n\na&lt;<a href=\"#s\">\nb</a>" +
      "</pre></section>" + tail);
  EXPECT_EQ(read.texts.at("s"), "\na<\nb");
}

}  // namespace
}  // namespace quillet::fuzz
