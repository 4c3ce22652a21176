// A help file mapped into memory, read-only, with the guard that keeps a read
// of it from ending the process when another program shortens the file: the
// pages past the file's new end then read as zero bytes, and the image says
// it is no longer intact. One image is mapped at a time. Mapped on POSIX
// systems (mapped_image_posix.cc); where the build maps nothing
// (mapped_image_none.cc), map() answers null and the file is read instead.

#ifndef QUILLET_OS_MAPPED_IMAGE_H_
#define QUILLET_OS_MAPPED_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

namespace quillet {

class MappedImage {
 public:
  // The first `size` bytes of the open `file`, fewer when it ends first.
  // Null when nothing is mapped: an empty file, a file that does not fit in
  // the machine's memory (read, its block's allocation decides whether it is
  // too big), another image still mapped, a mapping that fails, or a build
  // that maps nothing.
  static std::unique_ptr<MappedImage> map(std::FILE* file, std::size_t size);

  MappedImage(const MappedImage&) = delete;
  MappedImage& operator=(const MappedImage&) = delete;
  // Unmaps the file and puts back the bus-error handling of before.
  ~MappedImage();

  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // False once a read found part of the image gone since it was mapped.
  bool intact() const;

 private:
  explicit MappedImage(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::span<const std::uint8_t> bytes_;
};

}  // namespace quillet

#endif  // QUILLET_OS_MAPPED_IMAGE_H_
