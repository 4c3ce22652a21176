// A double of the file layer for the tests of both programs: the real files,
// with the steps that a test chooses made to fail, counted, or interrupted
// by a signal. It overrides the calls it breaks and calls Files' own for
// the rest.

#ifndef QUILLET_TESTS_FAULTY_FILES_H_
#define QUILLET_TESTS_FAULTY_FILES_H_

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "os/files.h"

namespace quillet::testing {

// Files whose chosen steps fail, for the failures that real files cannot be
// made to show, for the tests of both programs. An output is chosen by its
// name ("h.txt"); its temporary, ".h.txt.<random>", counts as the output.
class FaultyFiles : public Files {
 public:
  bool open_fails = false;  // the input cannot be opened
  bool size_fails = false;
  bool read_fails = false;
  bool image_runs_out = false;      // the image block cannot be had
  std::string write_fails;          // this listing takes only...
  std::size_t bytes_taken = 0;      // ...this many bytes, then refuses
  bool runs_out_of_memory = false;  // ...or throws std::bad_alloc instead
  std::string close_fails;
  std::string sync_fails;      // this listing cannot be flushed to the disk
  std::string exchange_fails;  // nor swapped with its temporary
  std::string rename_fails;    // nor given its name by a rename, once
  std::string aside_fails;     // nor renamed aside, when it is replaced
  // The file system can neither swap two files nor be flushed whole: each
  // page of a folder output is then flushed by itself.
  bool no_exchange = false;
  bool file_system_sync_fails = false;
  bool folder_sync_fails = false;
  bool lock_fails = false;
  int locks_busy = 0;  // the first locks asked for are another run's
  // The names of the temporaries made, in order.
  std::vector<std::string> temporaries;
  std::uintmax_t shortens_input_to = 0;  // once loaded, if not 0
  std::string name_taken;   // this listing's temporary finds its name taken...
  int taken_times = 0;      // ...on this many creates, the first ones
  int creates_taken = 0;    // how many creates answered so
  std::string empty_fails;  // this listing cannot be emptied
  std::string copy_permissions_fails;  // nor its bits given to its temporary
  // The rule of sticky folders forbids following this symbolic link.
  std::string link_refused;
  // Runs once, at the first write to any listing.
  std::function<void()> at_first_write;
  // Where another user would act, each run once: as the run asks for its
  // first lock, once it has found what each output is; and as it is about
  // to give a temporary its replaced file's bits, with the temporary's path.
  std::function<void()> at_first_lock;
  std::function<void(const std::filesystem::path&)> at_copy_permissions;
  // The step of the commit at whose first call SIGTERM is raised, once:
  // "exchange", "rename", "sync_folder" or "remove".
  std::string signal_at;
  // The commit's calls of Files (create_new of its record and of a name
  // aside, exchange, rename, remove, sync_folder), counted from 1 at the
  // making of its record, or at its first exchange, or, for a folder
  // output, at the first flush of its pages (of each page by itself, or of
  // the whole file system), which the flushes are among: the call numbered
  // `fail_at_call` fails, and every one after it from `fail_from_call` on;
  // SIGTERM is raised at the start of the one numbered `signal_at_call`; the
  // process ends at once, as if killed, at the one numbered `die_at_call`;
  // 0 for none.
  int fail_at_call = 0;
  int fail_from_call = 0;
  int signal_at_call = 0;
  int die_at_call = 0;
  int commit_calls = 0;         // how many there were
  int calls_before_record = 0;  // how many came before the record's making
  // The permission bits of each temporary as made, by its listing's name.
  std::map<std::string, std::filesystem::perms> made_with;

  bool empties_input_once_sized = false;

