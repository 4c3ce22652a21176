// Loading the image: mapped, or read into one block.

#include "os/image.h"

#include <utility>

namespace quillet {

std::optional<Image> load_image(std::FILE* file, std::size_t size) {
  if (std::unique_ptr<MappedImage> mapped = MappedImage::map(file, size)) {
    return Image(std::move(mapped));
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

}  // namespace quillet
