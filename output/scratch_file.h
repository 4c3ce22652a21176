// A file of the run's own for bytes that a writer would rather not hold in
// memory: appended once, read back as often as asked, from several threads.
// It has no name anyone can open, and is gone when the run ends however it
// ends. A writer keeps working without it: a failed append or read loses
// nothing but the time saved, so every caller has a path that needs none.
// The platform's file is in os/scratch_file.h; the tests use doubles.

#ifndef QUILLET_OUTPUT_SCRATCH_FILE_H_
#define QUILLET_OUTPUT_SCRATCH_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet {

// Both calls may come from several threads at once.
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;

  // Writes `bytes` after everything appended before, and answers where they
  // start; nothing when not all of them could be written, after which every
  // append fails (what was answered before can still be read).
  virtual std::optional<std::uint64_t> append(std::string_view bytes) = 0;

  // Reads the `size` bytes from `offset`, of bytes an append answered, into
  // `into`; false unless all of them were read.
  virtual bool read(std::uint64_t offset, std::size_t size, char* into) = 0;
};

}  // namespace quillet

#endif  // QUILLET_OUTPUT_SCRATCH_FILE_H_
