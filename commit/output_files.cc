// Outputs written to temporaries and renamed into place, or written through
// to what their names lead to.

#include "commit/output_files.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <new>
#include <random>
#include <system_error>
#include <thread>

#include "commit/commit_journal.h"
#include "commit/output_path.h"
#include "os/process.h"
#include "os/signal_cleanup.h"

namespace quillet {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRandomDigits = 12;
constexpr std::string_view kJournalEnd = ".commit";

// How much of `name` a name made beside it keeps, where the name made adds
// `added` bytes to it: all of it, or as much as keeps the whole within
// `limit` bytes, cut before a byte that starts a character of UTF-8 (never
// inside one).
std::size_t kept_of(const std::string& name, std::size_t limit,
                    std::size_t added) {
  std::size_t kept = name.size();
  if (kept + added > limit) {
    kept = limit > added ? limit - added : 0;
    auto continues = [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    };
    while (kept > 0 && continues(name[kept])) --kept;
  }
  return kept;
}

// A name beside the file `name` that no file there is likely to have: hidden
// where a leading full stop hides, and random, since another program may be
// writing beside it: ".", the part of `name` that fits, ".", twelve
// hexadecimal digits. It fits wherever `name` fits.
std::string temporary_name(const std::string& name, std::size_t limit) {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr char kDigits[] = "0123456789abcdef";
  constexpr std::size_t kAdded = 2 + kRandomDigits;  // two full stops
  const std::size_t kept = kept_of(name, limit, kAdded);
  std::string temporary = ".";
  temporary.append(name, 0, kept);
  temporary += '.';
  for (std::uint64_t bits = random(); temporary.size() < kept + kAdded;
       bits >>= 4) {
    temporary += kDigits[bits & 0xF];
  }
  return temporary;
}

// Whether `file` is a name that temporary_name(name, limit) makes.
bool is_temporary_of(std::string_view file, const std::string& name,
                     std::size_t limit) {
  const std::size_t kept = kept_of(name, limit, 2 + kRandomDigits);
  if (file.size() != kept + 2 + kRandomDigits || file[0] != '.' ||
      file.substr(1, kept) != std::string_view(name).substr(0, kept) ||
      file[1 + kept] != '.') {
    return false;
  }
  for (const char c : file.substr(2 + kept)) {
    if ((c < '0' || c > '9') && (c < 'a' || c > 'f')) return false;
  }
  return true;
}

// The name of the commit's record beside the output `name`: ".", the part of
// `name` that fits, ".commit". The same for every run on that output, so
// that the next one finds it.
std::string journal_name(const std::string& name, std::size_t limit) {
  const std::size_t kept = kept_of(name, limit, 1 + kJournalEnd.size());
  std::string journal = ".";
  journal.append(name, 0, kept);
  journal += kJournalEnd;
  return journal;
}

// The longest record read back: a few lines an output.
constexpr std::size_t kMostJournal = std::size_t{1} << 20;

// What a folder output's mark holds.
constexpr std::string_view kMarkText =
    "This folder is written whole by one run, and the next replaces it "
    "whole: keep no files of your own in it.\n";

// The sink of a folder output: the files of the folder made in turn, each
// closed as it ends, and flushed, with the folder, by sync(). Where the
// platform flushes the folder's whole file system and reports every
// write-back there that failed since the folder was held (which FolderFiles
// is made after), that one flush serves every file: a flush of each file
// one by one costs a commit of the file system's journal each, seconds for
// thousands of files. There no file's write-back is started as it ends: the
// start hands the file's few blocks to the device from the thread that
// makes the files, a request and its completion for each small file, which
// held that thread up; the one flush at the end writes them all in larger
// requests (bench/README.md).
// Elsewhere each file is handed to the disk as it ends, and flushed by
// itself once the last has been written, found as the folder is read (by
// then their write-backs have got ahead; a file flushed while later ones
// are being made holds their making up at every commit of the journal).
// The names are the writer's own, told apart by the exclusive create, which
// also refuses one equal but for case where the file system folds case.
class FolderFiles final : public OutputFile, public FileSet {
 public:
  FolderFiles(Files& files, const Handle& folder)
      : files_(files),
        folder_(folder),
        whole_file_system_(files.syncs_file_system()) {}

  bool start(const std::string& name) override {
    if (!end_file()) return false;
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name != OutputFiles::kFolderMark &&
                       name.find_first_of("/\\") == std::string::npos;
    if (!plain) return fail();
    NewFile made = files_.create_new(folder_, name, false);
    if (made.file == nullptr) return fail();
    file_ = std::move(made.file);
    return true;
  }

  using ByteSink::write;
  bool write(const char* data, std::size_t size) override {
    if (!ok_ || file_ == nullptr || !file_->write(data, size)) return fail();
    return true;
  }
  bool sync() override {
    if (!end_file()) return false;
    if (whole_file_system_) {
      if (!files_.sync_file_system(folder_)) return fail();
    } else {
      // The mark was flushed as it was made.
      const std::string mark(OutputFiles::kFolderMark);
      bool synced = true;
      const bool read = files_.each_name(folder_, [&](const std::string& name) {
        if (name == mark) return true;
        const std::unique_ptr<Handle> held =
            files_.open_file(folder_, name, true);
        synced = held != nullptr && files_.sync_folder(*held);
        return synced;
      });
      if (!read || !synced) return fail();
    }
    return files_.sync_folder(folder_) || fail();
  }
  bool empty() override { return false; }
  std::intptr_t native() const override { return -1; }
  std::string path() const override { return folder_.path; }
  bool close() override { return end_file() && ok_; }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }
  // Ends the file being written, its write-back started where each file is
  // flushed by itself.
  bool end_file() {
    if (file_ == nullptr) return ok_;
    if (!whole_file_system_) file_->begin_sync();
    const bool closed = file_->close();
    file_.reset();
    return closed ? ok_ : fail();
  }

