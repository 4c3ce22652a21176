// The platform calls on POSIX systems (Linux, the BSDs, macOS).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "driver/platform.h"

namespace quillet::platform {

namespace {

// The target `to` and the file `from` swapped, in one step, where the system
// can (Linux); false where it cannot or `to` does not exist.
bool exchange(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                   RENAME_EXCHANGE) == 0;
#else
  static_cast<void>(from);
  static_cast<void>(to);
  return false;
#endif
}

// A C stream over the descriptor `fd`, which it then owns; null, with the
// descriptor closed, when the stream cannot be had.
std::FILE* stream_or_close(int fd) {
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) static_cast<void>(close(fd));
  return file;
}

}  // namespace

std::string_view name() { return "posix"; }

void prepare_process() {
  // open() takes the lowest free descriptor, so each one opened here lands
  // on the closed standard descriptor.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      static_cast<void>(open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
    }
  }
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
}

void binary_output(std::FILE* /*stream*/) {}

Created create_new(const std::string& path, bool owner_only) {
  // O_EXCL also refuses a symbolic link of that name, dangling or not.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      owner_only ? 0600 : 0666);
  if (fd == -1) return {.taken = errno == EEXIST};
  return {.file = stream_or_close(fd)};
}

std::FILE* open_existing(const std::string& path) {
  // O_NONBLOCK only for the open: a FIFO with no reader fails with ENXIO at
  // once instead of waiting. Writes then wait for the reader as usual.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd == -1) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    static_cast<void>(close(fd));
    return nullptr;
  }
  return stream_or_close(fd);
}

bool replace_file(const std::string& from, const std::string& to) {
  // Exchanged, then the old file removed under the temporary's name. A plain
  // rename over an existing file makes ext4 allocate and start writing the
  // new file's blocks at once (its auto_da_alloc): on the benchmark's 100
  // MiB files that rename alone took 0.1 s, a third of the run. An exchange
  // is as atomic for readers of `to` and is not held up so. Where the
  // target does not exist or the file system cannot exchange, a rename.
  if (exchange(from, to)) {
    // Best effort: a file left here holds only the replaced listing.
    static_cast<void>(unlink(from.c_str()));
    return true;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::uintmax_t hard_link_count(const std::string& path) {
  struct stat status = {};
  if (stat(path.c_str(), &status) != 0) return 0;
  return status.st_nlink;
}

void catch_ending_signals(void (*handler)(int)) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    static_cast<void>(sigaction(signal_number, &action, nullptr));
  }
}

void remove_in_handler(const char* path) {
  // unlink, not remove: only async-signal-safe calls in a handler.
  static_cast<void>(unlink(path));
}

}  // namespace quillet::platform
