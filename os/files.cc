// The members of Files that the standard library gives every platform alike,
// the input file with its image and stamp, and the C stream sink.

#include "os/files.h"

#include <system_error>
#include <utility>

#include "os/image.h"
#include "os/platform.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

class StdioInput final : public InputFile {
 public:
  StdioInput(std::FILE* file, std::string path)
      : file_(file), path_(std::move(path)) {}
  StdioInput(const StdioInput&) = delete;
  StdioInput& operator=(const StdioInput&) = delete;
  ~StdioInput() override {
    image_.reset();  // a mapping goes before the file it maps
    static_cast<void>(std::fclose(file_));
  }

  std::optional<std::span<const std::uint8_t>> load(std::size_t size) override {
    // Stamped before the bytes are read, so that a change while they are
    // read shows in the stamp after the conversion.
    sized_ = size;
    stamp_ = platform::stamp(file_);
    // Where another program's writes through a mapping of the file would
    // leave the stamp as it is, the bytes are read, not mapped, so that what
    // was read can be compared with what the file holds after the
    // conversion.
    compared_ = !platform::stamp_sees_mapped_writes(file_);
    std::optional<Image> loaded = load_image(file_, size, !compared_);
    if (!loaded) return std::nullopt;
    image_.emplace(std::move(*loaded));
    return image_->bytes();
  }

  bool intact() const override {
    if (image_ && !image_->intact()) return false;
    // Where the platform stamps no file, only the mapping can tell.
    if (!stamp_) return true;
    return stamp_->size == sized_ && image_ &&
           image_->bytes().size() == sized_ &&
           platform::stamp(file_) == stamp_ &&
           (!compared_ || holds_bytes(file_, image_->bytes()));
  }

  std::string identity() const override {
    return platform::identity_of(file_, path_);
  }

 private:
  std::FILE* file_;
  std::string path_;
  std::uintmax_t sized_ = 0;              // the size asked for at the load
  std::optional<platform::Stamp> stamp_;  // the file's, at the load
  bool compared_ = false;  // the bytes are compared again by intact()
  std::optional<Image> image_;
};

}  // namespace

std::unique_ptr<InputFile> platform::input_over(std::FILE* file,
                                                std::string path) {
  return std::make_unique<StdioInput>(file, std::move(path));
}

std::optional<std::string> platform::read_whole(std::FILE* file,
                                                std::size_t most) {
  std::string bytes;
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0 &&
         bytes.size() + got <= most) {
    bytes.append(block, got);
  }
  if (std::feof(file) == 0 || std::ferror(file) != 0) return std::nullopt;
  return bytes;
}

bool platform::copy_stream(std::FILE* file, OutputFile& to) {
  if (!to.empty()) return false;
  char block[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    if (!to.write(block, got)) return false;
  }
  return std::ferror(file) == 0 && to.sync();
}

FileSink::~FileSink() {
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
}

bool FileSink::write(const char* data, std::size_t size) {
  if (file_ == nullptr || std::fwrite(data, 1, size, file_) != size) {
    return false;
  }
  // Handed to the disk as it is written, so that the flush at the end of a
  // large output waits for little (bench/README.md).
  constexpr std::uintmax_t kHandOver = std::uintmax_t{8} << 20;
  unsent_ += size;
  if (flushed_ && unsent_ >= kHandOver) {
    unsent_ = 0;
    start_writeback();
  }
  return true;
}

void FileSink::begin_sync() {
  if (file_ != nullptr) start_writeback();
}

bool FileSink::close() {
  if (file_ == nullptr) return false;
  const bool ok = std::ferror(file_) == 0;
  return (std::fclose(std::exchange(file_, nullptr)) == 0) && ok;
}

FileKind Files::kind(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  switch (status.type()) {
    case fs::file_type::not_found:
      return FileKind::kNone;
    case fs::file_type::regular:
      return FileKind::kRegular;
    case fs::file_type::directory:
      return FileKind::kDirectory;
    case fs::file_type::none:
    case fs::file_type::unknown:
      return FileKind::kUnknown;
    default:
      return ec ? FileKind::kUnknown : FileKind::kOther;
  }
}

std::optional<std::uintmax_t> Files::file_size(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

Files& system_files() {
  static Files files;
  return files;
}

}  // namespace quillet
