// The few calls that differ between platforms, one small function each. Each
// has a POSIX form, a Windows form where Windows needs its own, and the plain
// standard-library form for any other platform.

#ifndef QUILLET_DRIVER_PLATFORM_H_
#define QUILLET_DRIVER_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillet::platform {

// Run first. Standard input, output or error that the caller left closed is
// opened on the null device, so that no listing opened later takes its
// descriptor (and the console's lines with it). A console pipe whose reader
// has gone makes a write fail instead of ending the process.
void prepare_process();

// What create_new answers: the file, or null and whether a file (or a link)
// of that name exists.
struct Created {
  std::FILE* file = nullptr;
  bool taken = false;
};

// Creates the file `path`, which must not exist yet, for writing bytes
// unchanged: readable and writable by its owner alone when `owner_only`, else
// as the user's defaults allow.
Created create_new(const std::string& path, bool owner_only);

// Opens the existing `path` for writing from its start, without emptying it.
// A FIFO is opened without waiting for a reader: with none it cannot be
// opened. Null on failure.
std::FILE* open_existing(const std::string& path);

// The help file's bytes in memory, read-only, until the Image is destroyed:
// a mapping of the file, or a block they were read into.
class Image {
 public:
  Image(Image&& other) noexcept;
  Image& operator=(Image&&) = delete;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();

  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // False once part of a mapped image could not be read any more since it
  // was loaded, because another program shortened the file: that part reads
  // as zero bytes instead, so what was converted is not what the file held.
  bool intact() const;

 private:
  friend std::optional<Image> load_image(std::FILE* file, std::size_t size);
  Image(std::span<const std::uint8_t> bytes, bool mapped,
        std::unique_ptr<std::uint8_t[]> block)
      : bytes_(bytes), mapped_(mapped), block_(std::move(block)) {}

  std::span<const std::uint8_t> bytes_;
  bool mapped_;
  std::unique_ptr<std::uint8_t[]> block_;  // when read, not mapped
};

// The first `size` bytes of the open `file`, fewer when it ends first. Where
// the platform maps files and the file fits in memory, it is mapped: no copy
// and no fresh memory to clear, the pages come from the file cache as they
// are read; one image is mapped at a time. Elsewhere, or when the mapping
// fails, the bytes are read into one allocated block. Nothing on a read
// error; throws std::bad_alloc when the block cannot be had.
std::optional<Image> load_image(std::FILE* file, std::size_t size);

// Gives the file `from` the name `to`, in one step: whoever reads `to` sees
// either the file it was or `from`, never neither. A file `to` is replaced.
bool replace_file(const std::string& from, const std::string& to);

// How many names (hard links) the existing file `path` has; 0 when that
// cannot be found out.
std::uintmax_t hard_link_count(const std::string& path);

// Until forget_on_signal(path), a signal that ends the process (interrupt,
// termination, hang-up, quit) removes the file `path` first. For the
// outputs' temporaries, so a few at once: false, and nothing done, when as
// many are watched as the table holds.
bool remove_on_signal(std::string_view path);
void forget_on_signal(std::string_view path);

}  // namespace quillet::platform

#endif  // QUILLET_DRIVER_PLATFORM_H_
