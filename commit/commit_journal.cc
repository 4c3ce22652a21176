// The commit's record as text.
//
//   quillet commit 1
//   folder IDENTITY PATH
//   output FOLDER NAME TEMPORARY ASIDE IDENTITY
//   inplace FOLDER NAME TEMPORARY COPY IDENTITY
//   edition FOLDER NAME TEMPORARY ASIDE IDENTITY
//   end
//
// The last line tells a record written whole from one cut short.

#include "commit/commit_journal.h"

#include <charconv>
#include <cstdint>

namespace quillet {

namespace {

// Turns a Journal into lines of text and back. encode_journal() writes the folders before the
// outputs, because an output names its folder by index and decode_journal() checks that index
// against the folders read so far. put_field() and field_of() are inverses, so a space can only
// part fields and a line feed can only end a line. The decoder answers nothing at the first line
// it cannot accept, never part of a record.
constexpr std::string_view kFirstLine = "quillet commit 1";
constexpr std::string_view kLastLine = "end";
constexpr char kHex[] = "0123456789abcdef";

// Taken as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not negative and pass
// unescaped.
bool escaped(unsigned char c) { return c <= 0x20 || c == '%' || c == 0x7F; }

// The space goes before the field, so no line ends in one, which fields_of() would refuse.
void put_field(std::string& out, std::string_view field) {
  out += ' ';
  // An empty field is one '%', which no escaped byte is alone.
  if (field.empty()) {
    out += '%';
    return;
  }
  for (const char c : field) {
    const auto b = static_cast<unsigned char>(c);
    if (escaped(b)) {
      out += '%';
      // High digit first: a space, 0x20, makes "a b" into "a%20b".
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
}

// Lower case only, as kHex writes them; "%7F" is refused where "%7f" is read.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> field_of(std::string_view text) {
  if (text == "%") return std::string();
  std::string field;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      field += text[i];
      continue;
    }
    // Both digits must be there: "%20" passes with 2 < 3, "a%2" fails with 3 >= 3.
    if (i + 2 >= text.size()) return std::nullopt;  // cut short
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    field += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return field;
}

// The fields of one line, split at its single spaces.
std::optional<std::vector<std::string>> fields_of(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  // With <=, an empty line or a trailing space still yields one empty field and is refused, so a
  // result has at least one field and f[0] exists.
  while (from <= line.size()) {
    std::size_t to = line.find(' ', from);
    if (to == std::string_view::npos) to = line.size();
    const std::string_view text = line.substr(from, to - from);
    if (text.empty()) return std::nullopt;
    if (fields.empty()) {
      fields.emplace_back(text);  // the line's word, never escaped
    } else {
      std::optional<std::string> field = field_of(text);
      if (!field) return std::nullopt;
      fields.push_back(*std::move(field));
    }
    from = to + 1;
  }
  return fields;
}

}  // namespace

std::string encode_journal(const Journal& journal) {
  std::string out(kFirstLine);
  out += '\n';
  for (const Journal::Folder& folder : journal.folders) {
    out += "folder";
    put_field(out, folder.identity);
    put_field(out, folder.path);
    out += '\n';
  }
  for (const Journal::Output& output : journal.outputs) {
    // in_place wins: an output with both flags set would be read back without is_folder.
    out += output.in_place    ? "inplace"
           : output.is_folder ? "edition"
                              : "output";
    put_field(out, std::to_string(output.folder));
    put_field(out, output.name);
    put_field(out, output.temporary);
    put_field(out, output.aside);
    put_field(out, output.identity);
    out += '\n';
  }
  out += kLastLine;
  out += '\n';
  return out;
}

std::optional<Journal> decode_journal(std::string_view bytes) {
  Journal journal;
  bool first = true;
  bool ended = false;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    // Refuses a last line with no line feed, and any bytes after "end".
    if (end == std::string_view::npos || ended) return std::nullopt;
    const std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    if (first) {
      if (line != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    if (line == kLastLine) {
      ended = true;
      continue;
    }
    const std::optional<std::vector<std::string>> fields = fields_of(line);
    if (!fields) return std::nullopt;
    const std::vector<std::string>& f = *fields;
    if (f[0] == "folder" && f.size() == 3) {
      journal.folders.push_back({.identity = f[1], .path = f[2]});
    } else if ((f[0] == "output" || f[0] == "inplace" || f[0] == "edition") &&
               f.size() == 6) {
      std::size_t folder = 0;
      const auto [ptr, ec] =
          std::from_chars(f[1].data(), f[1].data() + f[1].size(), folder);
      // The whole field must be a number: "1x" stops early, and too large a value sets ec. The
      // range check lets callers index folders without checking again.
      if (ec != std::errc() || ptr != f[1].data() + f[1].size() ||
          folder >= journal.folders.size()) {
        return std::nullopt;
      }
      journal.outputs.push_back({.folder = folder,
                                 .name = f[2],
                                 .temporary = f[3],
                                 .aside = f[4],
                                 .identity = f[5],
                                 .in_place = f[0] == "inplace",
                                 .is_folder = f[0] == "edition"});
    } else {
      return std::nullopt;
    }
  }
  // Empty input, or a record cut off between two lines, ends up here.
  if (!ended) return std::nullopt;
  return journal;
}

}  // namespace quillet
