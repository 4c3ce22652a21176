// Every file operation of a run, in one interface that is both the platform
// layer and the seam that tests override: Files' members are the system's
// own operations, each defined once for every platform, in the platform's
// file that the build chose (platform_posix.cc, platform_windows.cc or
// platform_std.cc, the standard library alone; the last two share
// platform_runtime.cc for what they do alike), or in files.cc where the
// standard library serves every platform. A test derives from Files and
// overrides the calls it breaks, calling Files' own for the rest. A new file
// operation is a member here and a definition in each platform's file.

#ifndef QUILLET_OS_FILES_H_
#define QUILLET_OS_FILES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "output/byte_sink.h"

namespace quillet {

// The help file opened for reading; it holds the file's bytes in memory
// from load() on, until it is destroyed.
class InputFile {
 public:
  virtual ~InputFile() = default;

  // The file's bytes from its start, `size` at the most: fewer when the file
  // ends first, which is no error; nothing on a read error. Throws
  // std::bad_alloc when they do not fit in memory. Call once.
  virtual std::optional<std::span<const std::uint8_t>> load(
      std::size_t size) = 0;

  // Whether the loaded bytes still are what the file held when it was
  // sized: false when they may not be, as when another program changed,
  // shortened or rewrote the file since then (its size or the times of its
  // last changes differ), or shortened it under a mapping of it.
  virtual bool intact() const = 0;

  // What tells the file opened apart from every other (as Entry has it);
  // empty when that cannot be found out.
  virtual std::string identity() const = 0;
};

// A file being written. Closes in its destructor if close() has not, on a
// path that has already failed, so without a report.
class OutputFile : public ByteSink {
 public:
  // Writes every byte held back and flushes the file to the disk, so that
  // its bytes survive a crash of the system. False on failure.
  virtual bool sync() = 0;
  // Starts what sync() does without waiting for it, where the platform
  // can: the files of one commit started together are then flushed by one
  // commit of the file system's journal, and each sync() after waits for
  // little. A failure shows in the stream, or in that sync().
  virtual void begin_sync() {}
  // Empties the file where it stands, through what is open: bytes written
  // from now on go from its start, whatever was written before. False on
  // failure.
  virtual bool empty() = 0;
  // What the platform opened: a descriptor, a HANDLE; -1 where it has none.
  // And where the file stands, for a platform that changes a file by its
  // name alone (the standard library); empty where that is not known. For
  // the calls of Files that change the open file itself.
  virtual std::intptr_t native() const = 0;
  virtual std::string path() const = 0;
  // Closes the file. False when a byte held back could not be written, an
  // earlier write failed, or the close itself failed. Call once.
  virtual bool close() = 0;
};

// An OutputFile over a C stream that it owns: an output file, or the
// console.
class FileSink final : public OutputFile {
 public:
  // Takes ownership of `file`, which is open and not null. A file that is
  // to be flushed to the disk at its end (`flushed`) has what was written
  // handed to the disk as it goes, a few MiB at a time, without waiting, so
  // that the flush at the end has little left to wait for. `path` is where
  // it stands, for a platform that changes a file by its name alone.
  explicit FileSink(std::FILE* file, bool flushed = false,
                    std::string path = {})
      : file_(file), flushed_(flushed), path_(std::move(path)) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() override;

  using ByteSink::write;
  bool write(const char* data, std::size_t size) override;
  // Where the platform has no flush to the disk, only the C stream's.
  bool sync() override;
  void begin_sync() override;
  bool empty() override;
  std::intptr_t native() const override;
  std::string path() const override { return path_; }
  bool close() override;

 private:
  // Starts writing what the stream holds to the disk without waiting for
  // it; where the platform cannot, only the C stream's flush.
  void start_writeback();

  std::FILE* file_;  // null once closed
  bool flushed_;
  std::string path_;
  std::uintmax_t unsent_ = 0;  // bytes written since the last hand-over
};

// A folder, or a file, held open: what the calls below that work in a folder
// go through (so that a name that fits there works however long the folder's
// own path is), and what the lock of a run is taken on. Closed, and its lock
// released, when destroyed. What the members hold is the platform's own
// business.
struct Handle {
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle();

  std::intptr_t native = -1;  // a descriptor, a HANDLE; -1 when none
  std::intptr_t lock = 0;     // where the lock is an object of its own
  std::string lock_name;      // where the lock is a file of the folder's
  std::string path;           // as it was held
};

// What try_lock() answers.
enum class LockState {
  kTaken,   // held until the handle is destroyed
  kBusy,    // another run holds it now
  kFailed,  // it cannot be had: no file may be made or written for it
};

// What a name leads to, its symbolic links followed; or, where a link is
// not followed, what stands at the name.
enum class FileKind {
  kNone,       // nothing, or a link to nothing
  kRegular,    // a regular file
  kDirectory,  // a directory
  kOther,      // a device, a FIFO, a socket
  kUnknown,    // cannot be found out: a loop of links, a folder not readable
  kLink,       // a symbolic link, not followed
};

// What stands at one name, a symbolic link not followed, or what an open
// file or folder is, as one look at it saw it.
struct Entry {
  FileKind kind = FileKind::kNone;
  std::uint64_t owner = 0;  // its owner's user id, where files have owners
  bool mine = true;         // the effective user's own (where files have no
                            // owners, every file is)
  std::uint64_t links = 0;  // how many names it has
  // Its permission bits, 07777, set-user-ID, set-group-ID and sticky among
  // them, where the platform has them.
  std::uint32_t mode = 0;
  // What tells it apart from every other file and folder of the machine:
  // its device and inode, in hexadecimal digits of a fixed width, so that
  // the order of two identities is that of those numbers (the standard
  // library alone: its canonical path, which a hard link does not share);
  // empty when it cannot be found out. Files::same_file compares two.
  std::string identity;

