// The scratch file on POSIX systems: opened in TMPDIR, else /tmp, with no
// name (O_TMPFILE), so that only the descriptor holds it and the system
// frees it when the process ends, by a kill too. Where the system or the
// file system refuses that, it is made by mkstemp under a random name that
// is removed at once: only a kill between those two calls leaves the name.
// Readable and writable by its owner alone, and not inherited by a program
// the run starts. Written and read at offsets (pwrite, pread), so that reads
// from several threads need no lock.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/scratch_file.h"

namespace quillet {

namespace {

// Where the file goes: TMPDIR where it is set, as every POSIX tool reads it.
std::string scratch_folder() {
  const char* const folder = std::getenv("TMPDIR");
  if (folder != nullptr && *folder != '\0') return folder;
  return "/tmp";
}

// The descriptor of a new file of `folder` that no name leads to; -1 when
// none can be made.
int open_unnamed(const std::string& folder) {
#if defined(O_TMPFILE)
  int fd;
  do {
    fd = open(folder.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
#endif
  std::string pattern = folder + "/quillet-scratch-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int made = mkstemp(name.data());  // 0600, by POSIX
  if (made < 0) return -1;
  static_cast<void>(unlink(name.data()));
  if (fcntl(made, F_SETFD, FD_CLOEXEC) != 0) {
    static_cast<void>(close(made));
    return -1;
  }
  return made;
}

class PosixScratchFile final : public ScratchFile {
 public:
  PosixScratchFile() = default;
  PosixScratchFile(const PosixScratchFile&) = delete;
  PosixScratchFile& operator=(const PosixScratchFile&) = delete;
  ~PosixScratchFile() override {
    const int fd = fd_.load();
    if (fd >= 0) static_cast<void>(close(fd));
  }

  std::optional<std::uint64_t> append(std::string_view bytes) override {
    const std::scoped_lock lock(mutex_);
    if (failed_) return std::nullopt;
    int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0) {
      fd = open_unnamed(scratch_folder());
      if (fd < 0) {
        failed_ = true;
        return std::nullopt;
      }
      fd_.store(fd, std::memory_order_release);
    }
    const std::uint64_t start = end_;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote = pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(start + done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {  // ENOSPC, EFBIG, EIO
        failed_ = true;
        return std::nullopt;
      }
      done += static_cast<std::size_t>(wrote);
    }
    end_ += bytes.size();
    return start;
  }

  bool read(std::uint64_t offset, std::size_t size, char* into) override {
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0) return size == 0;
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = pread(fd, into + done, size - done,
                                static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // an error, or the file shorter than asked
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  std::mutex mutex_;  // guards the appends
  std::atomic<int> fd_{-1};
  bool failed_ = false;
  std::uint64_t end_ = 0;  // where the next append starts
};

}  // namespace

std::unique_ptr<ScratchFile> make_scratch_file() {
  return std::make_unique<PosixScratchFile>();
}

}  // namespace quillet
