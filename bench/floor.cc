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
// Linux only, as the benchmark is.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

struct Output {
  std::string name;
  std::size_t size = 0;
  std::string temporary;
  int fd = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: floor INPUT NAME SIZE [NAME SIZE]...\n");
    return 2;
  }
  const int input = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat status = {};
  if (input < 0 || fstat(input, &status) != 0) fail(argv[1]);
  const auto input_size = static_cast<std::size_t>(status.st_size);
  const char* bytes = "";
  if (input_size > 0) {
    void* map = mmap(nullptr, input_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                     input, 0);
    if (map == MAP_FAILED) fail(argv[1]);
    bytes = static_cast<const char*>(map);
  }
  // Every byte looked at once, as any reader of the file must.
  unsigned sum = 0;
  for (std::size_t k = 0; k < input_size; ++k) {
    sum += static_cast<unsigned char>(bytes[k]);
  }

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
  std::string block(most, ' ');
  for (std::size_t at = 0; input_size > 0 && at < most; at += input_size) {
    std::memcpy(block.data() + at, bytes, std::min(input_size, most - at));
  }
  if (most > 0) block[0] = static_cast<char>(sum);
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
