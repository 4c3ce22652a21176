// The platform on POSIX systems (Linux, the BSDs, macOS): the members of
// Files that differ by platform, the C stream's flush to the disk, the
// process calls of process.h and the signal calls of platform.h.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sched.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/files.h"
#include "os/platform.h"
#include "os/process.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// The signals that end a run from outside.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kEndingSignals) {
    sigaddset(&set, signal_number);
  }
  return set;
}

// What catch_ending_signals() was given, set before any handler can run.
void (*volatile remove_files_on_signal)() = nullptr;

extern "C" void remove_files_and_die(int signal_number) {
  remove_files_on_signal();
  // Die of the signal itself: raised here, it is delivered once the handler
  // returns, with the default action.
  static_cast<void>(std::signal(signal_number, SIG_DFL));
  static_cast<void>(std::raise(signal_number));
}

// The signal mask that hold_ending_signals() found, for its release.
thread_local sigset_t mask_before_hold;

int fd_of(const Handle& held) { return static_cast<int>(held.native); }

// Gives the file open on `to` the extended attributes of the file open on
// `from`, one by one, each as far as it can; where the system has none of
// Linux's kind, nothing. A list or a value that grows between its two reads
// is left out.
void copy_attributes(int from, int to) {
#if defined(__linux__)
  const ssize_t listed = flistxattr(from, nullptr, 0);
  if (listed <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(listed));
  const ssize_t got = flistxattr(from, names.data(), names.size());
  if (got <= 0) return;
  names.resize(static_cast<std::size_t>(got));
  std::vector<char> value;
  // Each name ends in a NUL, the last one's too; a list cut short without
  // one ends the scan at its end all the same.
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::size_t length = strnlen(name, names.size() - at);
    if (length == names.size() - at) break;
    at += length + 1;
    const ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) continue;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t read = fgetxattr(from, name, value.data(), value.size());
    if (read < 0) continue;
    static_cast<void>(
        fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0));
  }
#else
  static_cast<void>(from);
  static_cast<void>(to);
#endif
}

// What `status` says of a file, as an Entry.
Entry entry_of(const struct stat& status) {
  Entry entry;
  if (S_ISLNK(status.st_mode)) {
    entry.kind = FileKind::kLink;
  } else if (S_ISREG(status.st_mode)) {
    entry.kind = FileKind::kRegular;
  } else if (S_ISDIR(status.st_mode)) {
    entry.kind = FileKind::kDirectory;
  } else {
    entry.kind = FileKind::kOther;
  }
  entry.owner = status.st_uid;
  // The kernel's rules go by the file system user, which is the effective
  // user but in a program that sets it apart.
  entry.mine = status.st_uid == geteuid();
  entry.links = status.st_nlink;
  entry.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
  char digits[2 * 16 + 2];
  static_cast<void>(std::snprintf(digits, sizeof digits,
                                  "%016" PRIxMAX ":%016" PRIxMAX,
                                  static_cast<std::uintmax_t>(status.st_dev),
                                  static_cast<std::uintmax_t>(status.st_ino)));
  entry.identity = digits;
  return entry;
}

// A C stream over the descriptor `fd`, which it then owns; null, with the
// descriptor closed, when the stream cannot be had.
std::FILE* stream_or_close(int fd) {
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) static_cast<void>(close(fd));
  return file;
}

