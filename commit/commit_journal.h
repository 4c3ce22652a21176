// The record that a commit in progress keeps beside its first output, so
// that a commit that a killed run or a crash of the system broke off is
// found by the next run on those outputs and undone before anything else:
// every output then holds its earlier file again, or none where it had none,
// and the set is whole. Written and flushed to the disk before the first
// output takes its name; removed once every output has its new one.
//
// The record is text, one item a line, each name with every byte that could
// end or split a line or field (0x00 to 0x20, '%', 0x7F) written as '%' and
// two hexadecimal digits, so that any name a file may have fits.

#ifndef QUILLET_COMMIT_COMMIT_JOURNAL_H_
#define QUILLET_COMMIT_COMMIT_JOURNAL_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct Journal {
  // A folder of the outputs: its identity (as Entry has it), and its path as
  // the run that wrote the record reached it, absolute.
  struct Folder {
    std::string identity;
    std::string path;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  // An output that takes its name by the commit (a file, or a folder of
  // files: `is_folder`), or, `in_place`, one whose
  // file the commit rewrites in place: then `aside` names a copy of its
  // earlier bytes (empty where it could not be read) and `identity` is the
  // file's.
  struct Output {
    std::size_t folder = 0;  // in folders
    std::string name;        // the output's own
    std::string temporary;   // the new file's, until it takes the output's
    std::string aside;       // the replaced file's, where it goes aside
    std::string identity;    // the new file's
    bool in_place = false;
    bool is_folder = false;  // a folder of files taking its name
    friend bool operator==(const Output&, const Output&) = default;
  };
  std::vector<Folder> folders;
  std::vector<Output> outputs;

  friend bool operator==(const Journal&, const Journal&) = default;
};

std::string encode_journal(const Journal& journal);

// The record that encode_journal() wrote, or nothing for bytes that are not
// one: cut short, or of another program.
std::optional<Journal> decode_journal(std::string_view bytes);

}  // namespace quillet

#endif  // QUILLET_COMMIT_COMMIT_JOURNAL_H_