  Files& files_;
  const Handle& folder_;
  const bool whole_file_system_;
  std::unique_ptr<OutputFile> file_;
  bool ok_ = true;
};

// The path by which a signal's handler removes the file `name` of `folder`.
std::string watched_path(const Handle& folder, const std::string& name) {
  return quillet::watched_path(folder.path, name);
}

}  // namespace

OutputFiles::OutputFiles(std::span<const std::string> names, Files& files,
                         std::string input_identity)
    : OutputFiles(names, files, std::move(input_identity), {}) {}

OutputFiles::OutputFiles(std::span<const std::string> names, Files& files,
                         std::string input_identity,
                         std::span<const bool> folders)
    : files_(files),
      outputs_(names.size()),
      input_identity_(std::move(input_identity)) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    Output& output = outputs_[k];
    output.is_folder = k < folders.size() && folders[k];
    output.place = find_output_place(files_, names[k]);
    if (output.place) output.kind = kind_of(output);
  }
}

bool OutputFiles::foreign_folder(std::size_t k) const {
  return outputs_[k].foreign;
}

OutputFiles::Kind OutputFiles::kind_of(Output& output) {
  const OutputPlace& place = *output.place;
  output.foreign = false;
  if (output.is_folder) {
    // A folder output goes where nothing is, or replaces a folder that an
    // earlier run made, or an empty one: never a folder of other files,
    // which its replacing would remove.
    if (place.entry.kind == FileKind::kNone) return Kind::kNew;
    if (place.entry.kind != FileKind::kDirectory) return Kind::kUnusable;
    if (is_edition(*place.folder, place.name)) return Kind::kReplace;
    output.foreign = true;
    return Kind::kUnusable;
  }
  switch (place.entry.kind) {
    case FileKind::kNone:
      return Kind::kNew;
    case FileKind::kRegular:
      if (place.entry.links == 1) return Kind::kReplace;
      // The rule of hard links in sticky folders open to everyone (the
      // kernel's fs.protected_hardlinks), whatever its setting: another user
      // may link a file of the user running there, under an output's name,
      // to have it rewritten.
      return in_place_allowed(place, place.entry) ? Kind::kInPlace
                                                  : Kind::kUnusable;
    case FileKind::kOther:
      return Kind::kDirect;
    case FileKind::kDirectory:
    case FileKind::kUnknown:
    case FileKind::kLink:
      break;
  }
  return Kind::kUnusable;
}

namespace {

// Whether the folder `held` holds the mark, or nothing; nothing when that
// cannot be found out. A folder's names are read only as far as its first
// when it has no mark.
std::optional<bool> marked_or_empty(Files& files, const Handle& held) {
  const std::optional<Entry> mark =
      files.look(held, std::string(OutputFiles::kFolderMark));
  if (!mark) return std::nullopt;
  if (mark->kind != FileKind::kNone) return true;
  bool empty = true;
  if (!files.each_name(held, [&empty](const std::string&) {
        empty = false;
        return false;
      })) {
    return std::nullopt;
  }
  return empty;
}

}  // namespace

bool OutputFiles::is_edition(const Handle& folder, const std::string& name) {
  const std::unique_ptr<Handle> held = files_.open_folder(&folder, name);
  return held != nullptr && marked_or_empty(files_, *held).value_or(false);
}

bool OutputFiles::remove_edition(const Handle& folder,
                                 const std::string& name) {
  const std::unique_ptr<Handle> held = files_.open_folder(&folder, name);
  if (held == nullptr) {
    const std::optional<Entry> entry = files_.look(folder, name);
    return entry && entry->kind == FileKind::kNone;
  }
  if (!marked_or_empty(files_, *held).value_or(false)) {
    return false;  // not ours to remove
  }
  // The files removed as the folder is read, a batch at a time, the mark
  // last: a folder cut short by a failure is still told for ours. A full
  // batch is removed by a few threads together: each removal waits for the
  // file system's journal, which takes several at once; a folder of fewer
  // files than a batch is removed in the order read, by this thread alone.
  constexpr std::size_t kBatch = 1024;
  const std::string mark(kFolderMark);
  bool removed = true;
  std::vector<std::string> batch;
  const auto remove_batch = [&] {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> all{true};
    const auto work = [&] {
      for (std::size_t i = next++; i < batch.size(); i = next++) {
        if (!files_.remove(*held, batch[i])) all = false;
      }
    };
    std::vector<std::jthread> helpers;
    const unsigned threads =
        batch.size() == kBatch ? std::min(usable_cpus(), 8u) : 1;
    for (unsigned t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // no thread to be had: fewer do the work
      }
    }
    work();
    helpers.clear();  // each joined
    removed = all && removed;
    batch.clear();
  };
  const auto remove_files = [&] {
    std::size_t count = 0;
    const bool read = files_.each_name(*held, [&](const std::string& file) {
      if (file != mark) {
        batch.push_back(file);
        ++count;
        if (batch.size() == kBatch) remove_batch();
      }
      return true;
    });
    remove_batch();
    removed = read && removed;
    return count;
  };
  remove_files();
  removed = removed && files_.remove(*held, mark);
  if (!removed) return false;
  if (files_.remove_folder(folder, name)) return true;
  // A name that the reading did not meet, as where a file system may leave
  // out one made or renamed while the folder was read: read once more.
  return remove_files() != 0 && removed && files_.remove_folder(folder, name);
}

OutputFiles::~OutputFiles() {
  discard_all();
  release_locks();
}

bool OutputFiles::in_place_allowed(const OutputPlace& place,
                                   const Entry& file) {
  return file.mine || !place.folder_entry.open_sticky();
}