// The processors of this thread's affinity mask, which a new thread
// inherits; the machine's where the system does not tell.
unsigned affinity_cpus() {
#if defined(__linux__)
  // A mask as large as the kernel's: it answers EINVAL to a smaller one.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const int got = sched_getaffinity(0, size, set);
    const int count = CPU_COUNT_S(size, set);
    CPU_FREE(set);
    if (got == 0) return count > 0 ? static_cast<unsigned>(count) : 1;
    if (errno != EINVAL) break;
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

// The first line of the file `path`, or nothing.
std::optional<std::string> first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// The processors' worth of time that the control groups of this process
// allow, 0 for no limit: the least of the cgroup v2 limits of its group and
// of every group above it, or the cgroup v1 limit of its cpu group.
unsigned quota_cpus() {
#if defined(__linux__)
  std::ifstream groups("/proc/self/cgroup");
  unsigned least = 0;
  auto take = [&](unsigned cpus) {
    if (cpus != 0 && (least == 0 || cpus < least)) least = cpus;
  };
  std::string line;
  while (std::getline(groups, line)) {
    // "id:controllers:path"; id 0 with no controllers is the v2 group.
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string_view controllers =
        std::string_view(line).substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      for (;;) {
        if (const auto max = first_line("/sys/fs/cgroup" + path + "/cpu.max")) {
          take(cpus_of_cpu_max(*max));
        }
        if (path.empty() || path == "/") break;
        path.erase(path.rfind('/'));
      }
      continue;
    }
    // A v1 hierarchy that holds the cpu controller, mounted by its name.
    const bool cpu = controllers == "cpu" || controllers.starts_with("cpu,") ||
                     controllers.find(",cpu,") != std::string_view::npos ||
                     controllers.ends_with(",cpu");
    if (!cpu) continue;
    for (const char* mount :
         {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
      const std::string at = mount + (path == "/" ? std::string() : path);
      const auto quota = first_line(at + "/cpu.cfs_quota_us");
      const auto period = first_line(at + "/cpu.cfs_period_us");
      if (quota && period) {
        take(cpus_of_cpu_max(*quota + " " + *period));
        break;
      }
    }
  }
  return least;
#else
  return 0;
#endif
}

// The console of console_output(): a write goes out only as far as the
// descriptor takes it without waiting, PIPE_BUF bytes at a time while poll()
// says it may; the rest is kept for the next write, and for the close.
class PolledConsole final : public OutputFile {
 public:
  explicit PolledConsole(std::FILE* stream) : stream_(stream) {}
  PolledConsole(const PolledConsole&) = delete;
  PolledConsole& operator=(const PolledConsole&) = delete;
  ~PolledConsole() override {
    if (stream_ != nullptr) static_cast<void>(close());
  }

  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    if (stream_ == nullptr) return false;
    // A write of a block or more goes out from where it stands, after what
    // is kept and as far as the descriptor takes it without waiting; only
    // the rest is kept, so that a long one is not copied here whole.
    if (size >= PIPE_BUF) {
      send(false);
      if (sent_ == kept_.size()) {
        const std::size_t done = put(data, size, false);
        data += done;
        size -= done;
      }
    }
    kept_.append(data, size);
    // A terminal shows each line as it comes; elsewhere bytes go a block at
    // a time, as the C stream's would.
    if (terminal_ || kept_.size() - sent_ >= PIPE_BUF) send(false);
    return ok_;
  }
  bool sync() override { return ok_; }
  bool empty() override { return false; }
  std::intptr_t native() const override { return fd_; }
  std::string path() const override { return {}; }
  bool close() override {
    if (stream_ == nullptr) return false;
    send(true);
    const bool closed = std::fclose(std::exchange(stream_, nullptr)) == 0;
    return ok_ && closed;
  }

 private:
  // Writes what is kept, as much as goes without waiting, or all when
  // `wait`.
  void send(bool wait) {
    sent_ += put(kept_.data() + sent_, kept_.size() - sent_, wait);
    if (sent_ == kept_.size()) {
      kept_.clear();
      sent_ = 0;
    }
  }

  // Writes of `data`, as much as goes without waiting, or all when `wait`:
  // answers how much went.
  std::size_t put(const char* data, std::size_t size, bool wait) {
    std::size_t sent = 0;
    while (ok_ && sent < size) {
      if (!wait) {
        pollfd ready = {.fd = fd_, .events = POLLOUT, .revents = 0};
        if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) break;
      }
      const std::size_t chunk =
          std::min<std::size_t>(size - sent, wait ? size - sent : PIPE_BUF);
      const ssize_t written = ::write(fd_, data + sent, chunk);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        ok_ = false;
        break;
      }
      sent += static_cast<std::size_t>(written);
    }
    return sent;
  }

  std::FILE* stream_;
  int fd_ = fileno(stream_);
  bool terminal_ = isatty(fd_) == 1;
  std::string kept_;
  std::size_t sent_ = 0;
  bool ok_ = true;
};

}  // namespace

