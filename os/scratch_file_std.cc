// The scratch file by the standard library alone: std::tmpfile(), which the
// library removes when it is closed or the program ends normally (whether a
// name stays after a kill is the library's business). One C stream holds one
// position, so every call seeks and reads or writes under a lock.

#include <climits>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>

#include "os/scratch_file.h"

namespace quillet {

namespace {

class StdScratchFile final : public ScratchFile {
 public:
  StdScratchFile() = default;
  StdScratchFile(const StdScratchFile&) = delete;
  StdScratchFile& operator=(const StdScratchFile&) = delete;
  ~StdScratchFile() override {
    if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  }

  std::optional<std::uint64_t> append(std::string_view bytes) override {
    const std::scoped_lock lock(mutex_);
    if (failed_) return std::nullopt;
    if (file_ == nullptr) file_ = std::tmpfile();
    // fseek takes a long: a file past its range is refused, not wrapped.
    if (file_ == nullptr || bytes.size() > LONG_MAX - end_ ||
        std::fseek(file_, static_cast<long>(end_), SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0) {
      failed_ = true;
      return std::nullopt;
    }
    const std::uint64_t start = end_;
    end_ += bytes.size();
    return start;
  }

  bool read(std::uint64_t offset, std::size_t size, char* into) override {
    const std::scoped_lock lock(mutex_);
    if (size == 0) return true;
    return file_ != nullptr && offset <= end_ && size <= end_ - offset &&
           std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(into, 1, size, file_) == size;
  }

 private:
  std::mutex mutex_;  // guards everything below
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::uint64_t end_ = 0;  // where the next append starts, below LONG_MAX
};

}  // namespace

std::unique_ptr<ScratchFile> make_scratch_file() {
  return std::make_unique<StdScratchFile>();
}

}  // namespace quillet
