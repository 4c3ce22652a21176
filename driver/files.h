// What a run does to files, behind one interface, so that tests can make any
// step fail where real files cannot be made to: reading the input, writing
// or closing a listing, and the rename that puts a listing in place. Every
// operation has its real form here; a test overrides the ones it breaks.

#ifndef QUILLET_DRIVER_FILES_H_
#define QUILLET_DRIVER_FILES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "listing/byte_sink.h"

namespace quillet {

// The help file opened for reading; it holds the file's bytes in memory
// from load() on, until it is destroyed.
class InputFile {
 public:
  virtual ~InputFile() = default;

  // The file's bytes from its start, `size` at the most: fewer when the file
  // ends first, nothing on a read error. Throws std::bad_alloc when they do
  // not fit in memory. Call once.
  virtual std::optional<std::span<const std::uint8_t>> load(
      std::size_t size) = 0;

  // Whether the loaded bytes still are what the file held when they were
  // loaded; false when they may not be, as when another program shortened
  // the file under a mapping of it.
  virtual bool intact() const = 0;
};

// A file being written. Closes in its destructor if close() has not, on a
// path that has already failed, so without a report.
class OutputFile : public ByteSink {
 public:
  // Closes the file. False when a byte held back could not be written, an
  // earlier write failed, or the close itself failed. Call once.
  virtual bool close() = 0;
};

class Files {
 public:
  virtual ~Files() = default;

  // The size the file system reports for `path`, or nothing.
  virtual std::optional<std::uintmax_t> file_size(const std::string& path);

  // `path` opened for reading bytes unchanged, or null.
  virtual std::unique_ptr<InputFile> open_input(const std::string& path);

  // Creates `path`, which must not exist yet (platform::create_new).
  virtual std::unique_ptr<OutputFile> create_new(
      const std::filesystem::path& path, bool owner_only);

  // Opens the existing `path` for writing without emptying it, and a FIFO
  // without waiting for a reader (platform::open_existing).
  virtual std::unique_ptr<OutputFile> open_existing(
      const std::filesystem::path& path);

  // Renames `from` to `to`, replacing a file `to`. False on failure.
  virtual bool rename(const std::filesystem::path& from,
                      const std::filesystem::path& to);
};

// The real files.
Files& system_files();

}  // namespace quillet

#endif  // QUILLET_DRIVER_FILES_H_
