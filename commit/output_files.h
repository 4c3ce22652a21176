// A fixed set of output files, replaced whole or not at all: the three
// listings of a run, or any other outputs of one program. Where each one's
// bytes go and how it takes its name, so that a run that fails at any point
// leaves every output of an earlier run as it was.
//
// An output whose name leads to a regular file with one name, or to no file
// yet, is written to a temporary file in the directory where it will stand,
// and takes its name only once every output is complete, flushed to the disk
// and closed without error: all of them in one commit, undone as a whole
// when any step of it fails. A run holds a lock on the folder of every such
// output (and on a file written in place) from open() to the end of the
// commit, so that two runs on the same outputs take turns and their outputs
// never mix; a lock that only those who may change the outputs can take
// (Files::try_lock), waited for a bounded time. A name that is a symbolic link
// is written through: the temporary goes beside the end of its chain of links,
// and the links stay; a chain with a link that the rule of sticky folders
// forbids following (commit/output_path.h) cannot be created. A regular file
// with more than one hard link is written in place, so that each of its names
// sees the new output, except where the rule of hard links in sticky folders
// forbids it (another user's file, in a sticky folder open to everyone): that
// cannot be created. Anything else but a directory (a device, a FIFO) is
// written directly, and several outputs may lead to one such file.
//
// What each output is, is found once, by walking its path through folders
// held open, and every later step on it goes through what was held: the
// folder, the temporary made in it and the file replaced, opened once, and
// a file written in place checked through the descriptor it is written by.
// Every file operation goes through the Files given.

#ifndef QUILLET_COMMIT_OUTPUT_FILES_H_
#define QUILLET_COMMIT_OUTPUT_FILES_H_

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commit/commit_journal.h"
#include "commit/output_path.h"
#include "os/files.h"
#include "output/byte_sink.h"
#include "output/writer.h"

namespace quillet {

// How long OutputFiles::open() waits for the locks that other runs hold:
// once it has waited `notice`, it tells `waiting` so, naming the folder,
// and once it has waited `limit`, the output cannot be created.
struct LockWait {
  std::chrono::milliseconds notice{3000};
  std::chrono::milliseconds limit{60000};
  std::function<void(const std::string& folder)> waiting;
};

// What OutputFiles::commit() answers when a step fails: the output whose
// step failed, and whether every step before it was undone; when not, the
// output that could not be put back, and the commit's record stays for the
// next run on these outputs to undo it.
struct CommitFailure {
  std::size_t output = 0;
  bool undone = true;
  std::size_t not_restored = 0;
};

class OutputFiles {
 public:
  // Looks at what each of `names` leads to; touches nothing. Outputs are
  // numbered in the order of `names`. `files` must outlive this. An output
  // found to be the file of `input_identity` (the run's input, as Entry has
  // it) when open() looks again cannot be created.
  OutputFiles(std::span<const std::string> names, Files& files,
              std::string input_identity = {});
  // The same, where output k is a folder of files when folders[k]: written
  // as a folder of its own beside its name and put in its place whole, the
  // earlier folder removed after. Its name may lead to nothing, to an empty
  // folder, or to a folder that holds what an earlier run made (told by the
  // mark it holds, kFolderMark); any other folder cannot be created, and
  // foreign_folder() says so. Its sink is also a FileSet (output/writer.h).
  OutputFiles(std::span<const std::string> names, Files& files,
              std::string input_identity, std::span<const bool> folders);

  // Whether output k is a folder whose name leads to a folder of other
  // files than an earlier run's.
  bool foreign_folder(std::size_t k) const;

  // What a folder output holds, by this name, to be told for its own.
  static constexpr std::string_view kFolderMark = ".quillet-edition";
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;
  // Removes every temporary that has not taken its output's name.
  ~OutputFiles();

  // The first output whose name leads to the file of `identity` (as Entry
  // has it), or nothing.
  std::optional<std::size_t> output_of(std::string_view identity) const;

  // The first two outputs, in order, whose names lead to one regular file
  // (by a symbolic or hard link, or a link from one name to the other that
  // does not exist yet), or nothing.
  std::optional<std::pair<std::size_t, std::size_t>> shared_file() const;

  // Opens every output for writing, or none: answers the first that cannot
  // be opened, after undoing what was done for the others. Nothing a name
  // leads to is emptied until all are open. Call once.
  std::optional<std::size_t> open(const LockWait& wait = {});

  // Where the bytes of output `k` go, from open() until close().
  ByteSink& sink(std::size_t k);

  // Closes every output, a file (not a device or FIFO) flushed to the disk
  // first; answers, per output, whether every byte written reached it.
  std::vector<bool> close();

  // Gives every temporary its output's name, in one step as far as anyone
  // who looks can tell: each one exchanged with the file it replaces, or
  // renamed into place, the folders flushed, and only then the replaced
  // files removed. When a step fails, every step before it is undone, so
  // that the outputs of an earlier run stand as they were, and the answer is
  // the output whose step failed. Call once, only once every output is
  // complete and closed. A signal that ends the process during the commit
  // waits for its end (os/signal_cleanup.h), so that it leaves either the
  // earlier outputs or these; the locks are released when it returns.
  std::optional<CommitFailure> commit();

