// The help file's bytes in memory, read-only, until the Image is destroyed:
// a mapping of the file where the platform maps files (mapped_image.h), or
// one block they were read into.

#ifndef QUILLET_OS_IMAGE_H_
#define QUILLET_OS_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>

#include "os/mapped_image.h"

namespace quillet {

class Image {
 public:
  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) = delete;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() = default;

  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // False once part of a mapped image could not be read any more since it
  // was loaded, because another program shortened the file: that part reads
  // as zero bytes instead, so what was converted is not what the file held.
  // Always true for a block.
  bool intact() const { return mapped_ == nullptr || mapped_->intact(); }

 private:
  friend std::optional<Image> load_image(std::FILE* file, std::size_t size,
                                         bool may_map);
  explicit Image(std::unique_ptr<MappedImage> mapped)
      : bytes_(mapped->bytes()), mapped_(std::move(mapped)) {}
  Image(std::span<const std::uint8_t> bytes,
        std::unique_ptr<std::uint8_t[]> block)
      : bytes_(bytes), block_(std::move(block)) {}

  std::span<const std::uint8_t> bytes_;
  std::unique_ptr<MappedImage> mapped_;    // when mapped
  std::unique_ptr<std::uint8_t[]> block_;  // when read
};

// The first `size` bytes of the open `file`, fewer when it ends first, which
// is no error. Mapped where MappedImage::map can, unless `may_map` is false;
// else read into one allocated block. Nothing on a read error; throws
// std::bad_alloc when the block cannot be had.
std::optional<Image> load_image(std::FILE* file, std::size_t size,
                                bool may_map = true);

// Whether the open `file` holds `bytes` from its start and nothing after
// them, read again now.
bool holds_bytes(std::FILE* file, std::span<const std::uint8_t> bytes);

}  // namespace quillet

#endif  // QUILLET_OS_IMAGE_H_
