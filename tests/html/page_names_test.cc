// Tests of the split edition's page names: a table of ids and the pages they
// name, then the ordinals of topics whose names fold to one.

#include "html/page_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillet::html {
namespace {

TEST(PageNames, KeyOfAnId) {
  const struct {
    std::string id;
    std::string key;
  } rows[] = {
      {"Alpha", "alpha"},
      {"File_Open", "file_open"},
      {"a.b~c-d_9", "a.b~c-d_9"},
      // The start page's name, in any case.
      {"Index", "_index"},
      {"INDEX", "_index"},
      {"index.x", "index.x"},
      {"index-2", "index-2"},
      // Windows devices, whatever the case and the extension.
      {"CON", "_con"},
      {"con.txt", "_con.txt"},
      {"Prn", "_prn"},
      {"aux", "_aux"},
      {"nul.a.b", "_nul.a.b"},
      {"COM1", "_com1"},
      {"com0", "_com0"},
      {"Lpt9", "_lpt9"},
      {"LPT1.x", "_lpt1.x"},
      {"com10", "com10"},
      {"console", "console"},
      {"aux_1", "aux_1"},
      {"lpt", "lpt"},
      {"comx", "comx"},
      // Cut to 80 bytes, before its case is folded.
      {std::string(100, 'A'), std::string(80, 'a')},
      {std::string(79, 'b') + "CON", std::string(79, 'b') + "c"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(page_key(row.id), row.key);
  }
}

TEST(PageNames, PagesOfABook) {
  // Ids as IdMaker makes them, case kept: the pages fold them, and the
  // second and later of one folded name, in file order, take "@2", "@3".
  // The start topic has index.html and leaves its name to the next.
  const std::string cut = std::string(80, 'x');
  const std::vector<std::string> ids = {"Foo",
                                        "Table_of_Contents",
                                        "foo",
                                        "FOO",
                                        "foo-2",
                                        "Index",
                                        "index-2",
                                        "con",
                                        "_con",
                                        "CON.x",
                                        cut + "1",
                                        cut + "2",
                                        "table_of_contents"};
  const std::vector<std::string> pages = {"foo.html",
                                          "index.html",
                                          "foo@2.html",
                                          "foo@3.html",
                                          "foo-2.html",
                                          "_index.html",
                                          "index-2.html",
                                          "_con.html",
                                          "_con@2.html",
                                          "_con.x.html",
                                          cut + ".html",
                                          cut + "@2.html",
                                          "table_of_contents.html"};
  const PageNames names(
      ids.size(), [&](std::size_t k) { return ids[k]; }, 1);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    SCOPED_TRACE(ids[k]);
    EXPECT_EQ(names.page(k, ids[k]), pages[k]);
  }
  // Without a start topic, every topic has a page of its own.
  const PageNames all(
      2, [&](std::size_t k) { return ids[k]; }, std::nullopt);
  EXPECT_EQ(all.page(1, ids[1]), "table_of_contents.html");
}

TEST(PageNames, WritersOwnPages) {
  EXPECT_EQ(index_group_page('a'), "@index-a.html");
  EXPECT_EQ(index_group_page('z'), "@index-z.html");
  EXPECT_EQ(index_group_page('0'), "@index-0-9.html");
  EXPECT_EQ(index_group_page('_'), "@index-x5f.html");
  EXPECT_EQ(index_group_page(0xE9), "@index-xe9.html");
  EXPECT_EQ(index_group_page(0), "@index-x00.html");
}

}  // namespace
}  // namespace quillet::html