 private:
  enum class Kind {
    kNew,       // no file yet: a temporary, then a rename
    kReplace,   // a regular file with one name: the same, keeping its
                // owner, bits and attributes
    kInPlace,   // a regular file with more names: emptied and rewritten
    kDirect,    // a device, a FIFO: written as it is
    kUnusable,  // a directory, a loop of links, a link not to be
                // followed: cannot be created
  };
  // How far the commit has taken an output, for its undoing.
  enum class Placed {
    kNot,
    kExchanged,   // swapped with the file it replaces, now the temporary
    kRenamed,     // renamed to a name that no file had
    kMovedAside,  // the file it replaces renamed aside, then the temporary
    kCopied,      // its bytes copied into the file rewritten in place
  };
  struct Output {
    std::optional<OutputPlace> place;  // where the name leads, when it does
    bool is_folder = false;            // a folder of files, not a file
    bool foreign = false;  // a folder output's name leads to another folder
    Kind kind = Kind::kUnusable;
    std::size_t folder = 0;     // in folders_, from open() on (kNew, kReplace)
    std::string temporary;      // its name there while one exists
    std::string aside;          // the replaced file's name while aside
    std::string planned_aside;  // where it goes aside, as recorded
    bool not_restored = false;  // its replaced file could not be put back
    Placed placed = Placed::kNot;
    std::unique_ptr<OutputFile> file;
    // A file rewritten in place: open for writing from open() to the end of
    // the commit, and the copy of its earlier bytes.
    std::unique_ptr<OutputFile> in_place;
    std::string backup;
    // A folder output: its folder being written, held, and the identity of
    // the earlier folder it replaces, which alone is removed after.
    std::unique_ptr<Handle> made_folder;
    std::string replaced_identity;
  };
  // A folder of the outputs, once: the handle of the first output there.
  struct Folder {
    std::string identity;
    const Handle* handle;
  };

  // Whether `file`, which stands at `place`, may be written in place.
  static bool in_place_allowed(const OutputPlace& place, const Entry& file);
  // How an output is written, by what stands at its place.
  Kind kind_of(Output& output);
  // Whether the folder `name` of `folder` is one that a folder output may
  // replace or remove: empty, or holding kFolderMark.
  bool is_edition(const Handle& folder, const std::string& name);
  // Removes the folder `name` of `folder` with its files, when it is such a
  // folder; false when anything of it stays.
  bool remove_edition(const Handle& folder, const std::string& name);
  bool open_folder_output(Output& output);
  bool settle(Output& output);
  std::optional<std::size_t> lock_all(const LockWait& wait);
  // Lets every lock go.
  void release_locks();
  bool open_one(Output& output);
  std::optional<std::string> made_name(const Output& output, bool owner_only,
                                       std::unique_ptr<OutputFile>* file);
  // Makes the file `name` beside `output`, in the table of files a signal
  // removes, open in `*file`; false when it cannot be made, and then
  // `*taken` when a file of that name exists.
  bool made(const Output& output, const std::string& name, bool owner_only,
            std::unique_ptr<OutputFile>* file, bool* taken = nullptr);
  bool back_up(Output& output);
  std::optional<std::size_t> record();
  void drop_record();
  std::optional<std::size_t> recover(const LockWait& wait);
  bool roll_back(const Handle& folder, const Journal::Output& output);
  bool copy_in_place(const Handle& folder, const Journal::Output& output,
                     const std::string& from);
  bool complete(const Handle& folder, const Journal::Output& output);
  bool remove_commit_files(const Handle& folder, const Journal::Output& output);
  bool remove_named(const Handle& folder, const Journal::Output& output,
                    const std::string& name);
  bool new_in_place(const Handle& folder, const Journal::Output& output);
  void remove_dead_temporaries();
  // Files' rename, remove and nothing, with the table of files a signal
  // removes kept up to date: a file given a name of its own, removed, or
  // kept is no longer one that a signal removes.
  bool rename(const Handle& folder, const std::string& from,
              const std::string& to);
  bool remove(const Handle& folder, const std::string& name);
  static void keep(const Handle& folder, const std::string& name);
  void remove_or_leave(const Handle& folder, const std::string& name);
  // remove_or_leave() of a name of `output`'s: a folder of an edition with
  // its files, where the output is a folder.
  void drop(const Output& output, const std::string& name);
  bool place(Output& output);
  bool undo(Output& output);
  void discard(Output& output);
  void discard_all();
  static const Handle& folder_of(const Output& output) {
    return *output.place->folder;
  }

  Files& files_;
  std::vector<Output> outputs_;
  std::string input_identity_;
  // The folders of the outputs that take their names by the commit, once
  // each, and the files written in place: locked from open() until the
  // commit is done.
  std::vector<Folder> folders_;
  // The paths of the locks that are files, for the table of files a signal
  // removes.
  std::vector<std::string> lock_files_;
  // The commit's record while it stands.
  const Handle* journal_folder_ = nullptr;
  std::string journal_name_;
  std::vector<std::unique_ptr<Handle>> held_files_;
};

}  // namespace quillet

#endif  // QUILLET_COMMIT_OUTPUT_FILES_H_
