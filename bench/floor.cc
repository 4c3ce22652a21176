// The floor of the benchmark: the least work of a durable set of outputs,
// the same system calls as quillet's run makes for its listings, with no
// conversion. It reads the help file, writes each output's bytes to a
// temporary beside it (as many bytes as that listing has, taken from the
// input over and over) in 1 MiB writes, handing them to the disk every
// 8 MiB; starts every temporary's write-back, then flushes each; writes
// and flushes a record of the set beside the first output, flushes the
// folder, gives each temporary its output's name by an exchange (a rename
// where the name is free), flushes the folder again, and removes the
// record and the files replaced.
//
// Usage: floor INPUT NAME SIZE [NAME SIZE]...
//
// With --split, the floor of quillet-html --split DIR instead: the least
// work of a folder replaced whole, in the calls of the split run's commit.
// It reads the help file as above, makes a folder of a temporary name
// beside DIR (with the earlier folder's bits, where one stands), and in it
// the mark, written and flushed, then one file for each line "SIZE NAME" of
// MANIFEST (a finished edition's, `find DIR -maxdepth 1 -type f -printf
// '%s %f\n'`; its mark's line is left out), each created, filled by one
// write and closed; then one syncfs() through the new folder and a flush of
// it, a record written and flushed beside DIR with its folder, the new
// folder exchanged with DIR (a rename where there is none), the folder
// flushed again, the record removed, and the earlier folder removed as the
// split run removes it: its names read and removed a batch of 1,024 at a
// time, a full batch on up to eight threads, the mark last, then the folder.
// FLOOR_THREADS (default 1) files are made on that many threads at once.
//
// Usage: floor --split INPUT DIR MANIFEST
// Linux only, as the benchmark is.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kHandOver = std::size_t{8} << 20;
// About as long as quillet's record of three listings.
constexpr std::size_t kRecordBytes = 520;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// The help file mapped and every byte of it looked at once, as any reader
// of the file must; the sum keeps the look from being optimised away.
struct Input {
  const char* bytes = "";
  std::size_t size = 0;
  unsigned sum = 0;
};

Input read_input(const char* path) {
  Input input;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat status = {};
  if (fd < 0 || fstat(fd, &status) != 0) fail(path);
  input.size = static_cast<std::size_t>(status.st_size);
  if (input.size > 0) {
    void* map =
        mmap(nullptr, input.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) fail(path);
    input.bytes = static_cast<const char*>(map);
  }
  for (std::size_t k = 0; k < input.size; ++k) {
    input.sum += static_cast<unsigned char>(input.bytes[k]);
  }
  return input;
}

// `size` bytes from the input over and over (spaces for an empty one).
std::string filler(const Input& input, std::size_t size) {
  std::string block(size, ' ');
  for (std::size_t at = 0; input.size > 0 && at < size; at += input.size) {
    std::memcpy(block.data() + at, input.bytes,
                std::min(input.size, size - at));
  }
  if (size > 0) block[0] = static_cast<char>(input.sum);
  return block;
}

unsigned affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
}

// Runs work(i) for every i below `count` on `threads` threads, this one
// among them.
template <typename Work>
void on_threads(std::size_t count, unsigned threads, Work work) {
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(run);
  run();
  for (std::thread& helper : helpers) helper.join();
}

constexpr const char* kMark = ".quillet-edition";
constexpr std::size_t kMarkBytes = 106;
// About as long as quillet-html's record of one folder.
constexpr std::size_t kSplitRecordBytes = 179;

// The earlier folder `name` of `parent` removed as the split run removes
// it.
void remove_folder(int parent, const std::string& name) {
  const int held =
      openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (held < 0) fail(name);
  const int listed = openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* names = listed < 0 ? nullptr : fdopendir(listed);
  if (names == nullptr) fail(name);
  constexpr std::size_t kBatch = 1024;
  const unsigned threads = std::min(affinity_cpus(), 8u);
  std::vector<std::string> batch;
  const auto remove_batch = [&] {
    on_threads(batch.size(), batch.size() == kBatch ? threads : 1,
               [&](std::size_t i) {
                 if (unlinkat(held, batch[i].c_str(), 0) != 0) fail(batch[i]);
               });
    batch.clear();
  };
  while (const dirent* entry = readdir(names)) {
    const std::string file = entry->d_name;
    if (file == "." || file == ".." || file == kMark) continue;
    batch.push_back(file);
    if (batch.size() == kBatch) remove_batch();
  }
  remove_batch();
  closedir(names);
  if (unlinkat(held, kMark, 0) != 0) fail(kMark);
  close(held);
  if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) fail(name);
}

