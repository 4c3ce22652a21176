// The three listings as files: where each one's bytes go, and how it takes
// its name, so that a run that fails at any point leaves every listing of an
// earlier run as it was.
//
// A listing whose name leads to a regular file with one name, or to no file
// yet, is written to a temporary file in the directory where it will stand,
// and takes its name by rename only once all three listings are complete and
// closed without error. A name that is a symbolic link is written through:
// the temporary goes beside the end of its chain of links, and the links
// stay. A regular file with more than one hard link is written in place, so
// that each of its names sees the new listing; anything else but a directory
// (a device, a FIFO) is written directly, and several listings may lead to
// one such file.

#ifndef QUILLET_DRIVER_LISTING_FILES_H_
#define QUILLET_DRIVER_LISTING_FILES_H_

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "driver/conversion.h"
#include "driver/files.h"

namespace quillet {

class ListingFiles {
 public:
  // Looks at what each name leads to; touches nothing.
  ListingFiles(const std::array<std::string, kListingCount>& names,
               Files& files);
  ListingFiles(const ListingFiles&) = delete;
  ListingFiles& operator=(const ListingFiles&) = delete;
  // Removes every temporary that has not taken its listing's name.
  ~ListingFiles();

  // The first two listings, in listing order, whose names lead to one
  // regular file (by a symbolic or hard link, or a link from one name to the
  // other that does not exist yet), or nothing.
  std::optional<std::pair<std::size_t, std::size_t>> shared_file() const;

  // Opens all three listings for writing, or none: answers the first that
  // cannot be opened, after undoing what was done for the others. Nothing a
  // name leads to is emptied until all three are open. Call once.
  std::optional<std::size_t> open();

  // Where each open listing's bytes go.
  std::array<ByteSink*, kListingCount> sinks();

  // Closes every listing; answers, per listing, whether the close succeeded
  // (every byte written before it reached the file).
  std::array<bool, kListingCount> close();

  // Gives each temporary its listing's name; answers, per listing, whether
  // it stands in place now. Call only once all three listings are complete.
  std::array<bool, kListingCount> commit();

 private:
  enum class Kind {
    kNew,       // no file yet: a temporary, then a rename
    kReplace,   // a regular file with one name: the same, keeping its bits
    kInPlace,   // a regular file with more names: emptied and rewritten
    kDirect,    // a device, a FIFO: written as it is
    kUnusable,  // a directory, a loop of links: cannot be created
  };
  struct Listing {
    std::filesystem::path path;  // the name, or the end of its links
    Kind kind = Kind::kUnusable;
    std::filesystem::perms perms = std::filesystem::perms::none;
    std::string temporary;  // its path while one exists
    std::unique_ptr<OutputFile> file;
  };

  bool open_one(Listing& listing);
  void discard(Listing& listing);

  Files& files_;
  std::array<Listing, kListingCount> listings_;
};

}  // namespace quillet

#endif  // QUILLET_DRIVER_LISTING_FILES_H_
