// Platform calls: POSIX, Windows, and the standard library alone.

#include "driver/platform.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#define QUILLET_POSIX 1
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillet::platform {

namespace {

// The temporaries a signal must remove: the listings', so a few at most. A
// handler may run between any two statements, so a slot is set or cleared
// by one store of a pointer whose string is complete, and read through
// volatile pointers.
constexpr std::size_t kMaxWatched = 8;
std::array<char* volatile, kMaxWatched> watched{};

extern "C" void remove_watched_and_die(int signal_number) {
  for (char* volatile& slot : watched) {
    const char* path = slot;
#if defined(QUILLET_POSIX)
    // unlink, not remove: only async-signal-safe calls in a handler.
    if (path != nullptr) static_cast<void>(unlink(path));
#else
    if (path != nullptr) static_cast<void>(std::remove(path));
#endif
  }
  // Die of the signal itself, so the caller sees how the run ended: raised
  // here, it is delivered once the handler returns.
  static_cast<void>(std::signal(signal_number, SIG_DFL));
  static_cast<void>(std::raise(signal_number));
}

#if defined(QUILLET_POSIX)
// The mapped image, whole pages, for the handler of SIGBUS, which a mapping
// raises where it is read past the end of a file that was shortened.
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
#endif

void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
#if defined(QUILLET_POSIX)
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action = {};
    action.sa_handler = remove_watched_and_die;
    sigemptyset(&action.sa_mask);
    static_cast<void>(sigaction(signal_number, &action, nullptr));
  }
#else
  for (const int signal_number : {SIGINT, SIGTERM}) {
    static_cast<void>(std::signal(signal_number, remove_watched_and_die));
  }
#endif
}

}  // namespace

void prepare_process() {
#if defined(QUILLET_POSIX)
  // open() takes the lowest free descriptor, so each one opened here lands
  // on the closed standard descriptor.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      static_cast<void>(open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
    }
  }
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
#endif
}

Created create_new(const std::string& path, bool owner_only) {
#if defined(QUILLET_POSIX)
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      owner_only ? 0600 : 0666);
  if (fd == -1) return {.taken = errno == EEXIST};
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) static_cast<void>(close(fd));
  return {.file = file};
#elif defined(_WIN32)
  // The C runtime that mingw-w64 links by default knows no "x" in fopen.
  // Windows has no permission bits for others to lose.
  static_cast<void>(owner_only);
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
  if (fd == -1) return {.taken = errno == EEXIST};
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) static_cast<void>(_close(fd));
  return {.file = file};
#else
  static_cast<void>(owner_only);
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  std::error_code ec;
  return {.file = file,
          .taken = file == nullptr &&
                   std::filesystem::exists(
                       std::filesystem::symlink_status(path, ec))};
#endif
}

std::FILE* open_existing(const std::string& path) {
#if defined(QUILLET_POSIX)
  // O_NONBLOCK only for the open: a FIFO with no reader fails with ENXIO at
  // once instead of waiting. Writes then wait for the reader as usual.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd == -1) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    static_cast<void>(close(fd));
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) static_cast<void>(close(fd));
  return file;
#else
  // Appending writes from the start of a file that is empty when writing
  // begins, and opening for appending never empties it.
  return std::fopen(path.c_str(), "ab");
#endif
}

bool replace_file(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  // Exchanged, then the old file removed under the temporary's name. A plain
  // rename over an existing file makes ext4 allocate and start writing the
  // new file's blocks at once (its auto_da_alloc): on the benchmark's 100
  // MiB files that rename alone took 0.1 s, a third of the run. An exchange
  // is as atomic for readers of `to` and is not held up so. Where the
  // target does not exist or the file system cannot exchange, a rename.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                RENAME_EXCHANGE) == 0) {
    // Best effort: a file left here holds only the replaced listing.
    static_cast<void>(unlink(from.c_str()));
    return true;
  }
#endif
  // Replaces an existing `to` on Windows as well, unlike std::rename there.
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

std::uintmax_t hard_link_count(const std::string& path) {
#if defined(_WIN32)
  // The C runtime's stat answers 1 link for every file on Windows.
  const HANDLE file = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  static_cast<void>(CloseHandle(file));
  return known ? info.nNumberOfLinks : 0;
#else
  std::error_code ec;
  const std::uintmax_t links = std::filesystem::hard_link_count(path, ec);
  return ec ? 0 : links;
#endif
}

std::optional<Image> load_image(std::FILE* file, std::size_t size) {
#if defined(QUILLET_POSIX)
  // On the benchmark's 100 MiB file the mapping took a fifth off the run:
  // reading into a block cost a copy of the file and the clearing of every
  // fresh page of the block, both gone. MAP_POPULATE maps all pages at once
  // instead of at a fault each.
  if (size > 0 && mapped_begin == nullptr && fits_in_memory(size)) {
    int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
    flags |= MAP_POPULATE;
#endif
    void* map = mmap(nullptr, size, PROT_READ, flags, fileno(file), 0);
    if (map != MAP_FAILED) {
      mapped_page_size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
      mapped_begin = static_cast<std::uint8_t*>(map);
      mapped_end = mapped_begin + (size + mapped_page_size - 1) /
                                      mapped_page_size * mapped_page_size;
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
      return Image({mapped_begin, size}, true, nullptr);
    }
  }
#endif
  // The plain standard way: one block, not cleared, since the read fills it.
  auto block = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  std::rewind(file);
  const std::size_t got = std::fread(block.get(), 1, size, file);
  // A short read is the end of a file that shrank since it was sized,
  // unless the stream says it failed.
  if (got < size && std::ferror(file) != 0) return std::nullopt;
  const std::span<const std::uint8_t> bytes(block.get(), got);
  return Image(bytes, false, std::move(block));
}

Image::Image(Image&& other) noexcept
    : bytes_(other.bytes_),
      mapped_(std::exchange(other.mapped_, false)),
      block_(std::move(other.block_)) {}

Image::~Image() {
#if defined(QUILLET_POSIX)
  if (mapped_) {
    static_cast<void>(sigaction(SIGBUS, &bus_error_before, nullptr));
    static_cast<void>(munmap(
        mapped_begin, static_cast<std::size_t>(mapped_end - mapped_begin)));
    mapped_begin = nullptr;
    mapped_end = nullptr;
  }
#endif
}

bool Image::intact() const {
#if defined(QUILLET_POSIX)
  return !mapped_ || mapping_shortened == 0;
#else
  return true;
#endif
}

bool remove_on_signal(std::string_view path) {
  install_signal_handlers();
  for (char* volatile& slot : watched) {
    if (slot != nullptr) continue;
    auto copy = std::make_unique<char[]>(path.size() + 1);
    std::memcpy(copy.get(), path.data(), path.size());
    slot = copy.release();  // complete before the handler may see it
    return true;
  }
  return false;
}

void forget_on_signal(std::string_view path) {
  for (char* volatile& slot : watched) {
    char* held = slot;
    if (held == nullptr || std::string_view(held) != path) continue;
    slot = nullptr;  // cleared before the string goes
    delete[] held;
    return;
  }
}

}  // namespace quillet::platform
