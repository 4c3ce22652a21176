// A fixed set of output files, replaced whole or not at all: the three
// listings of a run, or any other outputs of one program. Where each one's
// bytes go and how it takes its name, so that a run that fails at any point
// leaves every output of an earlier run as it was.
//
// An output whose name leads to a regular file with one name, or to no file
// yet, is written to a temporary file in the directory where it will stand,
// and takes its name by rename only once every output is complete and closed
// without error. A name that is a symbolic link is written through: the
// temporary goes beside the end of its chain of links, and the links stay. A
// regular file with more than one hard link is written in place, so that
// each of its names sees the new output; anything else but a directory (a
// device, a FIFO) is written directly, and several outputs may lead to one
// such file. Every file operation goes through the Files given.

#ifndef QUILLET_DRIVER_OUTPUT_FILES_H_
#define QUILLET_DRIVER_OUTPUT_FILES_H_

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/files.h"
#include "listing/byte_sink.h"

namespace quillet {

class OutputFiles {
 public:
  // Looks at what each of `names` leads to; touches nothing. Outputs are
  // numbered in the order of `names`. `files` must outlive this.
  OutputFiles(std::span<const std::string> names, Files& files);
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  // Removes every temporary that has not taken its output's name.
  ~OutputFiles();

  // The first two outputs, in order, whose names lead to one regular file
  // (by a symbolic or hard link, or a link from one name to the other that
  // does not exist yet), or nothing.
  std::optional<std::pair<std::size_t, std::size_t>> shared_file() const;

  // Opens every output for writing, or none: answers the first that cannot
  // be opened, after undoing what was done for the others. Nothing a name
  // leads to is emptied until all are open. Call once.
  std::optional<std::size_t> open();

  // Where the bytes of output `k` go, from open() until close().
  ByteSink& sink(std::size_t k);

  // Closes every output; answers, per output, whether the close succeeded
  // (every byte written before it reached the file).
  std::vector<bool> close();

  // Gives each temporary its output's name; answers, per output, whether it
  // stands in place now. Call only once every output is complete.
  std::vector<bool> commit();

 private:
  enum class Kind {
    kNew,       // no file yet: a temporary, then a rename
    kReplace,   // a regular file with one name: the same, keeping its bits
    kInPlace,   // a regular file with more names: emptied and rewritten
    kDirect,    // a device, a FIFO: written as it is
    kUnusable,  // a directory, a loop of links: cannot be created
  };
  struct Output {
    std::filesystem::path path;  // the name, or the end of its links
    Kind kind = Kind::kUnusable;
    std::filesystem::path temporary;  // its path while one exists
    std::unique_ptr<OutputFile> file;
  };

  std::optional<std::filesystem::path> follow_links(
      std::filesystem::path path) const;
  bool open_one(Output& output);
  void discard(Output& output);
  void discard_all();

  Files& files_;
  std::vector<Output> outputs_;
};

}  // namespace quillet

#endif  // QUILLET_DRIVER_OUTPUT_FILES_H_
