// Platform calls: POSIX, Windows, and the standard library alone.

#include "driver/platform.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#define QUILLET_POSIX 1
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillet::platform {

namespace {

// The temporaries a signal must remove. A handler may run between any two
// statements, so a slot is filled before it is counted as used, and read
// only through these volatile pointers.
constexpr std::size_t kMaxWatched = 8;
std::array<const char* volatile, kMaxWatched> watched{};

extern "C" void remove_watched_and_die(int signal_number) {
  for (const char* volatile& slot : watched) {
    const char* path = slot;
#if defined(QUILLET_POSIX)
    // unlink, not remove: only async-signal-safe calls in a handler.
    if (path != nullptr) static_cast<void>(unlink(path));
#else
    if (path != nullptr) static_cast<void>(std::remove(path));
#endif
  }
  // Die of the signal itself, so the caller sees how the run ended.
  static_cast<void>(std::signal(signal_number, SIG_DFL));
  static_cast<void>(std::raise(signal_number));
}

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

std::FILE* create_new(const std::string& path, bool owner_only) {
#if defined(QUILLET_POSIX)
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      owner_only ? 0600 : 0666);
  if (fd == -1) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) static_cast<void>(close(fd));
  return file;
#elif defined(_WIN32)
  // The C runtime that mingw-w64 links by default knows no "x" in fopen.
  // Windows has no permission bits for others to lose.
  static_cast<void>(owner_only);
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
  if (fd == -1) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) static_cast<void>(_close(fd));
  return file;
#else
  static_cast<void>(owner_only);
  return std::fopen(path.c_str(), "wbx");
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

void remove_on_signal(const char* path) {
  install_signal_handlers();
  for (const char* volatile& slot : watched) {
    if (slot == nullptr) {
      slot = path;
      return;
    }
  }
}

void forget_on_signal(const char* path) {
  for (const char* volatile& slot : watched) {
    if (slot == path) slot = nullptr;
  }
}

}  // namespace quillet::platform