int split_main(const char* input_path, const std::string& target,
               const char* manifest_path) {
  const Input input = read_input(input_path);
  struct File {
    std::size_t size;
    std::string name;
  };
  std::vector<File> files;
  std::size_t most = 0;
  {
    std::ifstream manifest(manifest_path);
    File file;
    while (manifest >> file.size &&
           std::getline(manifest >> std::ws, file.name)) {
      if (file.name == kMark) continue;
      most = std::max(most, file.size);
      files.push_back(file);
    }
    if (!manifest.eof()) fail(manifest_path);
  }
  const std::string block = filler(input, most);
  const char* threads_text = std::getenv("FLOOR_THREADS");
  const unsigned threads =
      threads_text == nullptr
          ? 1
          : std::max(1u, static_cast<unsigned>(std::atoi(threads_text)));

  const int parent = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) fail(".");
  struct stat earlier = {};
  const bool replacing =
      fstatat(parent, target.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0;
  const std::string temporary =
      "." + target + ".floor" + std::to_string(getpid());
  if (mkdirat(parent, temporary.c_str(), 0777) != 0) fail(temporary);
  const int folder =
      openat(parent, temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) fail(temporary);
  if (replacing && fchmod(folder, earlier.st_mode & 0777) != 0) fail(temporary);
  {
    const int mark =
        openat(folder, kMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const std::string text(kMarkBytes, 'm');
    if (mark < 0 || !write_all(mark, text.data(), text.size()) ||
        fsync(mark) != 0 || close(mark) != 0) {
      fail(kMark);
    }
  }
  on_threads(files.size(), threads, [&](std::size_t i) {
    const File& file = files[i];
    const int fd = openat(folder, file.name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || !write_all(fd, block.data(), file.size) || close(fd) != 0) {
      fail(file.name);
    }
  });
  if (syncfs(folder) != 0 || fsync(folder) != 0) fail(temporary);

  const std::string record = "." + target + ".floor-commit";
  const int record_fd = openat(parent, record.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const std::string lines(kSplitRecordBytes, 'r');
  if (record_fd < 0 || !write_all(record_fd, lines.data(), lines.size()) ||
      fsync(record_fd) != 0 || close(record_fd) != 0 || fsync(parent) != 0) {
    fail(record);
  }
  if (replacing) {
    if (renameat2(parent, temporary.c_str(), parent, target.c_str(),
                  RENAME_EXCHANGE) != 0) {
      fail(target);
    }
  } else if (renameat(parent, temporary.c_str(), parent, target.c_str()) != 0) {
    fail(target);
  }
  if (fsync(parent) != 0) fail(".");
  static_cast<void>(unlinkat(parent, record.c_str(), 0));
  close(folder);
  if (replacing) remove_folder(parent, temporary);
  return 0;
}

struct Output {
  std::string name;
  std::size_t size = 0;
  std::string temporary;
  int fd = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--split") == 0) {
    return split_main(argv[2], argv[3], argv[4]);
  }
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr,
                 "usage: floor INPUT NAME SIZE [NAME SIZE]...\n"
                 "       floor --split INPUT DIR MANIFEST\n");
    return 2;
  }
  const Input input = read_input(argv[1]);

  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) fail(".");
  std::vector<Output> outputs;
  for (int k = 2; k + 1 < argc; k += 2) {
    Output output;
    output.name = argv[k];
    output.size = std::strtoull(argv[k + 1], nullptr, 10);
    output.temporary = "." + output.name + ".floor" + std::to_string(getpid());
    output.fd = openat(folder, output.temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (output.fd < 0) fail(output.temporary);
    struct stat earlier = {};
    const mode_t mode =
        fstatat(folder, output.name.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0
            ? earlier.st_mode & 0777
            : 0644;
    if (fchmod(output.fd, mode) != 0) fail(output.temporary);
    outputs.push_back(std::move(output));
  }

  // The bytes, from the input over and over (or spaces for an empty one),
  // as many as the largest output's first write takes.
  std::size_t most = 0;
  for (const Output& output : outputs) {
    most = std::max(most, std::min(output.size, kBlock));
  }
  const std::string block = filler(input, most);
  for (Output& output : outputs) {
    std::size_t unsent = 0;
    for (std::size_t left = output.size; left > 0;) {
      const std::size_t piece = left < kBlock ? left : kBlock;
      if (!write_all(output.fd, block.data(), piece)) fail(output.temporary);
      left -= piece;
      unsent += piece;
      if (unsent >= kHandOver) {
        unsent = 0;
        static_cast<void>(
            sync_file_range(output.fd, 0, 0, SYNC_FILE_RANGE_WRITE));
      }
    }
  }
  for (const Output& output : outputs) {
    static_cast<void>(sync_file_range(output.fd, 0, 0, SYNC_FILE_RANGE_WRITE));
  }
  for (const Output& output : outputs) {
    if (fsync(output.fd) != 0 || close(output.fd) != 0) {
      fail(output.temporary);
    }
  }

  const std::string record = "." + outputs.front().name + ".floor-commit";
  const int record_fd = openat(folder, record.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const std::string lines(kRecordBytes, 'r');
  if (record_fd < 0 || !write_all(record_fd, lines.data(), lines.size()) ||
      fsync(record_fd) != 0 || close(record_fd) != 0 || fsync(folder) != 0) {
    fail(record);
  }
  std::vector<bool> replaced;
  for (const Output& output : outputs) {
    const char* from = output.temporary.c_str();
    const char* to = output.name.c_str();
    if (renameat2(folder, from, folder, to, RENAME_EXCHANGE) == 0) {
      replaced.push_back(true);
    } else if (errno == ENOENT && renameat(folder, from, folder, to) == 0) {
      replaced.push_back(false);
    } else {
      fail(output.name);
    }
  }
  if (fsync(folder) != 0) fail(".");
  static_cast<void>(unlinkat(folder, record.c_str(), 0));
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    if (replaced[k]) {
      static_cast<void>(unlinkat(folder, outputs[k].temporary.c_str(), 0));
    }
  }
  return 0;
}