  // Whether it is a folder that is sticky and writable by others (the
  // system's temporary folder): there a user may make names of their own
  // among those of others, and remove only their own.
  bool open_sticky() const { return (mode & 01002) == 01002; }
};

// An existing file opened for writing, and what its descriptor showed.
struct ExistingFile {
  std::unique_ptr<OutputFile> file;
  Entry entry;
};

// What create_new() answers: the file, or null and whether that is because
// the name is taken, which a caller with a random name meets by drawing
// another one.
struct NewFile {
  std::unique_ptr<OutputFile> file;
  bool taken = false;
};

// What exchange() answers.
enum class Exchange {
  kDone,         // the two names swapped
  kNoTarget,     // nothing swapped: no file of the second name
  kUnsupported,  // nothing swapped: the platform or file system cannot
  kFailed,       // nothing swapped, for another reason
};

class Files {
 public:
  virtual ~Files() = default;

  // What `path` leads to.
  virtual FileKind kind(const std::filesystem::path& path);

  // The size the file system reports for `path`, or nothing.
  virtual std::optional<std::uintmax_t> file_size(
      const std::filesystem::path& path);

  // The regular file `path` opened for reading bytes unchanged, or null.
  // Where the platform can, the open never waits for a writer, and what it
  // opened is refused unless it is a regular file, whatever the name led to
  // when it was looked at before. Its bytes are mapped where the platform
  // maps files (os/image.h), else read.
  virtual std::unique_ptr<InputFile> open_input(
      const std::filesystem::path& path);

  // The folder `name` of `in` held open; with `in` null, `name` is counted
  // from the working folder, or is the root of an absolute path. `name` is
  // one part of a path, or ".", "..", and is not followed if it is a
  // symbolic link: a caller that walks a path follows its links itself.
  // Null when it is no folder or cannot be held. Holding creates and changes
  // nothing.
  virtual std::unique_ptr<Handle> open_folder(const Handle* in,
                                              const std::string& name);

  // What stands at `name` in `folder`, a symbolic link not followed: kind
  // kNone where nothing does. Nothing when it cannot be looked at.
  virtual std::optional<Entry> look(const Handle& folder,
                                    const std::string& name);
  // What the folder or file `held` is.
  virtual std::optional<Entry> look(const Handle& held);

  // What the symbolic link `name` of `folder` holds, unchanged: a relative
  // target counts from `folder`. Nothing when it is no link or cannot be
  // read.
  virtual std::optional<std::string> read_link(const Handle& folder,
                                               const std::string& name);

  // The names in `folder`, in no order, "." and ".." left out; nothing when
  // they cannot be read.
  virtual std::optional<std::vector<std::string>> names_in(
      const Handle& folder);

  // Calls `visit` with each name in `folder` as it is read, in no order, "."
  // and ".." left out, so that a large folder's names are never all held
  // at once; `visit` may remove the name it is given, and answers whether to
  // go on. False when the names cannot be read, whether or not `visit` was
  // called; a stop that `visit` asked for is no failure.
  virtual bool each_name(const Handle& folder,
                         const std::function<bool(const std::string&)>& visit);

  // The bytes of the regular file `name` of `folder`, not followed if it is
  // a symbolic link, when it holds `most` bytes at the most; nothing when it
  // is no such file or cannot be read.
  virtual std::optional<std::string> read_small_file(const Handle& folder,
                                                     const std::string& name,
                                                     std::size_t most);

  // The existing file `name` of `folder` held open, not followed if it is a
  // symbolic link: what the calls that copy a file's owner, attributes and
  // bits read, so that they read the file that look() saw, and, opened for
  // `writing` (never emptied), what a lock on the file is taken through.
  // Opening it changes nothing of it, a FIFO's other end included. Null on
  // failure.
  virtual std::unique_ptr<Handle> open_file(const Handle& folder,
                                            const std::string& name,
                                            bool writing = false);

  // Whether two identities (as Entry has them) are of one file: both known
  // and equal, or, where an identity is a name (the standard library alone),
  // names of one file, by a hard or a symbolic link.
  virtual bool same_file(const std::string& a, const std::string& b);

  // Whether an identity stays with its file when the file is renamed: true
  // but where an identity is a name (the standard library alone).
  virtual bool identity_stays_with_file();

