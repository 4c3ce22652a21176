// Byte values and fixed strings of the help markup as the converter reads it.
// Every byte of the format that code compares against is named here, so a
// reader can check each rule against one table.

#ifndef QUILLET_SOURCE_HELP_FORMAT_H_
#define QUILLET_SOURCE_HELP_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

// Starts an escape code inside help text. find_marker does not see it.
inline constexpr std::uint8_t kEscape = 0x1B;
// Opens a link, and closes it again after the target.
inline constexpr std::uint8_t kLinkOpen = 0xE0;
// Separates a link's text from its target; ordinary text outside a link.
inline constexpr std::uint8_t kLinkSplit = 0xE8;
// Read by the quote encoding for every double quote of the file (a 0xFF of
// the file is read as a space): the stand-in for a double quote.
inline constexpr std::uint8_t kQuote = 0xFF;

// Ends a name, and what is shown of a link's text, as in a C string.
inline constexpr std::uint8_t kNul = 0x00;
inline constexpr std::uint8_t kDoubleQuote = 0x22;
inline constexpr std::uint8_t kSpace = 0x20;
inline constexpr std::uint8_t kCarriageReturn = 0x0D;
inline constexpr std::uint8_t kLineFeed = 0x0A;

// The letters that make a two-byte escape code with the escape byte; any
// other byte after an escape byte stands for itself.
constexpr bool is_escape_letter(std::uint8_t b) {
  return b == 'b' || b == 'p' || b == 'w';
}

// "::::" starts every topic header and ends the body before it.
inline constexpr std::string_view kTopicMarker = "::::";
// Closes a topic header; the body starts after the next CR LF.
inline constexpr std::string_view kHeaderEnd = ":eh";
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kContentsTopic = "Table of Contents";

// As a help file is written, the page reads more than the listings do:
//
// A preamble may stand before the first topic header, one line each, a word
// of letters at the start of the line directly followed by "::::" and a
// quoted value: DEFTOPIC names the topic a viewer opens first, DESCRIPTION
// gives the book's title.
inline constexpr std::string_view kDefaultTopicWord = "DEFTOPIC";
inline constexpr std::string_view kDescriptionWord = "DESCRIPTION";
// After the header line, a block of buttons may stand: a line ":h", one line
// of buttons, then the ":eh" line, after which the body starts.
inline constexpr std::string_view kButtonsStart = ":h";
// The letters of the escape codes as the page shows them: bold, underline,
// back to plain text, and one without visible effect. An escape byte before
// any other byte stands for that byte itself.
inline constexpr std::uint8_t kEscapeBold = 'b';
inline constexpr std::uint8_t kEscapeUnderline = 'u';
inline constexpr std::uint8_t kEscapePlain = 'p';
inline constexpr std::uint8_t kEscapeNoEffect = 'w';

// What the header of the topic called `name` reads as, quote-encoded:
// "::::", kQuote, the name, kQuote. `name` is held as in the image (kQuote
// for a double quote); what follows the closing kQuote is not part of it, so
// a header whose name merely begins with `name` does not match.
inline std::string make_topic_pattern(std::string_view name) {
  std::string pattern(kTopicMarker);
  pattern += static_cast<char>(kQuote);
  pattern += name;
  pattern += static_cast<char>(kQuote);
  return pattern;
}

}  // namespace quillet

#endif  // QUILLET_SOURCE_HELP_FORMAT_H_
