// Tests of how the three listing names are formed from the argument: the
// three bytes after the argument's first full stop give way to the
// extension, whatever they are and wherever that full stop stands.

#include "driver/listing_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

struct NameCase {
  std::string argument;
  std::string toc;
  std::string txt;
  std::string idx;
};

TEST(ListingNames, DeriveListingNameTable) {
  const std::string x3000(3000, 'x');
  const std::string y3000(3000, 'y');
  const std::vector<NameCase> cases = {
      {"help.ihp", "help.toc", "help.txt", "help.idx"},
      {"help.IHP", "help.toc", "help.txt", "help.idx"},
      {"help.i", "help.toc", "help.txt", "help.idx"},
      {"help.ab", "help.toc", "help.txt", "help.idx"},
      {"help.", "help.toc", "help.txt", "help.idx"},
      {"help.ihpx", "help.tocx", "help.txtx", "help.idxx"},
      {"a.b.ihp", "a.tochp", "a.txthp", "a.idxhp"},
      {"a..b", "a.toc", "a.txt", "a.idx"},
      {"a..bcd", "a.tocd", "a.txtd", "a.idxd"},
      {"../help.ihp", ".tocelp.ihp", ".txtelp.ihp", ".idxelp.ihp"},
      // A backslash, the separator on Windows, is a byte like any other.
      {"..\\help.ihp", ".tocelp.ihp", ".txtelp.ihp", ".idxelp.ihp"},
      {"./h.ihp", ".tocihp", ".txtihp", ".idxihp"},
      {"dir.d/help.ihp", "dir.tocelp.ihp", "dir.txtelp.ihp", "dir.idxelp.ihp"},
      {".ihp", ".toc", ".txt", ".idx"},
      {".profile", ".tocfile", ".txtfile", ".idxfile"},
      {".", ".toc", ".txt", ".idx"},
      {"x.toc", "x.toc", "x.txt", "x.idx"},
      {"x.txt", "x.toc", "x.txt", "x.idx"},
      // No full stop at all: a full stop and the extension are appended.
      {"help", "help.toc", "help.txt", "help.idx"},
      {"dir/help", "dir/help.toc", "dir/help.txt", "dir/help.idx"},
      {"", ".toc", ".txt", ".idx"},
      // No length limit: long arguments follow the same rule.
      {x3000 + ".ihp", x3000 + ".toc", x3000 + ".txt", x3000 + ".idx"},
      {x3000 + "." + y3000, x3000 + ".toc" + y3000.substr(3),
       x3000 + ".txt" + y3000.substr(3), x3000 + ".idx" + y3000.substr(3)},
      {x3000, x3000 + ".toc", x3000 + ".txt", x3000 + ".idx"},
      {"a." + x3000, "a.toc" + x3000.substr(3), "a.txt" + x3000.substr(3),
       "a.idx" + x3000.substr(3)},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.argument.substr(0, 40));
    EXPECT_EQ(derive_listing_name(c.argument, "toc"), c.toc);
    EXPECT_EQ(derive_listing_name(c.argument, "txt"), c.txt);
    EXPECT_EQ(derive_listing_name(c.argument, "idx"), c.idx);
  }
}

}  // namespace
}  // namespace quillet