std::string_view platform_name() { return "posix"; }

std::unique_ptr<OutputFile> console_output(std::FILE* stream) {
  // The stream's own buffer is left unused: every byte goes by the
  // descriptor, in order.
  static_cast<void>(std::fflush(stream));
  return std::make_unique<PolledConsole>(stream);
}

PreparedProcess prepare_process() {
  PreparedProcess found;
  // open() takes the lowest free descriptor, so each one opened here lands
  // on the closed standard descriptor.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      if (fd == STDOUT_FILENO) found.output_closed = true;
      static_cast<void>(open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
    }
  }
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  // A write past the limit then fails with EFBIG, and is reported as any
  // write that fails.
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
  return found;
}

void binary_output(std::FILE* /*stream*/) {}

unsigned usable_cpus() {
  const unsigned cpus = affinity_cpus();
  const unsigned quota = quota_cpus();
  return quota != 0 ? std::min(cpus, quota) : cpus;
}

Handle::~Handle() {
  if (!lock_name.empty()) {
    // Removed while still locked, so that a run that opens it afterwards
    // finds it gone from its name and makes another; one that had it open
    // already finds the same when it has the lock (Files::try_lock).
    static_cast<void>(unlinkat(static_cast<int>(native), lock_name.c_str(), 0));
  }
  if (lock != 0) static_cast<void>(close(static_cast<int>(lock)));
  if (native != -1) static_cast<void>(close(static_cast<int>(native)));
}

std::unique_ptr<Handle> Files::open_folder(const Handle* in,
                                           const std::string& name) {
  const int at = in == nullptr ? AT_FDCWD : fd_of(*in);
  const int fd =
      openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd == -1) return nullptr;
  auto held = std::make_unique<Handle>();
  held->native = fd;
  held->path = in == nullptr ? name : (fs::path(in->path) / name).string();
  return held;
}

