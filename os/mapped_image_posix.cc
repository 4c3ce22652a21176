// The mapped image on POSIX systems, and its guard: a handler of SIGBUS,
// which a mapping raises where it is read past the end of a file that was
// shortened since it was mapped.

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include "os/mapped_image.h"

namespace quillet {

namespace {

// MAP_POPULATE maps all pages at once instead of at a fault each, where the
// system has it.
#if defined(MAP_POPULATE)
constexpr int kPopulate = MAP_POPULATE;
#else
constexpr int kPopulate = 0;
#endif

// The mapped image, whole pages, for the handler.
std::uint8_t* volatile mapped_begin = nullptr;
std::uint8_t* volatile mapped_end = nullptr;
std::size_t mapped_page_size = 0;
volatile std::sig_atomic_t mapping_shortened = 0;
struct sigaction bus_error_before = {};

extern "C" void on_bus_error(int /*signal*/, siginfo_t* info, void*) {
  auto* at = static_cast<std::uint8_t*>(info->si_addr);
  if (at >= mapped_begin && at < mapped_end) {
    // The file's pages past its new end are gone. Zero pages in their place
    // let the read go on, and the run then reports a read error instead of
    // converting bytes that are not the file's. mmap is a plain system call
    // on the systems that have it, safe here as no lock is held around it.
    std::uint8_t* page =
        at - (reinterpret_cast<std::uintptr_t>(at) % mapped_page_size);
    void* zeros =
        mmap(page, static_cast<std::size_t>(mapped_end - page), PROT_READ,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      mapping_shortened = 1;
      return;
    }
  }
  // Not the image's: the fault happens again on return, now handled as it
  // was before this handler.
  static_cast<void>(sigaction(SIGBUS, &bus_error_before, nullptr));
}

// Whether `size` bytes fit in the machine's memory. A file that does not is
// read into a block as before, whose allocation then decides whether it is
// too big, rather than mapped and read for hours as the cache thrashes.
bool fits_in_memory(std::size_t size) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  return pages > 0 && page_size > 0 &&
         size / static_cast<std::size_t>(page_size) <
             static_cast<std::size_t>(pages);
}

}  // namespace

std::unique_ptr<MappedImage> MappedImage::map(std::FILE* file,
                                              std::size_t size) {
  // Mapped rather than read: a read costs a copy of the file and the
  // clearing of every fresh page of its block (bench/README.md).
  if (size == 0 || mapped_begin != nullptr || !fits_in_memory(size)) {
    return nullptr;
  }
  void* map =
      mmap(nullptr, size, PROT_READ, MAP_PRIVATE | kPopulate, fileno(file), 0);
  if (map == MAP_FAILED) return nullptr;
  mapped_page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  mapped_begin = static_cast<std::uint8_t*>(map);
  mapped_end = mapped_begin + (size + mapped_page_size - 1) / mapped_page_size *
                                  mapped_page_size;
  mapping_shortened = 0;
  struct sigaction action = {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  static_cast<void>(sigaction(SIGBUS, &action, &bus_error_before));
  // A file shortened since it was sized holds only what it still holds.
  struct stat status = {};
  if (fstat(fileno(file), &status) == 0 && status.st_size >= 0 &&
      static_cast<std::uintmax_t>(status.st_size) < size) {
    size = static_cast<std::size_t>(status.st_size);
  }
  return std::unique_ptr<MappedImage>(new MappedImage({mapped_begin, size}));
}

MappedImage::~MappedImage() {
  static_cast<void>(sigaction(SIGBUS, &bus_error_before, nullptr));
  static_cast<void>(munmap(
      mapped_begin, static_cast<std::size_t>(mapped_end - mapped_begin)));
  mapped_begin = nullptr;
  mapped_end = nullptr;
}

bool MappedImage::intact() const { return mapping_shortened == 0; }

}  // namespace quillet
