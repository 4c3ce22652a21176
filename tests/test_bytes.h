// The bytes that the tests type out themselves instead of taking them from
// the program they check: the markup bytes of the help format, the lines that
// open the contents and index listings, the banner that every run prints
// first and the console lines that follow it. Every C++ test takes them from
// here, and the shell scripts through tests/print_test_bytes.cc, so that each
// is spelled once on the test side, apart from the product's own spelling
// that the tests check.

#ifndef QUILLET_TESTS_TEST_BYTES_H_
#define QUILLET_TESTS_TEST_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::testing {

// The markup bytes, for byte arrays and byte comparisons.
inline constexpr std::uint8_t kEscByte = 0x1B;    // escape byte
inline constexpr std::uint8_t kOpenByte = 0xE0;   // link-open byte
inline constexpr std::uint8_t kSplitByte = 0xE8;  // link-split byte
// Once the image is quote-encoded, every double quote of the file is held as
// this byte, and every listing writes it back as a double quote.
inline constexpr std::uint8_t kQuoteByte = 0xFF;

// The same bytes as strings of one byte, to build help files and expected
// bytes with +. Each is a string of its own, not a "\x.." inside a longer
// literal, because a hex escape takes in every hex digit behind it: "\xE0Bad"
// is one escape of value 0xE0BAD, not the link-open byte and "Bad".
inline const std::string kEsc(1, static_cast<char>(kEscByte));
inline const std::string kOpen(1, static_cast<char>(kOpenByte));
inline const std::string kSplit(1, static_cast<char>(kSplitByte));
// A double quote as held in memory, and as the console shows a name.
inline const std::string kHeldQuote(1, static_cast<char>(kQuoteByte));
// The byte of kHeldQuote as it stands in a help file before encoding, where
// it is no quote: encoding turns it into a space.
inline const std::string kFileFF = kHeldQuote;

inline std::string spaces(std::size_t n) { return std::string(n, ' '); }

// 79 hyphen-minus characters, under every header line of the listings.
inline const std::string kRule79(79, '-');

namespace detail {
// A header line whose "Page" ends in column 79, then the rule, both ending in
// a lone LF, and an empty line: 161 bytes.
inline std::string listing_head(const char* title, std::size_t gap) {
  std::string head = title;
  head += spaces(gap);
  head += "Page\n";
  head += kRule79;
  head += "\n\n";
  return head;
}
}  // namespace detail

inline const std::string kContentsHead =
    detail::listing_head("Table of Contents", 58);
inline const std::string kIndexHead = detail::listing_head("Index", 70);

// One page of the text listing: the name, `gap` spaces, "Page " and the
// digits, CR LF, the rule, CR LF twice, the body, then CR LF three times.
inline std::string text_page(std::string_view name, std::size_t gap,
                             std::string_view digits, std::string_view body) {
  std::string page(name);
  page += spaces(gap);
  page += "Page ";
  page += digits;
  page += "\r\n";
  page += kRule79;
  page += "\r\n\r\n";
  page += body;
  page += "\r\n\r\n\r\n";
  return page;
}

// The banner, sixteen lines; the indented ones stand under the text after
// "Please note: ".
// clang-format off
inline const std::string kBanner =
    "\n"
    "Quillet v0.1\n"
    "\n"
    "Converts WATCOM .IHP files into the following ASCII files:\n"
    "\n"
    "             FILE.TOC: Table of Contents (With 'page' numbers)\n"
    "             FILE.TXT: The actual text\n"
    "             FILE.IDX: Index (With 'page' numbers)\n"
    "\n"
    "Please note: Topics in Table of Contents are sometimes too long\n"
    "             to fit on one line. You may want to edit this file\n"
    "             in a text editor before printing it out.\n"
    "\n"
    "             This program is SLOW. It was written for functionality -\n"
    "             not for speed.\n"
    "\n";
// clang-format on

// The progress line of a page starts so; the name follows, as held.
inline std::string progress_start(std::int64_t page) {
  std::string start = "\n";
  start += std::to_string(page);
  start += ": ";
  return start;
}

// The console line of each pass of the index sort, ending in a lone CR.
inline std::string sorting_line(std::int64_t pass) {
  std::string line = "Sorting index: ";
  line += std::to_string(pass);
  line += "   \r";
  return line;
}

// What a run prints after the banner: the size line, and the message of each
// check that stops the run or of a listing that was not written whole.
inline std::string size_line(std::string_view argument, std::uintmax_t size) {
  std::string line = "Size of input file ";
  line += argument;
  line += " is ";
  line += std::to_string(size);
  line += " bytes!\n";
  return line;
}

inline const std::string kUsage = "Usage: quillet file.ihp \n\n";
inline const std::string kInvalidInput = "Invalid input file!\n";
inline const std::string kTooBig = "Input file too big. Program aborted!\n";

namespace detail {
inline std::string naming(const char* before, std::string_view listing,
                          const char* after) {
  std::string line = before;
  line += listing;
  line += after;
  return line;
}
}  // namespace detail

inline std::string same_file_message(std::string_view listing) {
  return detail::naming("Input file and output file ", listing,
                        " are the same file!\n");
}
inline std::string cannot_create_message(std::string_view listing) {
  return detail::naming("Cannot create output file ", listing, "!\n");
}
inline std::string cannot_write_message(std::string_view listing) {
  return detail::naming("Cannot write output file ", listing, "!\n");
}
inline std::string cannot_read_message(std::string_view input) {
  return detail::naming("Cannot read input file ", input, "!\n");
}
// `listings` is "NAME and NAME".
inline std::string listings_same_file_message(std::string_view listings) {
  return detail::naming("Output files ", listings, " are the same file!\n");
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_TEST_BYTES_H_