std::optional<Entry> Files::look(const Handle& folder,
                                 const std::string& name) {
  struct stat status = {};
  if (fstatat(fd_of(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Entry{};
    return std::nullopt;
  }
  return entry_of(status);
}

std::optional<Entry> Files::look(const Handle& held) {
  struct stat status = {};
  if (fstat(fd_of(held), &status) != 0) return std::nullopt;
  return entry_of(status);
}

std::optional<std::string> Files::read_link(const Handle& folder,
                                            const std::string& name) {
  // A target as long as the buffer may have been cut short: read again into
  // a larger one.
  for (std::size_t size = 256; size <= (std::size_t{1} << 20); size *= 4) {
    std::string target(size, '\0');
    const ssize_t got =
        readlinkat(fd_of(folder), name.c_str(), target.data(), target.size());
    if (got < 0) return std::nullopt;
    if (static_cast<std::size_t>(got) < size) {
      target.resize(static_cast<std::size_t>(got));
      return target;
    }
  }
  return std::nullopt;
}

bool Files::each_name(const Handle& folder,
                      const std::function<bool(const std::string&)>& visit) {
  // A descriptor of its own for the stream of names, which closes it.
  const int fd = openat(fd_of(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd == -1) return false;
  DIR* names = fdopendir(fd);
  if (names == nullptr) {
    static_cast<void>(close(fd));
    return false;
  }
  // A name removed once read leaves the names not yet read to come, each
  // once; a stop asked for leaves errno as the last read left it, 0.
  std::string name;
  errno = 0;
  while (const dirent* entry = readdir(names)) {
    name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!visit(name)) break;
    errno = 0;
  }
  const bool read_all = errno == 0;
  static_cast<void>(closedir(names));
  return read_all;
}

std::optional<std::vector<std::string>> Files::names_in(const Handle& folder) {
  std::vector<std::string> found;
  if (!each_name(folder, [&found](const std::string& name) {
        found.push_back(name);
        return true;
      })) {
    return std::nullopt;
  }
  return found;
}

std::optional<std::string> Files::read_small_file(const Handle& folder,
                                                  const std::string& name,
                                                  std::size_t most) {
  const int fd =
      openat(fd_of(folder), name.c_str(),
             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd == -1) return std::nullopt;
  struct stat status = {};
  std::optional<std::string> bytes;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uintmax_t>(status.st_size) <= most) {
    std::string read_so_far(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t got = 0;
    while (got < read_so_far.size()) {
      const ssize_t n =
          read(fd, read_so_far.data() + got, read_so_far.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == read_so_far.size()) bytes = std::move(read_so_far);
  }
  static_cast<void>(close(fd));
  return bytes;
}

std::unique_ptr<Handle> Files::open_file(const Handle& folder,
                                         const std::string& name,
                                         bool writing) {
  // For reading its attributes, or locking it: O_NONBLOCK keeps a FIFO's
  // open from waiting, O_NOCTTY a terminal from becoming the process's. A
  // file that its owner may write but not read is opened for writing,
  // which does not empty it.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = openat(fd_of(folder), name.c_str(),
                  (writing ? O_WRONLY : O_RDONLY) | kFlags);
  if (fd == -1 && !writing && errno == EACCES) {
    fd = openat(fd_of(folder), name.c_str(), O_WRONLY | kFlags);
  }
  if (fd == -1) return nullptr;
  auto held = std::make_unique<Handle>();
  held->native = fd;
  held->path = (fs::path(folder.path) / name).string();
  return held;
}

bool Files::same_file(const std::string& a, const std::string& b) {
  return !a.empty() && a == b;
}

namespace {

// A write lock of the whole file open on `fd`, not waiting: of the open
// file itself where the system has such locks (Linux's OFD locks), which
// another descriptor of the same file in this process, closed, does not let
// go; else of the process. Only a descriptor open for writing takes one, so
// no mere reader of the file can hold it.
LockState write_lock(int fd) {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
#if defined(F_OFD_SETLK)
  const int command = F_OFD_SETLK;
#else
  const int command = F_SETLK;
#endif
  if (fcntl(fd, command, &whole) == 0) return LockState::kTaken;
  return errno == EAGAIN || errno == EACCES ? LockState::kBusy
                                            : LockState::kFailed;
}

}  // namespace

bool Files::identity_stays_with_file() { return true; }

LockState Files::try_lock(Handle& held) {
  struct stat status = {};
  if (fstat(fd_of(held), &status) != 0) return LockState::kFailed;
  if (!S_ISDIR(status.st_mode)) return write_lock(fd_of(held));
  // The folder's lock is a file of its own, which only those who may make
  // and write files there can open for writing. In a sticky folder open to
  // everyone each user has their own: another user's could be held for
  // ever by its owner, and is no use there, since users cannot replace
  // each other's files.
  std::string name = ".quillet.lock";
  if ((status.st_mode & 01002) == 01002) {
    // Appended a piece at a time: GCC 12 warns of an overlap that cannot
    // be in `"." + to_string(...)` (-Wrestrict).
    name += '.';
    name += std::to_string(geteuid());
  }
  // A file of that name that another run took and removed as it let go is
  // no lock any more: taken again by its name, a few times at the most.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd =
        openat(fd_of(held), name.c_str(),
               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd == -1) return LockState::kFailed;
    struct stat lock_status = {};
    if (fstat(fd, &lock_status) != 0 || !S_ISREG(lock_status.st_mode)) {
      static_cast<void>(close(fd));
      return LockState::kFailed;
    }
    // Readable and writable by those who may write the folder: its group
    // and others as the folder has them (a user's own lock in a sticky
    // folder open to everyone, its owner alone), where it is the user's to
    // change.
    if (lock_status.st_uid == geteuid()) {
      mode_t mode = 0600;
      if ((status.st_mode & 01002) != 01002) {
        if ((status.st_mode & S_IWGRP) != 0) mode |= 0060;
        if ((status.st_mode & S_IWOTH) != 0) mode |= 0006;
      }
      static_cast<void>(fchmod(fd, mode));
    }
    const LockState state = write_lock(fd);
    if (state != LockState::kTaken) {
      static_cast<void>(close(fd));
      return state;
    }
    struct stat named = {};
    if (fstatat(fd_of(held), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == lock_status.st_dev &&
        named.st_ino == lock_status.st_ino) {
      held.lock = fd;
      held.lock_name = name;
      return LockState::kTaken;
    }
    static_cast<void>(close(fd));
  }
  return LockState::kBusy;
}

std::size_t Files::name_limit(const Handle& folder) {
  const long limit = fpathconf(fd_of(folder), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

NewFile Files::create_new(const Handle& folder, const std::string& name,
                          bool owner_only) {
  // O_EXCL also refuses a symbolic link of that name, dangling or not.
  const int fd =
      openat(fd_of(folder), name.c_str(),
             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
  if (fd == -1) return {.file = nullptr, .taken = errno == EEXIST};
  std::FILE* file = stream_or_close(fd);
  if (file == nullptr) return {};
  return {.file = std::make_unique<FileSink>(
              file, true, (fs::path(folder.path) / name).string())};
}

void Files::copy_owner_and_attributes(const Handle& from, OutputFile& to) {
  struct stat status = {};
  if (fstat(fd_of(from), &status) != 0) return;
  const auto fd = static_cast<int>(to.native());
  // Owner and group where root may set both; else the group alone, which
  // the file's owner may give to a group of its own. The owner goes first:
  // a change of owner takes away a file capability, an attribute.
  if (fchown(fd, status.st_uid, status.st_gid) != 0) {
    static_cast<void>(fchown(fd, static_cast<uid_t>(-1), status.st_gid));
  }
  copy_attributes(fd_of(from), fd);
}

bool Files::make_folder(const Handle& folder, const std::string& name,
                        bool* taken) {
  if (mkdirat(fd_of(folder), name.c_str(), 0777) == 0) return true;
  if (taken != nullptr) *taken = errno == EEXIST;
  return false;
}

bool Files::remove_folder(const Handle& folder, const std::string& name) {
  return unlinkat(fd_of(folder), name.c_str(), AT_REMOVEDIR) == 0 ||
         errno == ENOENT;
}

bool Files::copy_permissions(const Handle& from, const Handle& to) {
  struct stat status = {};
  return fstat(fd_of(from), &status) == 0 &&
         fchmod(fd_of(to), status.st_mode & 0777) == 0;
}

bool Files::copy_permissions(const Handle& from, OutputFile& to) {
  // The read, write and execute bits alone: a set-user-ID bit copied onto a
  // file of bytes that another user chose would run them as its owner.
  struct stat status = {};
  return fstat(fd_of(from), &status) == 0 &&
         fchmod(static_cast<int>(to.native()), status.st_mode & 0777) == 0;
}

std::unique_ptr<InputFile> Files::open_input(const fs::path& path) {
  // O_NONBLOCK only for the open: a FIFO put in the file's place after its
  // kind was looked at opens at once instead of waiting for a writer, and
  // its kind, looked at through the descriptor, refuses it.
  const int fd =
      open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd == -1) return nullptr;
  struct stat status = {};
  const int flags = fcntl(fd, F_GETFL);
  std::FILE* file = nullptr;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && flags != -1 &&
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
    file = fdopen(fd, "rb");
  }
  if (file == nullptr) {
    static_cast<void>(close(fd));
    return nullptr;
  }
  return platform::input_over(file, path.string());
}

std::string platform::identity_of(std::FILE* file,
                                  const std::string& /*path*/) {
  struct stat status = {};
  if (fstat(fileno(file), &status) != 0) return {};
  return entry_of(status).identity;
}

bool Files::copy_into(const Handle& from, OutputFile& to) {
  if (!to.empty()) return false;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const auto chunk = std::make_unique_for_overwrite<char[]>(kChunk);
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd_of(from), chunk.get(), kChunk, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!to.write(chunk.get(), static_cast<std::size_t>(got))) return false;
    at += got;
  }
  return to.sync();
}

ExistingFile Files::open_existing(const Handle& folder,
                                  const std::string& name) {
  // O_NONBLOCK only for the open: a FIFO with no reader fails with ENXIO at
  // once instead of waiting. Writes then wait for the reader as usual.
  const int fd =
      openat(fd_of(folder), name.c_str(),
             O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd == -1) return {};
  struct stat status = {};
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &status) != 0 || flags == -1 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    static_cast<void>(close(fd));
    return {};
  }
  std::FILE* file = stream_or_close(fd);
  if (file == nullptr) return {};
  return {.file = std::make_unique<FileSink>(
              file, false, (fs::path(folder.path) / name).string()),
          .entry = entry_of(status)};
}

