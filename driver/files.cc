// The real file operations of a run.

#include "driver/files.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "driver/file_sink.h"
#include "driver/platform.h"

namespace quillet {

namespace {

class StdioInput final : public InputFile {
 public:
  explicit StdioInput(std::FILE* file) : file_(file) {}
  StdioInput(const StdioInput&) = delete;
  StdioInput& operator=(const StdioInput&) = delete;
  ~StdioInput() override {
    image_.reset();  // a mapping goes before the file it maps
    static_cast<void>(std::fclose(file_));
  }

  std::optional<std::span<const std::uint8_t>> load(std::size_t size) override {
    std::optional<platform::Image> loaded = platform::load_image(file_, size);
    if (!loaded) return std::nullopt;
    image_.emplace(std::move(*loaded));
    return image_->bytes();
  }

  bool intact() const override { return !image_ || image_->intact(); }

 private:
  std::FILE* file_;
  std::optional<platform::Image> image_;
};

std::unique_ptr<OutputFile> sink_or_null(std::FILE* file) {
  if (file == nullptr) return nullptr;
  return std::make_unique<FileSink>(file);
}

}  // namespace

std::optional<std::uintmax_t> Files::file_size(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

std::unique_ptr<InputFile> Files::open_input(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  return std::make_unique<StdioInput>(file);
}

std::unique_ptr<OutputFile> Files::create_new(const std::filesystem::path& path,
                                              bool owner_only) {
  return sink_or_null(platform::create_new(path.string(), owner_only));
}

std::unique_ptr<OutputFile> Files::open_existing(
    const std::filesystem::path& path) {
  return sink_or_null(platform::open_existing(path.string()));
}

bool Files::rename(const std::filesystem::path& from,
                   const std::filesystem::path& to) {
  return platform::replace_file(from.string(), to.string());
}

Files& system_files() {
  static Files files;
  return files;
}

}  // namespace quillet