  std::optional<std::uintmax_t> file_size(
      const std::filesystem::path& path) override {
    if (size_fails) return std::nullopt;
    const std::optional<std::uintmax_t> size = Files::file_size(path);
    if (empties_input_once_sized) std::filesystem::resize_file(path, 0);
    return size;
  }
  std::unique_ptr<InputFile> open_input(
      const std::filesystem::path& path) override {
    if (open_fails) return nullptr;
    std::unique_ptr<InputFile> real = Files::open_input(path);
    if (real != nullptr && read_fails) return std::make_unique<FailingInput>();
    if (real != nullptr && image_runs_out) {
      return std::make_unique<ExhaustedInput>();
    }
    if (real != nullptr && shortens_input_to != 0) {
      return std::make_unique<ShortenedInput>(std::move(real), path,
                                              shortens_input_to);
    }
    return real;
  }
  LockState try_lock(Handle& held) override {
    if (at_first_lock) std::exchange(at_first_lock, nullptr)();
    if (lock_fails) return LockState::kFailed;
    if (locks_busy > 0) {
      --locks_busy;
      return LockState::kBusy;
    }
    return Files::try_lock(held);
  }
  NewFile create_new(const Handle& folder, const std::string& name,
                     bool owner_only) override {
    const std::filesystem::path path =
        std::filesystem::path(folder.path) / name;
    // As another run would: the name is free at any look before the create,
    // taken at the create.
    if (is_listing(path, name_taken) && creates_taken < taken_times) {
      ++creates_taken;
      return {.file = nullptr, .taken = true};
    }
    if (name.ends_with(".commit")) {
      counting_ = true;
      calls_before_record = commit_calls;
    }
    if (commit_call()) return {};
    NewFile made = Files::create_new(folder, name, owner_only);
    // The commit's record is no temporary of an output, nor is a page
    // made inside a folder output's temporary folder.
    const std::size_t suffix = name.rfind('.');
    if (made.file != nullptr && !name.ends_with(".commit") &&
        name.starts_with('.') && suffix != 0) {
      temporaries.push_back(name);
      made_with[name.substr(1, suffix - 1)] =
          std::filesystem::status(path).permissions();
    }
    made.file = wrap(path, std::move(made.file));
    return made;
  }
  ExistingFile open_existing(const Handle& folder,
                             const std::string& name) override {
    ExistingFile existing = Files::open_existing(folder, name);
    existing.file = wrap(std::filesystem::path(folder.path) / name,
                         std::move(existing.file));
    return existing;
  }
  Exchange exchange(const Handle& folder, const std::string& a,
                    const std::string& b) override {
    signal_if("exchange");
    counting_ = true;
    if (commit_call()) return Exchange::kFailed;
    if (b == exchange_fails) return Exchange::kFailed;
    if (!no_exchange) return Files::exchange(folder, a, b);
    return std::filesystem::exists(std::filesystem::symlink_status(
               std::filesystem::path(folder.path) / b))
               ? Exchange::kUnsupported
               : Exchange::kNoTarget;
  }
  bool rename(const Handle& folder, const std::string& from,
              const std::string& to) override {
    signal_if("rename");
    if (commit_call()) return false;
    if (to == rename_fails) {
      rename_fails.clear();
      return false;
    }
    return from != aside_fails && Files::rename(folder, from, to);
  }
  bool remove(const Handle& folder, const std::string& name) override {
    signal_if("remove");
    if (commit_call()) return false;
    return Files::remove(folder, name);
  }
  bool remove_folder(const Handle& folder, const std::string& name) override {
    signal_if("remove_folder");
    if (commit_call()) return false;
    return Files::remove_folder(folder, name);
  }
  bool syncs_file_system() override {
    return !no_exchange && Files::syncs_file_system();
  }
  bool sync_file_system(const Handle& held) override {
    signal_if("sync_file_system");
    counting_ = true;
    if (commit_call()) return false;
    return !file_system_sync_fails && Files::sync_file_system(held);
  }
  bool sync_folder(const Handle& folder) override {
    signal_if("sync_folder");
    // A page of a folder output, flushed by itself: a call of the commit.
    const bool page = is_page(folder.path);
    if (page) counting_ = true;
    if (commit_call()) return false;
    if (page)
      return !is_listing(folder.path, sync_fails) && Files::sync_folder(folder);
    return !folder_sync_fails && Files::sync_folder(folder);
  }
  // With link_refused set, every folder is one that is sticky and open to
  // everyone, and that link alone is another user's: the rule forbids
  // following it, and only it.
  std::optional<Entry> look(const Handle& folder,
                            const std::string& name) override {
    std::optional<Entry> entry = Files::look(folder, name);
    if (entry && entry->kind == FileKind::kLink && !link_refused.empty() &&
        std::filesystem::path(folder.path) / name ==
            std::filesystem::path(".") / link_refused) {
      entry->mine = false;
      entry->owner = kOtherUser;
    }
    return entry;
  }
  std::optional<Entry> look(const Handle& held) override {
    std::optional<Entry> entry = Files::look(held);
    if (entry && entry->kind == FileKind::kDirectory && !link_refused.empty()) {
      entry->mode |= 01002;
    }
    return entry;
  }
  bool copy_permissions(const Handle& from, OutputFile& to) override {
    if (at_copy_permissions) {
      std::exchange(at_copy_permissions, nullptr)(to.path());
    }
    return !is_listing(from.path, copy_permissions_fails) &&
           Files::copy_permissions(from, to);
  }

 private:
  class FailingInput final : public InputFile {
   public:
    std::optional<std::span<const std::uint8_t>> load(std::size_t) override {
      return std::nullopt;
    }
    bool intact() const override { return true; }
    std::string identity() const override { return {}; }
  };