std::optional<std::size_t> OutputFiles::output_of(
    std::string_view identity) const {
  if (identity.empty()) return std::nullopt;
  for (std::size_t k = 0; k < outputs_.size(); ++k) {
    const Output& output = outputs_[k];
    if (output.place &&
        files_.same_file(output.place->entry.identity, std::string(identity))) {
      return k;
    }
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> OutputFiles::shared_file()
    const {
  // Devices and FIFOs may take several outputs; files that do not exist yet
  // are one when both names end in one place.
  auto one_file = [this](const Output& first, const Output& second) {
    auto regular = [](const Output& o) {
      return o.kind == Kind::kReplace || o.kind == Kind::kInPlace;
    };
    const OutputPlace& a = *first.place;
    const OutputPlace& b = *second.place;
    if (regular(first) && regular(second)) {
      return files_.same_file(a.entry.identity, b.entry.identity);
    }
    return first.kind == Kind::kNew && second.kind == Kind::kNew &&
           !a.folder_entry.identity.empty() &&
           a.folder_entry.identity == b.folder_entry.identity &&
           a.name == b.name;
  };
  for (std::size_t a = 0; a < outputs_.size(); ++a) {
    for (std::size_t b = a + 1; b < outputs_.size(); ++b) {
      if (outputs_[a].place && outputs_[b].place &&
          one_file(outputs_[a], outputs_[b])) {
        return std::pair{a, b};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> OutputFiles::open(const LockWait& wait) {
  if (const std::optional<std::size_t> failed = lock_all(wait)) {
    discard_all();
    return failed;
  }
  // Under the locks, before anything is made: a commit that a run broke off
  // is undone, and what killed runs left is removed.
  if (const std::optional<std::size_t> failed = recover(wait)) {
    discard_all();
    return failed;
  }
  remove_dead_temporaries();
  for (std::size_t k = 0; k < outputs_.size(); ++k) {
    if (!settle(outputs_[k]) || !open_one(outputs_[k])) {
      discard_all();
      return k;
    }
  }
  return std::nullopt;
}

// Locks the folder of every output that takes its name by the commit, and
// every file written in place, in the order of their identities: two runs
// that lock some of the same folders lock them in one order, so neither can
// wait for the other while holding what it needs. Devices and FIFOs are not
// locked: several runs may write one, as before. A lock that another run
// holds is asked for again and again, for as long as `wait` allows.
std::optional<std::size_t> OutputFiles::lock_all(const LockWait& wait) {
  struct Lock {
    std::string identity;
    Handle* handle;
    std::size_t output;  // the first that needs it
  };
  std::vector<Lock> locks;
  // A folder whose identity cannot be found out may be one locked already,
  // by another handle, and the two locks would exclude each other: it is
  // not locked, only held.
  for (std::size_t k = 0; k < outputs_.size(); ++k) {
    Output& output = outputs_[k];
    const bool by_commit =
        output.kind == Kind::kNew || output.kind == Kind::kReplace;
    if (!by_commit && output.kind != Kind::kInPlace) continue;
    const std::string& identity = output.place->folder_entry.identity;
    std::size_t f = 0;
    while (f < folders_.size() &&
           (identity.empty() || folders_[f].identity != identity)) {
      ++f;
    }
    if (f == folders_.size()) {
      if (!identity.empty()) {
        locks.push_back({identity, output.place->folder.get(), k});
      }
      folders_.push_back({identity, output.place->folder.get()});
    }
    output.folder = f;
    if (output.kind == Kind::kInPlace) {
      // Another run may reach the file by another of its names, in another
      // folder: the file itself is locked too, through a descriptor open
      // for writing, which only its writers can have.
      std::unique_ptr<Handle> file =
          files_.open_file(*output.place->folder, output.place->name, true);
      if (file == nullptr) return k;
      const std::optional<Entry> entry = files_.look(*file);
      if (!entry || entry->identity != output.place->entry.identity) return k;
      locks.push_back({entry->identity, file.get(), k});
      held_files_.push_back(std::move(file));
    }
  }
  std::stable_sort(
      locks.begin(), locks.end(),
      [](const Lock& a, const Lock& b) { return a.identity < b.identity; });
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  bool told = false;
  for (const Lock& lock : locks) {
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
      const LockState state = files_.try_lock(*lock.handle);
      if (state == LockState::kTaken) {
        // A lock made as a file of the folder's is removed by a signal that
        // ends the run, as the run's own files are.
        if (!lock.handle->lock_name.empty()) {
          std::string path = watched_path(*lock.handle, lock.handle->lock_name);
          if (remove_on_signal(path)) lock_files_.push_back(std::move(path));
        }
        break;
      }
      if (state == LockState::kFailed) return lock.output;
      const auto waited = Clock::now() - start;
      if (waited >= wait.limit) return lock.output;
      if (!told && waited >= wait.notice && wait.waiting) {
        told = true;
        wait.waiting(folder_of(outputs_[lock.output]).path);
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(2 * pause, std::chrono::milliseconds(100));
    }
  }
  return std::nullopt;
}

// What the output is now, under the locks: another run may have replaced it
// since it was first looked at, and only the locks keep that from changing
// again until the commit ends. A name that has become a link, or the input,
// or a file that needs a lock not taken, cannot be created.
bool OutputFiles::settle(Output& output) {
  if (!output.place) return false;
  const bool locked = output.kind == Kind::kNew ||
                      output.kind == Kind::kReplace ||
                      output.kind == Kind::kInPlace;
  const bool file_locked = output.kind == Kind::kInPlace;
  OutputPlace& place = *output.place;
  const std::optional<Entry> entry = files_.look(*place.folder, place.name);
  if (!entry || entry->kind == FileKind::kLink) return false;
  if (files_.same_file(entry->identity, input_identity_)) return false;
  const bool same = entry->identity == place.entry.identity;
  place.entry = *entry;
  const Kind kind = kind_of(output);
  if (kind == Kind::kInPlace && !(file_locked && same)) return false;
  if ((kind == Kind::kNew || kind == Kind::kReplace) && !locked) return false;
  output.kind = kind;
  return true;
}

bool OutputFiles::open_one(Output& output) {
  if (output.kind == Kind::kUnusable) return false;
  if (output.is_folder) return open_folder_output(output);
  const OutputPlace& place = *output.place;
  if (output.kind == Kind::kInPlace || output.kind == Kind::kDirect) {
    // What is written is what was opened, and that is looked at through
    // what was opened: the file that the place held when it was found, a
    // regular file allowed in place or a device or FIFO, never what another
    // user put at its name since.
    ExistingFile existing = files_.open_existing(*place.folder, place.name);
    if (existing.file == nullptr) return false;
    const Entry& entry = existing.entry;
    const bool same = entry.kind == place.entry.kind &&
                      entry.identity == place.entry.identity;
    if (!same ||
        (output.kind == Kind::kInPlace && !in_place_allowed(place, entry))) {
      return false;
    }
    if (output.kind == Kind::kDirect) {
      output.file = std::move(existing.file);
      return true;
    }
    // Written to a temporary of its own, and copied in only by the commit:
    // a run that fails leaves the file as it was.
    output.in_place = std::move(existing.file);
    std::optional<std::string> temporary =
        made_name(output, true, &output.file);
    if (!temporary) return false;
    output.temporary = *std::move(temporary);
    return true;
  }
  // A replaced output's temporary is its owner's alone until it has the
  // output's bits, so nothing written to it is readable by more than that;
  // it takes the output's owner, group and attributes where it can, as an
  // editor keeps them, and is written even where it cannot. They are read
  // from the file that the place held when it was found, opened once.
  std::unique_ptr<Handle> replaced;
  if (output.kind == Kind::kReplace) {
    replaced = files_.open_file(*place.folder, place.name);
    if (replaced == nullptr) return false;
    const std::optional<Entry> entry = files_.look(*replaced);
    if (!entry || entry->kind != FileKind::kRegular ||
        entry->identity != place.entry.identity) {
      return false;
    }
  }
  std::optional<std::string> temporary =
      made_name(output, replaced != nullptr, &output.file);
  if (!temporary) return false;
  output.temporary = *std::move(temporary);
  if (replaced == nullptr) return true;
  files_.copy_owner_and_attributes(*replaced, *output.file);
  return files_.copy_permissions(*replaced, *output.file);
}

// A folder output's folder of its own, beside its name: made, with its
// mark, and what the run writes goes into it, file by file. A replaced
// folder's bits are given to it.
bool OutputFiles::open_folder_output(Output& output) {
  const Handle& parent = folder_of(output);
  const OutputPlace& place = *output.place;
  std::unique_ptr<Handle> earlier;
  if (output.kind == Kind::kReplace) {
    earlier = files_.open_folder(&parent, place.name);
    const std::optional<Entry> entry =
        earlier == nullptr ? std::nullopt : files_.look(*earlier);
    if (!entry || entry->identity != place.entry.identity) return false;
    output.replaced_identity = entry->identity;
  }
  const std::size_t limit = files_.name_limit(parent);
  catch_ending_signals();
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts && output.temporary.empty();
       ++attempt) {
    std::string name = temporary_name(place.name, limit);
    // Made and put in the table of files a signal removes as one step.
    const SignalsDeferred deferred;
    bool taken = false;
    if (!files_.make_folder(parent, name, &taken)) {
      if (taken) continue;
      return false;
    }
    if (!remove_on_signal(watched_path(parent, name), true)) {
      static_cast<void>(files_.remove_folder(parent, name));
      return false;
    }
    output.temporary = std::move(name);
  }
  if (output.temporary.empty()) return false;
  output.made_folder = files_.open_folder(&parent, output.temporary);
  if (output.made_folder == nullptr) return false;
  if (earlier != nullptr &&
      !files_.copy_permissions(*earlier, *output.made_folder)) {
    return false;
  }
  // The mark first, so that a folder cut short is still told for one of
  // the run's own.
  NewFile mark =
      files_.create_new(*output.made_folder, std::string(kFolderMark), false);
  if (mark.file == nullptr || !mark.file->write(kMarkText) ||
      !mark.file->sync() || !mark.file->close()) {
    return false;
  }
  output.file = std::make_unique<FolderFiles>(files_, *output.made_folder);
  return true;
}

// Makes a file of a temporary name beside `output`, and answers its name,
// the file open in `*file`; nothing when none can be made.
std::optional<std::string> OutputFiles::made_name(
    const Output& output, bool owner_only, std::unique_ptr<OutputFile>* file) {
  const std::size_t limit = files_.name_limit(folder_of(output));
  // Names are random: a name taken is a rare event, met by another draw. It
  // counts as taken only when the create itself says so, since another
  // program may take it between any look and the create.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string temporary = temporary_name(output.place->name, limit);
    bool taken = false;
    if (made(output, temporary, owner_only, file, &taken)) return temporary;
    if (!taken) return std::nullopt;
  }
  return std::nullopt;
}

bool OutputFiles::made(const Output& output, const std::string& name,
                       bool owner_only, std::unique_ptr<OutputFile>* file,
                       bool* taken) {
  const Handle& folder = folder_of(output);
  catch_ending_signals();
  // Made and put in the table of files a signal removes as one step: a
  // signal between the two would leave the file behind.
  const SignalsDeferred deferred;
  NewFile made = files_.create_new(folder, name, owner_only);
  if (taken != nullptr) *taken = made.taken;
  if (made.file == nullptr) return false;
  if (!remove_on_signal(watched_path(folder, name))) {
    // No signal could remove it: not made, as if it could not be.
    made.file.reset();
    static_cast<void>(files_.remove(folder, name));
    return false;
  }
  *file = std::move(made.file);
  return true;
}

bool OutputFiles::rename(const Handle& folder, const std::string& from,
                         const std::string& to) {
  if (!files_.rename(folder, from, to)) return false;
  // What a signal would have removed by the old name is gone from it.
  forget_on_signal(folder.path, from);
  return true;
}

bool OutputFiles::remove(const Handle& folder, const std::string& name) {
  // Forgotten only once it is gone: a signal before then removes it.
  if (!files_.remove(folder, name)) return false;
  forget_on_signal(folder.path, name);
  return true;
}

void OutputFiles::keep(const Handle& folder, const std::string& name) {
  forget_on_signal(folder.path, name);
}

void OutputFiles::remove_or_leave(const Handle& folder,
                                  const std::string& name) {
  // Best effort: what stays holds nothing the user had under a name of
  // theirs, and no later signal of this process removes it either.
  if (!remove(folder, name)) keep(folder, name);
}

void OutputFiles::drop(const Output& output, const std::string& name) {
  if (!output.is_folder) {
    remove_or_leave(folder_of(output), name);
    return;
  }
  // A folder: its files, then itself; forgotten by the table either way.
  static_cast<void>(remove_edition(folder_of(output), name));
  keep(folder_of(output), name);
}

ByteSink& OutputFiles::sink(std::size_t k) {
  assert(outputs_[k].file != nullptr);
  return *outputs_[k].file;
}

std::vector<bool> OutputFiles::close() {
  std::vector<bool> closed(outputs_.size());
  // Every file's flush started first, then each waited for.
  for (Output& output : outputs_) {
    if (output.file != nullptr && output.kind != Kind::kDirect) {
      output.file->begin_sync();
    }
  }
  for (std::size_t k = 0; k < outputs_.size(); ++k) {
    Output& output = outputs_[k];
    // A device or a FIFO has nothing to flush to a disk.
    const bool on_disk = output.kind != Kind::kDirect;
    closed[k] = output.file != nullptr && (!on_disk || output.file->sync()) &&
                output.file->close();
    output.file.reset();
  }
  return closed;
}

// The temporaries take their names by exchange, not by a plain rename over
// the file they replace: a rename over an existing file makes ext4 allocate
// and start writing the new file's blocks at once (its auto_da_alloc), which
// held up large runs (bench/README.md); the exchange is as atomic for
// readers and is not held up so. It also leaves
// the replaced file under the temporary's name, from where an undo swaps it
// back. The files were flushed before (close()), the folders are flushed
// after, so that after a crash of the system a name holds either its old
// file or its new one, whole.
std::optional<CommitFailure> OutputFiles::commit() {
  // Held from the first step to the last: a signal that arrives meanwhile
  // ends the process once every output has its new file, or, the commit
  // undone, its old one; never between the two, when some names would
  // hold files of each run, or a replaced file would stand aside, in the
  // table of files a signal removes.
  const SignalsDeferred deferred;
  std::optional<std::size_t> failed = record();
  const bool recorded = !failed;
  // A file rewritten in place whose earlier bytes could not be copied
  // aside cannot be put back: it comes last, when no other step is left
  // that could fail but the folders' flush.
  for (const bool last : {false, true}) {
    for (std::size_t k = 0; k < outputs_.size() && !failed; ++k) {
      const Output& output = outputs_[k];
      const bool irreversible =
          output.kind == Kind::kInPlace && output.backup.empty();
      if (output.temporary.empty() || irreversible != last) continue;
      if (!place(outputs_[k])) failed = k;
    }
  }
  for (std::size_t f = 0; f < folders_.size() && !failed; ++f) {
    // Every folder is flushed, those of outputs written in place too: no
    // name of theirs changed, and a flush there costs nothing.
    if (files_.sync_folder(*folders_[f].handle)) continue;
    for (std::size_t k = 0; k < outputs_.size() && !failed; ++k) {
      if (outputs_[k].placed != Placed::kNot && outputs_[k].folder == f) {
        failed = k;
      }
    }
  }
  std::optional<CommitFailure> failure;
  if (failed) {
    failure = CommitFailure{.output = *failed};
    for (std::size_t k = outputs_.size(); k-- > 0;) {
      if (!undo(outputs_[k]) || outputs_[k].not_restored) {
        failure->undone = false;
        failure->not_restored = k;
      }
    }
    // Best effort: the earlier names are back as far as anyone can see.
    for (const Folder& folder : folders_) {
      static_cast<void>(files_.sync_folder(*folder.handle));
    }
    // A commit that could not be undone keeps its record: the next run on
    // these outputs undoes it from there.
    if (recorded && failure->undone) drop_record();
    discard_all();
  } else {
    // The record goes first: a run that finds it after a crash completes
    // the commit from it, every new file having its name. Then the
    // replaced files.
    drop_record();
    for (Output& output : outputs_) {
      // Best effort: a file left here holds only the replaced output.
      if (output.placed == Placed::kExchanged ||
          output.placed == Placed::kCopied) {
        discard(output);
      }
      // Flushed to the disk by its copy: what its close may still say
      // changes nothing.
      if (output.in_place) static_cast<void>(output.in_place->close());
      output.in_place.reset();
      if (!output.aside.empty()) drop(output, output.aside);
      output.temporary.clear();
      output.aside.clear();
      output.placed = Placed::kNot;
    }
  }
  release_locks();
  return failure;
}

// A copy of the earlier bytes of the file rewritten in place for `output`,
// beside it, flushed to the disk, from which an undo puts them back; none
// where the file cannot be read, which is no failure. False when the file
// is no longer the one found, or the copy fails.
bool OutputFiles::back_up(Output& output) {
  const Handle& folder = folder_of(output);
  const std::unique_ptr<Handle> earlier =
      files_.open_file(folder, output.place->name);
  if (earlier == nullptr) return true;
  const std::optional<Entry> entry = files_.look(*earlier);
  if (!entry || entry->kind != FileKind::kRegular ||
      entry->identity != output.place->entry.identity) {
    // Opened for writing alone, where it cannot be read: no copy.
    return entry && entry->identity == output.place->entry.identity;
  }
  std::unique_ptr<OutputFile> copy;
  std::optional<std::string> name = made_name(output, true, &copy);
  if (!name) return false;
  output.backup = *std::move(name);
  return files_.copy_into(*earlier, *copy) && copy->close();
}

// The record of the commit, beside its first output, flushed to the disk
// with its folder before any output takes its name: the outputs' names, the
// new files' names and identities, and a name aside drawn for each replaced
// file, where it goes where no exchange can be made.
std::optional<std::size_t> OutputFiles::record() {
  journal_folder_ = nullptr;
  std::optional<std::size_t> first;
  Journal journal;
  std::vector<const Handle*> in_journal;
  for (std::size_t k = 0; k < outputs_.size(); ++k) {
    Output& output = outputs_[k];
    if (output.temporary.empty()) continue;
    if (!first) first = k;
    const Handle& folder = folder_of(output);
    const std::size_t limit = files_.name_limit(folder);
    std::size_t f = 0;
    while (f < in_journal.size() && in_journal[f] != &folder) ++f;
    if (f == in_journal.size()) {
      in_journal.push_back(&folder);
      std::error_code ec;
      journal.folders.push_back(
          {.identity = output.place->folder_entry.identity,
           .path = fs::absolute(folder.path, ec).lexically_normal().string()});
    }
    if (output.kind == Kind::kInPlace) {
      if (!back_up(output)) return k;
      journal.outputs.push_back({.folder = f,
                                 .name = output.place->name,
                                 .temporary = output.temporary,
                                 .aside = output.backup,
                                 .identity = output.place->entry.identity,
                                 .in_place = true});
      continue;
    }
    const std::optional<Entry> made = files_.look(folder, output.temporary);
    if (!made) return k;
    output.planned_aside = temporary_name(output.place->name, limit);
    journal.outputs.push_back({.folder = f,
                               .name = output.place->name,
                               .temporary = output.temporary,
                               .aside = output.planned_aside,
                               .identity = made->identity,
                               .is_folder = output.is_folder});
  }
  if (!first) return std::nullopt;
  const Handle& folder = folder_of(outputs_[*first]);
  const std::string name =
      journal_name(outputs_[*first].place->name, files_.name_limit(folder));
  NewFile file = files_.create_new(folder, name, true);
  if (file.file == nullptr) return first;
  const bool written = file.file->write(encode_journal(journal)) &&
                       file.file->sync() && file.file->close();
  if (!written || !files_.sync_folder(folder)) {
    static_cast<void>(files_.remove(folder, name));
    return first;
  }
  journal_folder_ = &folder;
  journal_name_ = name;
  return std::nullopt;
}

void OutputFiles::drop_record() {
  if (journal_folder_ == nullptr) return;
  // Best effort: the next run that finds a record left behind completes
  // the commit from it, removing what the record names besides the new
  // files.
  static_cast<void>(files_.remove(*journal_folder_, journal_name_));
  journal_folder_ = nullptr;
}

// Undoes the commit that a run broke off, from its record beside the first
// output: each output holds its earlier file again, or none where it had
// none, found by what stands at each name and the new file's identity; or,
// where every output had its new file already, completes it. Its
// folders are those of this run where they are the same, else reached again
// by their paths, checked by their identities, and locked too. A record cut
// short was written before any output took its name, and is dropped.
std::optional<std::size_t> OutputFiles::recover(const LockWait& wait) {
  // The record stands beside the first output that the commit gives a
  // name or new bytes, as record() puts it.
  std::optional<std::size_t> first;
  for (std::size_t k = 0; k < outputs_.size() && !first; ++k) {
    const Kind kind = outputs_[k].kind;
    if (kind == Kind::kNew || kind == Kind::kReplace ||
        kind == Kind::kInPlace) {
      first = k;
    }
  }
  if (!first) return std::nullopt;
  const Handle& folder = folder_of(outputs_[*first]);
  const std::string name =
      journal_name(outputs_[*first].place->name, files_.name_limit(folder));
  const std::optional<Entry> there = files_.look(folder, name);
  if (!there || there->kind == FileKind::kNone) return std::nullopt;
  const std::optional<std::string> bytes =
      files_.read_small_file(folder, name, kMostJournal);
  const std::optional<Journal> journal =
      bytes ? decode_journal(*bytes) : std::nullopt;
  if (!journal) {
    if (there->kind != FileKind::kRegular) return first;
    return files_.remove(folder, name) ? std::nullopt : first;
  }
  // The record's folders, held and locked.
  std::vector<const Handle*> handles(journal->folders.size(), nullptr);
  std::vector<std::unique_ptr<Handle>> reached;
  for (std::size_t f = 0; f < journal->folders.size(); ++f) {
    const Journal::Folder& recorded = journal->folders[f];
    for (const Folder& ours : folders_) {
      if (!ours.identity.empty() && ours.identity == recorded.identity) {
        handles[f] = ours.handle;
      }
    }
    if (handles[f] != nullptr) continue;
    std::unique_ptr<Handle> other = files_.open_folder(nullptr, recorded.path);
    if (other == nullptr) continue;
    const std::optional<Entry> entry = files_.look(*other);
    if (!entry || entry->identity != recorded.identity) continue;
    auto pause = std::chrono::milliseconds(5);
    const auto start = std::chrono::steady_clock::now();
    LockState state = LockState::kBusy;
    while ((state = files_.try_lock(*other)) == LockState::kBusy &&
           std::chrono::steady_clock::now() - start < wait.limit) {
      std::this_thread::sleep_for(pause);
      pause = std::min(2 * pause, std::chrono::milliseconds(100));
    }
    if (state != LockState::kTaken) return first;
    handles[f] = other.get();
    reached.push_back(std::move(other));
  }
  // Where every new file has its output's name, the commit had ended but
  // for its cleaning up: it is completed. Else it is undone.
  bool ended = true;
  for (const Journal::Output& output : journal->outputs) {
    const Handle* handle = handles[output.folder];
    if (output.in_place) continue;  // told by the others
    ended = ended && handle != nullptr && new_in_place(*handle, output);
  }
  bool settled = true;
  for (const Journal::Output& output : journal->outputs) {
    const Handle* handle = handles[output.folder];
    if (handle == nullptr ||
        !(ended ? complete(*handle, output) : roll_back(*handle, output))) {
      settled = false;
    }
  }
  for (const Handle* handle : handles) {
    if (handle != nullptr) static_cast<void>(files_.sync_folder(*handle));
  }
  if (!settled || !files_.remove(folder, name)) return first;
  return std::nullopt;
}

// Whether the new file of `output` has the output's name: by its identity,
// or, where an identity is a name that does not move with its file (the
// standard library alone), by its temporary's name being gone, which the new
// file leaves only to take the output's.
bool OutputFiles::new_in_place(const Handle& folder,
                               const Journal::Output& output) {
  const std::optional<Entry> at_name = files_.look(folder, output.name);
  const std::optional<Entry> temporary = files_.look(folder, output.temporary);
  const FileKind kind =
      output.is_folder ? FileKind::kDirectory : FileKind::kRegular;
  if (!at_name || !temporary || at_name->kind != kind) return false;
  if (files_.identity_stays_with_file()) {
    return files_.same_file(at_name->identity, output.identity);
  }
  return temporary->kind == FileKind::kNone;
}

// One output of a commit that had ended: a file rewritten in place gets its
// new bytes again, its copy having perhaps been cut off; then what stands
// under the names of the commit (the replaced file, a placeholder of the
// name aside, the temporary of a file rewritten in place and the copy of its
// earlier bytes) goes.
bool OutputFiles::complete(const Handle& folder,
                           const Journal::Output& output) {
  if (output.in_place) {
    const std::optional<Entry> temporary =
        files_.look(folder, output.temporary);
    if (!temporary) return false;
    if (temporary->kind == FileKind::kRegular) {
      return copy_in_place(folder, output, output.temporary);
    }
  }
  return remove_commit_files(folder, output);
}

bool OutputFiles::remove_commit_files(const Handle& folder,
                                      const Journal::Output& output) {
  for (const std::string* name : {&output.temporary, &output.aside}) {
    if (name->empty()) continue;
    const std::optional<Entry> entry = files_.look(folder, *name);
    if (!entry) return false;
    if (entry->kind != FileKind::kNone &&
        !remove_named(folder, output, *name)) {
      return false;
    }
  }
  return true;
}

// A name of a broken-off commit's output removed: a file, or the folder of
// an edition with its files.
bool OutputFiles::remove_named(const Handle& folder,
                               const Journal::Output& output,
                               const std::string& name) {
  return output.is_folder ? remove_edition(folder, name)
                          : files_.remove(folder, name);
}

// A file rewritten in place by a broken-off commit given the bytes of
// `from` (its temporary's, or its earlier copy's), then the commit's files
// removed.
bool OutputFiles::copy_in_place(const Handle& folder,
                                const Journal::Output& output,
                                const std::string& from) {
  ExistingFile file = files_.open_existing(folder, output.name);
  if (file.file == nullptr || file.entry.identity != output.identity) {
    return false;
  }
  const std::unique_ptr<Handle> bytes = files_.open_file(folder, from);
  if (bytes == nullptr || !files_.copy_into(*bytes, *file.file) ||
      !file.file->close()) {
    return false;
  }
  return remove_commit_files(folder, output);
}

// One output of a broken-off commit put back as it was before it.
bool OutputFiles::roll_back(const Handle& folder,
                            const Journal::Output& output) {
  if (output.in_place) {
    // Without a copy of its earlier bytes the file cannot be put back.
    return !output.aside.empty() && copy_in_place(folder, output, output.aside);
  }
  const auto look = [&](const std::string& name) -> std::optional<Entry> {
    if (name.empty()) return Entry{};
    return files_.look(folder, name);
  };
  const std::optional<Entry> at_name = look(output.name);
  const std::optional<Entry> temporary = look(output.temporary);
  const std::optional<Entry> aside = look(output.aside);
  if (!at_name || !temporary || !aside) return false;
  const bool new_placed = new_in_place(folder, output);
  const bool temporary_there = temporary->kind != FileKind::kNone;
  const bool aside_there = aside->kind != FileKind::kNone;
  bool ok = true;
  if (new_placed) {
    if (temporary_there) {
      // Exchanged: the temporary's name holds the replaced file.
      ok = files_.rename(folder, output.temporary, output.name);
    } else if (aside_there) {
      ok = files_.rename(folder, output.aside, output.name);
    } else {
      ok = remove_named(folder, output, output.name);  // there was none
    }
  } else if (at_name->kind == FileKind::kNone && aside_there) {
    // Killed between the replaced file's going aside and the new one's
    // taking its name.
    ok = files_.rename(folder, output.aside, output.name);
  }
  // What is left under the names of the commit is the new file, or a
  // placeholder of the name aside.
  if (ok && look(output.temporary)->kind != FileKind::kNone) {
    ok = remove_named(folder, output, output.temporary);
  }
  if (ok && look(output.aside)->kind != FileKind::kNone) {
    ok = remove_named(folder, output, output.aside);
  }
  return ok;
}

// Removes, from the folders of the outputs, the temporaries and names aside
// of these outputs that killed runs of the user running left behind: files
// of the names this run makes for them, the user's own. Under the locks no
// run of the user's can be writing them. Best effort.
void OutputFiles::remove_dead_temporaries() {
  for (const Folder& folder : folders_) {
    if (folder.identity.empty()) continue;
    const std::optional<std::vector<std::string>> names =
        files_.names_in(*folder.handle);
    if (!names) continue;
    const std::size_t limit = files_.name_limit(*folder.handle);
    for (const std::string& file : *names) {
      bool ours = false;
      for (const Output& output : outputs_) {
        ours =
            ours || (output.place &&
                     output.place->folder_entry.identity == folder.identity &&
                     is_temporary_of(file, output.place->name, limit));
      }
      if (!ours) continue;
      const std::optional<Entry> entry = files_.look(*folder.handle, file);
      if (!entry || !entry->mine) continue;
      if (entry->kind == FileKind::kRegular) {
        static_cast<void>(files_.remove(*folder.handle, file));
      } else if (entry->kind == FileKind::kDirectory) {
        static_cast<void>(remove_edition(*folder.handle, file));
      }
    }
  }
}

void OutputFiles::release_locks() {
  for (const std::string& path : lock_files_) forget_on_signal(path);
  lock_files_.clear();
  held_files_.clear();
  folders_.clear();
  // The folders' handles hold their locks: nothing needs them any more.
  for (Output& output : outputs_) {
    if (output.temporary.empty() && output.aside.empty()) output.place.reset();
  }
}

// One temporary takes its output's name, or its bytes are copied into the
// file rewritten in place.
bool OutputFiles::place(Output& output) {
  const Handle& folder = folder_of(output);
  const std::string& name = output.place->name;
  if (output.kind == Kind::kInPlace) {
    const std::unique_ptr<Handle> bytes =
        files_.open_file(folder, output.temporary);
    // Marked first: a copy that fails midway leaves the file to be put
    // back too.
    output.placed = Placed::kCopied;
    return bytes != nullptr && files_.copy_into(*bytes, *output.in_place);
  }
  switch (files_.exchange(folder, output.temporary, name)) {
    case Exchange::kDone:
      output.placed = Placed::kExchanged;
      return true;
    case Exchange::kNoTarget:
      if (!rename(folder, output.temporary, name)) return false;
      output.placed = Placed::kRenamed;
      return true;
    case Exchange::kFailed:
      return false;
    case Exchange::kUnsupported:
      break;
  }
  // With no exchange, the replaced file first goes aside, to the name the
  // record holds for it, where an undo finds it; a file is made of that
  // name first, so that no other file has it.
  // A folder goes aside to a name that nothing has, which no folder can
  // be renamed over where it is a file.
  if (!output.is_folder) {
    std::unique_ptr<OutputFile> placeholder;
    if (!made(output, output.planned_aside, true, &placeholder)) return false;
    placeholder.reset();
  }
  if (!rename(folder, name, output.planned_aside)) {
    if (!output.is_folder) remove_or_leave(folder, output.planned_aside);
    return false;
  }
  output.aside = output.planned_aside;
  if (!rename(folder, output.temporary, name)) {
    // The replaced file goes back; should even that fail, it stays aside,
    // whole, and nothing removes it, not even a signal.
    if (rename(folder, output.aside, name)) {
      output.aside.clear();
    } else {
      keep(folder, output.aside);
      output.not_restored = true;
    }
    return false;
  }
  output.placed = Placed::kMovedAside;
  return true;
}

// The step that place() took for `output`, taken back: the replaced file has
// its name again and the temporary its own. False when that could not be
// done.
bool OutputFiles::undo(Output& output) {
  if (output.placed == Placed::kNot) return true;
  bool undone = true;
  const Handle& folder = folder_of(output);
  const std::string& name = output.place->name;
  switch (output.placed) {
    case Placed::kExchanged:
      // Should the swap back fail, the temporary's name holds the replaced
      // file: it is no temporary any more, and stays.
      if (files_.exchange(folder, output.temporary, name) != Exchange::kDone) {
        keep(folder, output.temporary);
        output.temporary.clear();
        undone = false;
      }
      break;
    case Placed::kRenamed:
      undone = rename(folder, name, output.temporary);
      break;
    case Placed::kCopied: {
      const std::unique_ptr<Handle> earlier =
          output.backup.empty() ? nullptr
                                : files_.open_file(folder, output.backup);
      undone =
          earlier != nullptr && files_.copy_into(*earlier, *output.in_place);
      break;
    }
    case Placed::kMovedAside:
      if (rename(folder, name, output.temporary) &&
          rename(folder, output.aside, name)) {
        output.aside.clear();
      } else {
        keep(folder, output.aside);
        undone = false;
      }
      break;
    case Placed::kNot:
      break;
  }
  output.placed = Placed::kNot;
  return undone;
}

void OutputFiles::discard(Output& output) {
  output.file.reset();
  output.made_folder.reset();
  if (!output.backup.empty()) {
    remove_or_leave(folder_of(output), output.backup);
    output.backup.clear();
  }
  if (output.temporary.empty()) return;
  // Best effort: nothing is lost if it stays.
  drop(output, output.temporary);
  output.temporary.clear();
}

void OutputFiles::discard_all() {
  for (Output& output : outputs_) {
    // A file's removal allocates nothing, so that it is removed even when
    // the run stops for want of memory; a folder's needs its list of files.
    // Should that list not fit, what stays holds nothing of the user's,
    // and the next run removes it (remove_dead_temporaries()).
    try {
      discard(output);
    } catch (const std::bad_alloc&) {
      output.temporary.clear();
    }
  }
}

}  // namespace quillet