  // Takes, without waiting, the lock that keeps runs that write the same
  // outputs apart, until `held` is destroyed: of a folder, the lock of the
  // runs that write into it; of a file opened for writing (written in
  // place), the lock of the runs that write it. Only those who may change
  // the outputs anyway can take it: a folder's is a lock on a file of its
  // own that a run makes, only those who may write the folder can write it,
  // and it is removed as the lock is let go; in a folder that is sticky and
  // writable by everyone, which keeps users' files apart already, each user
  // has one of their own. A file's is a lock that only its writers can
  // take. Where the platform has no such lock (the standard library alone),
  // kTaken and nothing done.
  virtual LockState try_lock(Handle& held);

  // The longest name a file may have in `folder`, in bytes.
  virtual std::size_t name_limit(const Handle& folder);

  // Creates `name` in `folder`, which must not exist yet (a symbolic link of
  // that name, dangling or not, counts as existing), for writing bytes
  // unchanged: readable and writable by its owner alone when `owner_only`,
  // else as the user's defaults (the umask) allow, never with a set-ID or
  // sticky bit; where the platform has no permission bits for others,
  // `owner_only` changes nothing. The file can be removed while it is open,
  // on Windows too. Null when it cannot be made, `taken` when a file (or a
  // link) of that name exists.
  virtual NewFile create_new(const Handle& folder, const std::string& name,
                             bool owner_only);

  // Makes the folder `name` in `folder`, which must not exist yet (a link of
  // that name counts as existing), as the user's defaults (the umask)
  // allow. False when it cannot be made, and then `*taken` when a file, a
  // folder or a link of that name exists.
  virtual bool make_folder(const Handle& folder, const std::string& name,
                           bool* taken);

  // Removes the empty folder `name` of `folder`; a folder already gone
  // counts as removed. False when it is still there.
  virtual bool remove_folder(const Handle& folder, const std::string& name);

  // Opens the existing file `name` of `folder` for writing without emptying
  // it, not followed if it is a symbolic link, and looks at it through what
  // was opened: from its start, or at its end where the platform only
  // appends (Windows, the standard library alone), which is its start once
  // emptied; appending also makes a file that has gone in the meantime. A
  // FIFO is opened without waiting for a reader (with none it cannot be
  // opened) where the platform can; the standard library alone cannot. Null
  // on failure.
  virtual ExistingFile open_existing(const Handle& folder,
                                     const std::string& name);

  // Empties the open file `to` and writes every byte of the file `from`
  // into it, from its start, then flushes it to the disk: for a file
  // rewritten in place, whose names all see its new bytes. False on
  // failure, when `to` may hold part of them.
  virtual bool copy_into(const Handle& from, OutputFile& to);

  // Gives the open file `to`, which this process made, the owner and group
  // of the file `from` where the process may set them (as root; an ordinary
  // user, the group, where it is one of theirs), and the extended attributes
  // of `from`, an access control list among them, where the platform has
  // them: best effort, as a text editor keeps them, so what cannot be given
  // is left as the file has it. Call before copy_permissions(): a change of
  // owner clears the set-user-ID bit.
  virtual void copy_owner_and_attributes(const Handle& from, OutputFile& to);

  // Gives the open file `to` the read, write and execute bits of the file
  // `from`, and never a set-ID or sticky bit, whatever `from` has. False on
  // failure.
  virtual bool copy_permissions(const Handle& from, OutputFile& to);
  // The same for the folder `to`, held, which this process made.
  virtual bool copy_permissions(const Handle& from, const Handle& to);

  // Swaps the files `a` and `b` of `folder` in one step: whoever reads
  // either name sees one of the two files, never neither.
  virtual Exchange exchange(const Handle& folder, const std::string& a,
                            const std::string& b);

  // Gives the file `from` of `folder` the name `to` in one step: whoever
  // reads `to` sees either the file it was or `from`, never neither. A file
  // `to` is replaced. False on failure.
  virtual bool rename(const Handle& folder, const std::string& from,
                      const std::string& to);

  // Removes the file `name` of `folder`. False when it is still there; a
  // file already gone counts as removed.
  virtual bool remove(const Handle& folder, const std::string& name);

  // Whether sync_file_system() can be had: where the platform flushes a
  // whole file system at once and reports every write-back that failed
  // there (Linux from 5.8 on). Where not, a caller flushes each file.
  virtual bool syncs_file_system();
  // Flushes to the disk every file of the file system that `held` stands
  // on, its folders' names among them, and answers whether every write-back
  // to that file system since `held` was opened succeeded: so a caller that
  // holds a folder before it writes any file there learns whether each one
  // it wrote reached the disk. False on failure, and where
  // syncs_file_system() is false.
  virtual bool sync_file_system(const Handle& held);

  // Flushes the names given in `folder` to the disk, so that they survive a
  // crash of the system. Where the platform or file system has no such
  // flush, true and nothing done. False on failure.
  virtual bool sync_folder(const Handle& folder);
};

// The real files.
Files& system_files();

}  // namespace quillet

#endif  // QUILLET_OS_FILES_H_
