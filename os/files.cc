// The real file operations of a run: the standard library's where it has
// them, the platform's calls (platform.h) where it does not, the image
// (image.h) and the table of files a signal removes (signal_cleanup.h).

#include "os/files.h"

#include <system_error>
#include <utility>

#include "os/image.h"
#include "os/platform.h"
#include "os/signal_cleanup.h"

namespace quillet {

namespace fs = std::filesystem;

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
    // Stamped before the bytes are read, so that a change while they are
    // read shows in the stamp after the conversion.
    sized_ = size;
    stamp_ = platform::stamp(file_);
    std::optional<Image> loaded = load_image(file_, size);
    if (!loaded) return std::nullopt;
    image_.emplace(std::move(*loaded));
    return image_->bytes();
  }

  bool intact() const override {
    if (image_ && !image_->intact()) return false;
    // Where the platform stamps no file, only the mapping can tell.
    if (!stamp_) return true;
    return stamp_->size == sized_ && image_ &&
           image_->bytes().size() == sized_ && platform::stamp(file_) == stamp_;
  }

 private:
  std::FILE* file_;
  std::uintmax_t sized_ = 0;              // the size asked for at the load
  std::optional<platform::Stamp> stamp_;  // the file's, at the load
  std::optional<Image> image_;
};

// The path by which a signal's handler removes the file `name` of `folder`.
std::string watched_path(const platform::Handle& folder,
                         const std::string& name) {
  return (fs::path(folder.path) / name).string();
}

std::unique_ptr<OutputFile> sink_or_null(std::FILE* file) {
  if (file == nullptr) return nullptr;
  return std::make_unique<FileSink>(file);
}

}  // namespace

FileSink::~FileSink() {
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
}

bool FileSink::write(const char* data, std::size_t size) {
  if (file_ == nullptr || std::fwrite(data, 1, size, file_) != size) {
    return false;
  }
  // On the benchmark's 100 MiB file, flushes that wrote everything at the
  // end made the run 1.5 times as long as one with no flush; with the bytes
  // handed over as they are written, 1.1 times.
  constexpr std::uintmax_t kHandOver = std::uintmax_t{8} << 20;
  unsent_ += size;
  if (flushed_ && unsent_ >= kHandOver) {
    unsent_ = 0;
    platform::start_writeback(file_);
  }
  return true;
}

bool FileSink::sync() { return file_ != nullptr && platform::sync_file(file_); }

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

std::optional<fs::path> Files::link_target(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return std::nullopt;
  fs::path target = fs::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return target;
}

bool Files::may_follow_link(const fs::path& path) {
  // The folder the link stands in, as the system finds it: "." for a name
  // without a folder part.
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  return platform::may_follow_link(path.string(), folder.string());
}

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

std::unique_ptr<platform::Handle> Files::hold(const fs::path& path,
                                              bool folder) {
  return platform::hold(path.string(), folder);
}

std::string Files::identity(const platform::Handle& held) {
  return platform::identity(held);
}

bool Files::lock(platform::Handle& held) { return platform::lock(held); }

std::size_t Files::name_limit(const platform::Handle& folder) {
  return platform::name_limit(folder);
}

NewFile Files::create_new(const platform::Handle& folder,
                          const std::string& name, bool owner_only) {
  catch_ending_signals();
  // Made and put in the table as one step: a signal between the two would
  // leave the file behind.
  const SignalsDeferred deferred;
  const platform::Created created =
      platform::create_new(folder, name, owner_only);
  if (created.file == nullptr) return {.file = nullptr, .taken = created.taken};
  NewFile made{.file = std::make_unique<FileSink>(created.file, true)};
  if (!remove_on_signal(watched_path(folder, name))) {
    // No signal could remove it: not made, as if it could not be.
    made.file.reset();
    static_cast<void>(platform::remove(folder, name));
  }
  return made;
}

std::unique_ptr<OutputFile> Files::open_existing(const fs::path& path) {
  return sink_or_null(platform::open_existing(path.string()));
}

bool Files::empty(const fs::path& path) {
  std::error_code ec;
  fs::resize_file(path, 0, ec);
  return !ec;
}

void Files::copy_owner_and_attributes(const fs::path& from,
                                      const platform::Handle& folder,
                                      const std::string& name) {
  platform::copy_owner_and_attributes(from.string(), folder, name);
}

bool Files::copy_permissions(const fs::path& from,
                             const platform::Handle& folder,
                             const std::string& name) {
  return platform::copy_permissions(from.string(), folder, name);
}

platform::Exchange Files::exchange(const platform::Handle& folder,
                                   const std::string& a, const std::string& b) {
  return platform::exchange(folder, a, b);
}

bool Files::rename(const platform::Handle& folder, const std::string& from,
                   const std::string& to) {
  if (!platform::rename(folder, from, to)) return false;
  forget_on_signal(watched_path(folder, from));
  return true;
}

void Files::keep(const platform::Handle& folder, const std::string& name) {
  forget_on_signal(watched_path(folder, name));
}

bool Files::remove(const platform::Handle& folder, const std::string& name) {
  // Forgotten only once it is gone: a signal before then removes it.
  if (!platform::remove(folder, name)) return false;
  forget_on_signal(watched_path(folder, name));
  return true;
}

bool Files::sync_folder(const platform::Handle& folder) {
  return platform::sync_folder(folder);
}

Files& system_files() {
  static Files files;
  return files;
}

}  // namespace quillet