  class ExhaustedInput final : public InputFile {
   public:
    std::optional<std::span<const std::uint8_t>> load(std::size_t) override {
      throw std::bad_alloc();
    }
    bool intact() const override { return true; }
    std::string identity() const override { return {}; }
  };

  // Another program shortens the file right after it is loaded.
  class ShortenedInput final : public InputFile {
   public:
    ShortenedInput(std::unique_ptr<InputFile> real, std::filesystem::path path,
                   std::uintmax_t size)
        : real_(std::move(real)), path_(std::move(path)), size_(size) {}
    std::optional<std::span<const std::uint8_t>> load(
        std::size_t size) override {
      auto loaded = real_->load(size);
      std::filesystem::resize_file(path_, size_);
      return loaded;
    }
    bool intact() const override { return real_->intact(); }
    std::string identity() const override { return real_->identity(); }

   private:
    std::unique_ptr<InputFile> real_;
    std::filesystem::path path_;
    std::uintmax_t size_;
  };

  class FaultyOutput final : public OutputFile {
   public:
    FaultyOutput(std::unique_ptr<OutputFile> real,
                 std::optional<std::size_t> budget, bool throws,
                 bool close_fails, bool sync_fails, bool empty_fails,
                 std::function<void()>& at_first_write)
        : real_(std::move(real)),
          budget_(budget),
          throws_(throws),
          close_fails_(close_fails),
          sync_fails_(sync_fails),
          empty_fails_(empty_fails),
          at_first_write_(at_first_write) {}

    using ByteSink::write;
    bool write(const char* data, std::size_t size) override {
      if (at_first_write_) std::exchange(at_first_write_, nullptr)();
      if (budget_ && size > *budget_) {
        if (throws_) throw std::bad_alloc();
        // The bytes before the refused one reach the file, as on a disk
        // that fills up.
        static_cast<void>(real_->write(data, *budget_));
        *budget_ = 0;
        refused_ = true;
        return false;
      }
      if (budget_) *budget_ -= size;
      return real_->write(data, size);
    }
    bool sync() override { return real_->sync() && !sync_fails_; }
    void begin_sync() override { real_->begin_sync(); }
    bool empty() override { return !empty_fails_ && real_->empty(); }
    std::intptr_t native() const override { return real_->native(); }
    std::string path() const override { return real_->path(); }
    bool close() override {
      return real_->close() && !refused_ && !close_fails_;
    }

   private:
    std::unique_ptr<OutputFile> real_;
    std::optional<std::size_t> budget_;
    bool throws_;
    bool close_fails_;
    bool sync_fails_;
    bool empty_fails_;
    std::function<void()>& at_first_write_;  // the FaultyFiles' own
    bool refused_ = false;
  };

  bool counting_ = false;  // from the commit's first exchange on
  static constexpr std::uint64_t kOtherUser = 4242;

  static bool is_listing(const std::filesystem::path& path,
                         const std::string& listing) {
    const std::string name = path.filename().string();
    return !listing.empty() &&
           (name == listing || name.rfind("." + listing + ".", 0) == 0);
  }

  // Counts a call of the commit; raises SIGTERM at the one chosen for it,
  // and answers whether this one is to fail.
  bool commit_call() {
    if (!counting_) return false;
    ++commit_calls;
    if (commit_calls == die_at_call) std::_Exit(9);
    if (commit_calls == signal_at_call) static_cast<void>(std::raise(SIGTERM));
    return commit_calls == fail_at_call ||
           (fail_from_call != 0 && commit_calls >= fail_from_call);
  }

  void signal_if(const char* step) {
    if (signal_at != step) return;
    signal_at.clear();
    static_cast<void>(std::raise(SIGTERM));
  }

  std::unique_ptr<OutputFile> wrap(const std::filesystem::path& path,
                                   std::unique_ptr<OutputFile> real) {
    if (real == nullptr) return real;
    std::optional<std::size_t> budget;
    if (is_listing(path, write_fails)) budget = bytes_taken;
    return std::make_unique<FaultyOutput>(
        std::move(real), budget, runs_out_of_memory,
        is_listing(path, close_fails), is_listing(path, sync_fails),
        is_listing(path, empty_fails), at_first_write);
  }

  // A page of a folder output: a file of no hidden name in a folder of one,
  // the temporary folder being written.
  static bool is_page(const std::filesystem::path& path) {
    const std::string folder = path.parent_path().filename().string();
    return !path.filename().string().starts_with('.') &&
           folder.starts_with('.') && folder != "." && folder != "..";
  }
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_FAULTY_FILES_H_