bool FileSink::empty() {
  return file_ != nullptr && std::fflush(file_) == 0 &&
         ftruncate(fileno(file_), 0) == 0 &&
         std::fseek(file_, 0, SEEK_SET) == 0;
}

std::intptr_t FileSink::native() const {
  return file_ == nullptr ? -1 : fileno(file_);
}

bool FileSink::sync() {
  if (file_ == nullptr || std::fflush(file_) != 0) return false;
  // EINVAL: a file that cannot be flushed, as on some special file systems,
  // has nothing to flush.
  return fsync(fileno(file_)) == 0 || errno == EINVAL;
}

void FileSink::start_writeback() {
  if (std::fflush(file_) != 0) return;
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  // All of the file's dirty pages, from its start to its end.
  static_cast<void>(
      sync_file_range(fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE));
#endif
}

Exchange Files::exchange(const Handle& folder, const std::string& a,
                         const std::string& b) {
  const int fd = fd_of(folder);
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (renameat2(fd, a.c_str(), fd, b.c_str(), RENAME_EXCHANGE) == 0) {
    return Exchange::kDone;
  }
  // `a` is the caller's own and there: a name missing is `b`.
  if (errno == ENOENT) return Exchange::kNoTarget;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    return Exchange::kFailed;
  }
#else
  static_cast<void>(a);
