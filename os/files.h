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
#include <memory>
#include <optional>
#include <span>
#include <string>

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
};

// A file being written. Closes in its destructor if close() has not, on a
// path that has already failed, so without a report.
class OutputFile : public ByteSink {
 public:
  // Writes every byte held back and flushes the file to the disk, so that
  // its bytes survive a crash of the system. False on failure.
  virtual bool sync() = 0;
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
  // that the flush at the end has little left to wait for.
  explicit FileSink(std::FILE* file, bool flushed = false)
      : file_(file), flushed_(flushed) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() override;

  using ByteSink::write;
  bool write(const char* data, std::size_t size) override;
  // Where the platform has no flush to the disk, only the C stream's.
  bool sync() override;
  bool close() override;

 private:
  // Starts writing what the stream holds to the disk without waiting for
  // it; where the platform cannot, only the C stream's flush.
  void start_writeback();

  std::FILE* file_;  // null once closed
  bool flushed_;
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
  std::string path;           // as it was held
};

// What a name leads to, its symbolic links followed.
enum class FileKind {
  kNone,       // nothing, or a link to nothing
  kRegular,    // a regular file
  kDirectory,  // a directory
  kOther,      // a device, a FIFO, a socket
  kUnknown,    // cannot be found out: a loop of links, a folder not readable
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

  // What the symbolic link `path` holds, unchanged: a relative target counts
  // from the link's own folder. Nothing when `path` is no symbolic link.
  virtual std::optional<std::filesystem::path> link_target(
      const std::filesystem::path& path);

  // Whether the symbolic link `link` may be followed by the rule that Linux
  // applies in folders that are sticky and writable by everyone, such as the
  // system's temporary folder (its fs.protected_symlinks), whatever the
  // system's own setting: there, only a link owned by the effective user or
  // by the folder's owner. Elsewhere, and where the platform has no such
  // folders (Windows, the standard library alone), true. False when the
  // link or its folder cannot be looked at.
  virtual bool may_follow_link(const std::filesystem::path& link);

  // Whether `a` and `b` are one file: both exist and are one (by a hard or
  // symbolic link), or neither exists and both name one place once the links
  // in their folders are followed, so that creating the one makes the other.
  virtual bool same_file(const std::filesystem::path& a,
                         const std::filesystem::path& b);

  // How many names (hard links) the existing file `path` has; 0 when that
  // cannot be found out.
  virtual std::uintmax_t link_count(const std::filesystem::path& path);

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

  // The folder `path` (the file, when `folder` is false) held open, for
  // reading nothing: holding creates and changes nothing. Null when it
  // cannot be held.
  virtual std::unique_ptr<Handle> hold(const std::filesystem::path& path,
                                       bool folder);

  // What tells `held` apart from every other file and folder on the machine
  // while it is held (its device and inode, in hexadecimal digits of a fixed
  // width), in an order that every run shares; empty when that cannot be
  // found out.
  virtual std::string identity(const Handle& held);

  // Waits until no other process holds the lock of `held`, then holds it
  // until `held` is destroyed. The lock is advisory: it keeps out only what
  // takes it too. Where the platform has no such lock (the standard library
  // alone), true and nothing done. False on failure.
  virtual bool lock(Handle& held);

  // The longest name a file may have in `folder`, in bytes.
  virtual std::size_t name_limit(const Handle& folder);

  // Creates `name` in `folder`, which must not exist yet (a symbolic link of
  // that name, dangling or not, counts as existing), for writing bytes
  // unchanged: readable and writable by its owner alone when `owner_only`,
  // else as the user's defaults (the umask) allow; where the platform has no
  // permission bits for others, `owner_only` changes nothing. The file can
  // be removed while it is open, on Windows too. Null when it cannot be
  // made, `taken` when a file (or a link) of that name exists.
  virtual NewFile create_new(const Handle& folder, const std::string& name,
                             bool owner_only);

  // Opens the existing `path` for writing without emptying it: from its
  // start, or at its end where the platform only appends (Windows, the
  // standard library alone), which is its start once empty() has emptied
  // it; appending also makes a file that has gone in the meantime. A FIFO
  // is opened without waiting for a reader (with none it cannot be opened)
  // where the platform can; the standard library alone cannot. Null on
  // failure.
  virtual std::unique_ptr<OutputFile> open_existing(
      const std::filesystem::path& path);

  // Empties the existing file `path` where it stands. False on failure.
  virtual bool empty(const std::filesystem::path& path);

  // Gives the file `name` of `folder`, which this process made, the owner
  // and group of the file `from` where the process may set them (as root),
  // and the extended attributes of `from`, an access control list among
  // them, where the platform has them: best effort, as a text editor keeps
  // them, so what cannot be given is left as the file has it. Neither is
  // followed if it is a symbolic link. Call before copy_permissions(): a
  // change of owner clears the set-user-ID bit.
  virtual void copy_owner_and_attributes(const std::filesystem::path& from,
                                         const Handle& folder,
                                         const std::string& name);

  // Gives the file `name` of `folder` the permission bits of `from`. False
  // on failure.
  virtual bool copy_permissions(const std::filesystem::path& from,
                                const Handle& folder, const std::string& name);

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

  // Flushes the names given in `folder` to the disk, so that they survive a
  // crash of the system. Where the platform or file system has no such
  // flush, true and nothing done. False on failure.
  virtual bool sync_folder(const Handle& folder);
};

// The real files.
Files& system_files();

}  // namespace quillet

#endif  // QUILLET_OS_FILES_H_
