// A build that maps no files: every image is read into a block.

#include "os/mapped_image.h"

namespace quillet {

std::unique_ptr<MappedImage> MappedImage::map(std::FILE* /*file*/,
                                              std::size_t /*size*/) {
  return nullptr;
}

// Never made here, so never destroyed; defined for the Image that may hold
// one.
MappedImage::~MappedImage() = default;

bool MappedImage::intact() const { return true; }

}  // namespace quillet
