// Loading the image: mapped, or read into one block.

#include "os/image.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillet {

std::optional<Image> load_image(std::FILE* file, std::size_t size,
                                bool may_map) {
  if (may_map) {
    if (std::unique_ptr<MappedImage> mapped = MappedImage::map(file, size)) {
      return Image(std::move(mapped));
    }
  }
  // One block, not cleared, since the read fills it.
  auto block = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  std::rewind(file);
  const std::size_t got = std::fread(block.get(), 1, size, file);
  // A short read is the end of a file that shrank since it was sized,
  // unless the stream says it failed.
  if (got < size && std::ferror(file) != 0) return std::nullopt;
  const std::span<const std::uint8_t> bytes(block.get(), got);
  return Image(bytes, std::move(block));
}

bool holds_bytes(std::FILE* file, std::span<const std::uint8_t> bytes) {
  std::rewind(file);
  // In pieces through a buffer of its own: the file may be larger than what
  // memory has left beside its image.
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(kPiece);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(kPiece, bytes.size() - at);
    if (std::fread(piece.get(), 1, n, file) != n ||
        std::memcmp(piece.get(), bytes.data() + at, n) != 0) {
      return false;
    }
    at += n;
  }
  // A file that grew holds more than the bytes.
  return std::fgetc(file) == EOF && std::ferror(file) == 0;
}

}  // namespace quillet