#endif
  struct stat status = {};
  if (fstatat(fd, b.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    return Exchange::kUnsupported;
  }
  return errno == ENOENT ? Exchange::kNoTarget : Exchange::kFailed;
}

bool Files::rename(const Handle& folder, const std::string& from,
                   const std::string& to) {
  return renameat(fd_of(folder), from.c_str(), fd_of(folder), to.c_str()) == 0;
}

bool Files::remove(const Handle& folder, const std::string& name) {
  return unlinkat(fd_of(folder), name.c_str(), 0) == 0 || errno == ENOENT;
}

#if defined(__linux__)
namespace {

// Whether the kernel's syncfs() reports a write-back that failed since the
// descriptor it is called on was opened: from Linux 5.8 on. Before, it
// answers 0 whatever failed, and each file is flushed by itself.
bool syncfs_reports_errors() {
  static const bool reports = [] {
    utsname names = {};
    if (uname(&names) != 0) return false;
    unsigned major = 0;
    unsigned minor = 0;
    if (std::sscanf(names.release, "%u.%u", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return reports;
}

}  // namespace

bool Files::syncs_file_system() { return syncfs_reports_errors(); }

bool Files::sync_file_system(const Handle& held) {
  return syncfs_reports_errors() && syncfs(fd_of(held)) == 0;
}
#else
bool Files::syncs_file_system() { return false; }
bool Files::sync_file_system(const Handle& /*held*/) { return false; }
#endif

bool Files::sync_folder(const Handle& folder) {
  // EINVAL: a file system that cannot flush a folder.
  return fsync(fd_of(folder)) == 0 || errno == EINVAL;
}

std::optional<platform::Stamp> platform::stamp(std::FILE* file) {
  struct stat status = {};
  if (fstat(fileno(file), &status) != 0) return std::nullopt;
  constexpr std::int64_t kNanoseconds = 1000000000;
  return Stamp{
      .size = static_cast<std::uintmax_t>(status.st_size),
      .modified =
          static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNanoseconds +
          status.st_mtim.tv_nsec,
      .changed =
          static_cast<std::int64_t>(status.st_ctim.tv_sec) * kNanoseconds +
          status.st_ctim.tv_nsec,
  };
}

bool platform::stamp_sees_mapped_writes(std::FILE* file) {
#if defined(__linux__)
  // A write through a shared mapping changes the file's times only where it
  // faults. ext4 and most others keep a mapped page read-only until it is
  // first written, and update the times then. tmpfs tracks no dirty pages
  // and maps a page writable at its first fault, a read's included: a page
  // read before it is written then changes with no fault and no time
  // changed. An overlay maps the file of its upper layer, which may be of
  // tmpfs, and does not say which.
  struct statfs status = {};
  if (fstatfs(fileno(file), &status) != 0) return false;
  return status.f_type != TMPFS_MAGIC && status.f_type != OVERLAYFS_SUPER_MAGIC;
#else
  static_cast<void>(file);
  return true;
#endif
}

void platform::catch_ending_signals(void (*remove_files)()) {
  remove_files_on_signal = remove_files;
  for (const int signal_number : kEndingSignals) {
    // As GNU tools do: a signal that the caller had ignored (nohup, or a
    // shell that runs the program in the background) stays ignored.
    struct sigaction before = {};
    if (sigaction(signal_number, nullptr, &before) != 0 ||
        before.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = remove_files_and_die;
    action.sa_mask = ending_signals();
    static_cast<void>(sigaction(signal_number, &action, nullptr));
  }
}

void platform::hold_ending_signals() {
  const sigset_t ending = ending_signals();
  static_cast<void>(pthread_sigmask(SIG_BLOCK, &ending, &mask_before_hold));
}

void platform::release_ending_signals() {
  // A signal held meanwhile is delivered here, before this returns.
  static_cast<void>(pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr));
}

void platform::remove_folder_in_handler(const char* path) {
#if defined(__linux__) && defined(SYS_getdents64)
  // getdents64 is a plain system call, unlike readdir; a record of it is the
  // kernel's linux_dirent64.
  struct Record {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short size;
    unsigned char type;
    char name[1];
  };
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd != -1) {
    alignas(8) char records[4096];
    long got = 0;
    while ((got = syscall(SYS_getdents64, fd, records, sizeof records)) > 0) {
      for (long at = 0; at < got;) {
        const auto* record = reinterpret_cast<const Record*>(records + at);
        const char* name = record->name;
        const bool self =
            name[0] == '.' &&
            (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        if (!self) static_cast<void>(unlinkat(fd, name, 0));
        at += record->size;
      }
    }
    static_cast<void>(close(fd));
  }
#endif
  static_cast<void>(rmdir(path));
}

void platform::remove_in_handler(const char* path) {
  // unlink, not remove: only async-signal-safe calls in a handler.
  static_cast<void>(unlink(path));
}

}  // namespace quillet
