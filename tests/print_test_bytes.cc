// Prints bytes of tests/test_bytes.h for the shell scripts, so that the fault
// script and the golden case maker take the banner, the heads of the
// listings, the console lines and the frame of a text page from the one
// header the C++ tests use, instead of a copy of their own.
//
// Usage: print_test_bytes WHAT [ARGUMENT...]
//   banner, contents_head, index_head, usage, invalid_input, too_big
//   size_line ARGUMENT SIZE
//   cannot_create LISTING, cannot_write LISTING
//   progress_start PAGE, sorting_line PASS
//   text_page NAME BODY    one page of NAME and BODY for each line "GAP
//                          DIGITS" of standard input, in turn
// Exits 2 on a wrong command line, 1 when the bytes cannot be written.

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/test_bytes.h"

namespace {

namespace t = quillet::testing;

bool put(const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

// The bytes that `what` with its `count` arguments names, or false when it
// names none. text_page is handled apart: it reads standard input.
bool bytes_of(const std::string& what, int count, char** args,
              std::string& bytes) {
  const struct {
    const char* name;
    const std::string& bytes;
  } fixed[] = {{"banner", t::kBanner},
               {"contents_head", t::kContentsHead},
               {"index_head", t::kIndexHead},
               {"usage", t::kUsage},
               {"invalid_input", t::kInvalidInput},
               {"too_big", t::kTooBig}};
  for (const auto& f : fixed) {
    if (what == f.name && count == 0) {
      bytes = f.bytes;
      return true;
    }
  }
  if (what == "size_line" && count == 2) {
    bytes = t::size_line(args[0], std::stoull(args[1]));
  } else if (what == "cannot_create" && count == 1) {
    bytes = t::cannot_create_message(args[0]);
  } else if (what == "cannot_write" && count == 1) {
    bytes = t::cannot_write_message(args[0]);
  } else if (what == "cannot_read" && count == 1) {
    bytes = t::cannot_read_message(args[0]);
  } else if (what == "progress_start" && count == 1) {
    bytes = t::progress_start(std::stoll(args[0]));
  } else if (what == "sorting_line" && count == 1) {
    bytes = t::sorting_line(std::stoll(args[0]));
  } else {
    return false;
  }
  return true;
}

// Pages of `name` and `body`, one for each line "GAP DIGITS" of standard
// input; false when a line is not of that form.
bool put_text_pages(const char* name, const char* body, bool& written) {
  std::size_t gap = 0;
  std::string digits;
  while (std::cin >> gap >> digits) {
    written = written && put(t::text_page(name, gap, digits, body));
  }
  return std::cin.eof();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc < 2 ? "" : argv[1];
  const int count = argc - 2;
  bool written = true;
  std::string bytes;
  bool named = false;
  if (what == "text_page" && count == 2) {
    named = put_text_pages(argv[2], argv[3], written);
  } else if (bytes_of(what, count, argv + 2, bytes)) {
    named = true;
    written = put(bytes);
  }
  if (!named) {
    std::fputs("usage: print_test_bytes WHAT [ARGUMENT...] (see its source)\n",
               stderr);
    return 2;
  }
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}
