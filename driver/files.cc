// The real file operations of a run: the standard library's where it has
// them, the platform's calls (platform.h) where it does not, the image
// (image.h) and the table of files a signal removes (signal_cleanup.h).

#include "driver/files.h"

#include <system_error>
#include <utility>

#include "driver/image.h"
#include "driver/platform.h"
#include "driver/signal_cleanup.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// Owns both the stream and the image loaded from it. The span that load() hands out points into
// image_, so it is good only while this object lives.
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
    std::optional<Image> loaded = load_image(file_, size);
    if (!loaded) return std::nullopt;
    // Moved into the member before bytes() is asked, so that the span refers to the image that
    // stays and not to the local one.
    image_.emplace(std::move(*loaded));
    return image_->bytes();
  }

  // Before load() has succeeded there are no bytes that could have changed, so the answer is true.
  bool intact() const override { return !image_ || image_->intact(); }

 private:
  std::FILE* file_;
  std::optional<Image> image_;
};

// Turns a failed open into a null sink, since FileSink itself must be given an open stream.
std::unique_ptr<OutputFile> sink_or_null(std::FILE* file) {
  if (file == nullptr) return nullptr;
  return std::make_unique<FileSink>(file);
}

}  // namespace

FileSink::~FileSink() {
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
}

bool FileSink::write(const char* data, std::size_t size) {
  return file_ != nullptr && std::fwrite(data, 1, size, file_) == size;
}

bool FileSink::close() {
  if (file_ == nullptr) return false;
  const bool ok = std::ferror(file_) == 0;
  return (std::fclose(std::exchange(file_, nullptr)) == 0) && ok;
}

FileKind Files::kind(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // The type is looked at before ec, because a missing file may set ec as well and still has to
  // answer kNone. Links are followed: one to a regular file is kRegular, one that leads nowhere is
  // kNone.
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

std::optional<fs::path> Files::link_target(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, where status would look at what it leads to. On an
  // error the type is not a symlink, so that answers nothing too.
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return std::nullopt;
  fs::path target = fs::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return target;
}

// Two existing files are compared by identity, so two hard links to one file are the same. Two
// missing ones are compared by the place they would take: "out.txt" and "./out.txt" match. If just
// one exists they differ, and an error answers false.
bool Files::same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const bool a_exists = fs::exists(a, ec);
  if (ec) return false;
  const bool b_exists = fs::exists(b, ec);
  if (ec || a_exists != b_exists) return false;
  if (a_exists) return fs::equivalent(a, b, ec) && !ec;
  // Made absolute first: with no part of a relative path there,
  // weakly_canonical would leave it as it is.
  const fs::path place_a = fs::weakly_canonical(fs::absolute(a, ec), ec);
  if (ec) return false;
  const fs::path place_b = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return !ec && place_a == place_b;
}

std::uintmax_t Files::link_count(const fs::path& path) {
  return platform::hard_link_count(path.string());
}

std::optional<std::uintmax_t> Files::file_size(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return size;
}

std::unique_ptr<InputFile> Files::open_input(const fs::path& path) {
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return nullptr;
  return std::make_unique<StdioInput>(file);
}

NewFile Files::create_new(const fs::path& path, bool owner_only) {
  const std::string name = path.string();
  catch_ending_signals();
  // The name enters the signal table only after this has succeeded, so a file that already stood
  // there is not put up for removal.
  const platform::Created created = platform::create_new(name, owner_only);
  if (created.file == nullptr) return {.file = nullptr, .taken = created.taken};
  NewFile made{.file = std::make_unique<FileSink>(created.file)};
  if (!remove_on_signal(name)) {
    // No signal could remove it: not made, as if it could not be.
    made.file.reset();
    std::error_code ec;
    fs::remove(path, ec);
  }
  return made;
}

std::unique_ptr<OutputFile> Files::open_existing(const fs::path& path) {
  // Not entered in the signal table: this file was there before the run and must outlive a signal.
  return sink_or_null(platform::open_existing(path.string()));
}

bool Files::empty(const fs::path& path) {
  std::error_code ec;
  // Cuts the contents in place, so the file keeps its permissions and its other hard links.
  fs::resize_file(path, 0, ec);
  return !ec;
}

bool Files::copy_permissions(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::perms bits = fs::status(from, ec).permissions();
  if (ec) return false;
  fs::permissions(to, bits, ec);
  return !ec;
}

bool Files::rename(const fs::path& from, const fs::path& to) {
  const std::string name = from.string();
  // On failure the name stays in the signal table, so the file left at `from` is still removed by
  // a signal.
  if (!platform::replace_file(name, to.string())) return false;
  forget_on_signal(name);
  return true;
}

bool Files::remove(const fs::path& path) {
  const std::string name = path.string();
  std::error_code ec;
  // A file already gone sets no error, so it counts as removed and its name is forgotten too.
  fs::remove(path, ec);
  // Forgotten only once it is gone: a signal before then removes it.
  if (ec) return false;
  forget_on_signal(name);
  return true;
}

Files& system_files() {
  static Files files;
  return files;
}

}  // namespace quillet
