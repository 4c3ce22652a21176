// Where an output's name leads, found by walking its path one part at a
// time through folders held open, so that what is looked at and what is
// then written are the same folder and the same name, whatever another user
// renames meanwhile. Each symbolic link on the way, in a folder part or at
// the end, is followed by the program itself, each relative target from its
// own folder, up to the 40 links that systems follow, and only where the
// rule of sticky folders open to everyone allows (the kernel's
// fs.protected_symlinks, whatever its setting): there, only a link owned by
// the user running or by the folder's owner.

#ifndef QUILLET_COMMIT_OUTPUT_PATH_H_
#define QUILLET_COMMIT_OUTPUT_PATH_H_

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "os/files.h"

namespace quillet {

struct OutputPlace {
  std::unique_ptr<Handle> folder;  // held open
  Entry folder_entry;              // what the folder is
  std::string name;                // of the output in it
  Entry entry;                     // what stands at the name: kNone, or no link
};

// The place that `path` leads to, or nothing: for a path that ends in a
// folder separator or in "." or "..", one whose folders cannot all be held,
// a chain of links that does not end, and one with a link that the rule
// forbids following.
std::optional<OutputPlace> find_output_place(Files& files,
                                             const std::filesystem::path& path);

}  // namespace quillet

#endif  // QUILLET_COMMIT_OUTPUT_PATH_H_
