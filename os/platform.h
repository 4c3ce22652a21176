// The few calls that differ between platforms, one small function each,
// with one file of them per platform, chosen by the build: platform_posix.cc,
// platform_windows.cc, and platform_std.cc, the standard library alone, for
// any other platform (and for a test build of the plain path); the last two
// share platform_runtime.cc for the calls they make alike. The mapped
// image (mapped_image.h) and the table of files a signal removes
// (signal_cleanup.h) are rooms of their own that build on these.

#ifndef QUILLET_OS_PLATFORM_H_
#define QUILLET_OS_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::platform {

// Which file of calls this build uses: "posix", "windows" or "std". For the
// tests of what one platform promises and another does not.
std::string_view name();

// Run first. Standard input, output or error that the caller left closed is
// opened on the null device, so that no listing opened later takes its
// descriptor (and the console's lines with it). A console pipe whose reader
// has gone makes a write fail instead of ending the process, and so does a
// listing that grows past the file size limit (ulimit -f). Where the
// platform has no such descriptors or signals, nothing.
void prepare_process();

// Makes `stream` (standard output) pass bytes unchanged, where the
// platform would otherwise turn LF into CR LF in it: for a page written
// there. Nothing elsewhere.
void binary_output(std::FILE* stream);

// A folder, or a file, held open: what the calls below that work relative
// to a folder go through (so that a name that fits there works however long
// the folder's own path is), and what the lock of a run is taken on. Closed,
// and its lock released, when destroyed. Which members mean what is the
// platform's own business.
struct Handle {
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle();

  std::intptr_t native = -1;  // a descriptor, a HANDLE; -1 when none
  std::intptr_t lock = 0;     // where the lock is an object of its own
  std::string path;           // as it was held
};

// The folder `path` (a file when `folder` is false) held open, for reading
// nothing: holding it creates and changes nothing. Null on failure.
std::unique_ptr<Handle> hold(const std::string& path, bool folder);

// What tells `held` apart from every other file and folder on the machine
// while it is held (its device and inode, in hexadecimal digits of a fixed
// width, so that the order of two identities is the order of those
// numbers); an empty string when that cannot be found out.
std::string identity(const Handle& held);

// Waits until no other process holds the lock of the file or folder `held`,
// then holds it until `held` is destroyed. The lock is advisory: it keeps
// out only what takes it too. Where the platform has no such lock, true
// and nothing done. False on failure.
bool lock(Handle& held);

// The longest name a file may have in `folder`, in bytes.
std::size_t name_limit(const Handle& folder);

// What create_new answers: the file, or null and whether a file (or a link)
// of that name exists.
struct Created {
  std::FILE* file = nullptr;
  bool taken = false;
};

// Creates the file `name` in `folder`, which must not exist yet, for
// writing bytes unchanged: readable and writable by its owner alone when
// `owner_only`, else as the user's defaults (the umask) allow. Where the
// platform has no permission bits for others, `owner_only` changes nothing.
// The file can be removed while it is open, on Windows too.
Created create_new(const Handle& folder, const std::string& name,
                   bool owner_only);

// Gives the file `name` of `folder`, which this process made, the owner and
// group of the file `from` where the process may set them, and the extended
// attributes of `from` (an access control list is one,
// system.posix_acl_access) where the platform has them, each as far as it
// can: best effort, nothing reported. Neither is followed if it is a
// symbolic link. Nothing on Windows and by the standard library alone.
void copy_owner_and_attributes(const std::string& from, const Handle& folder,
                               const std::string& name);

// Gives the file `name` of `folder` the permission bits of the file `from`.
bool copy_permissions(const std::string& from, const Handle& folder,
                      const std::string& name);

// Opens the existing `path` for writing without emptying it: from its start,
// or at its end where the platform only appends (Windows, the standard
// library alone), which is its start once it is emptied; appending also makes
// a file that has gone in the meantime. A FIFO is opened
// without waiting for a reader (with none it cannot be opened) where the
// platform can; the standard library alone cannot. Null on failure.
std::FILE* open_existing(const std::string& path);

// Writes what `file` holds back, then flushes the file to the disk, so that
// its bytes survive a crash of the system. Where the platform has no such
// flush, only the first. False on failure.
bool sync_file(std::FILE* file);

// Writes what `file` holds back and starts writing its bytes to the disk,
// without waiting for that: a later sync_file() then waits for less. Where
// the platform cannot start it alone, nothing but the first. A failure
// shows in the stream, or in that later flush.
void start_writeback(std::FILE* file);

// What exchange() answers.
enum class Exchange {
  kDone,         // the two names swapped
  kNoTarget,     // nothing swapped: no file of the second name
  kUnsupported,  // nothing swapped: the platform or file system cannot
  kFailed,       // nothing swapped, for another reason
};

// Swaps the files `a` and `b` of `folder` in one step: whoever reads either
// name sees one of the two files, never neither.
Exchange exchange(const Handle& folder, const std::string& a,
                  const std::string& b);

// Gives the file `from` of `folder` the name `to`, in one step: whoever
// reads `to` sees either the file it was or `from`, never neither. A file
// `to` is replaced.
bool rename(const Handle& folder, const std::string& from,
            const std::string& to);

// Removes the file `name` of `folder`; a file already gone counts as
// removed.
bool remove(const Handle& folder, const std::string& name);

// Flushes `folder` to the disk, so that the names given in it survive a
// crash of the system. Where the platform or file system has no such flush,
// true and nothing done.
bool sync_folder(const Handle& folder);

// The size and the times of the last change of a file's bytes and of
// anything about it, as the open file reports them: a file whose stamp has
// not changed holds the bytes it held, to the clock's resolution.
struct Stamp {
  std::uintmax_t size = 0;
  std::int64_t modified = 0;  // in the platform's own unit
  std::int64_t changed = 0;
  bool operator==(const Stamp&) const = default;
};

// The stamp of the open `file`; nothing where the platform cannot tell.
std::optional<Stamp> stamp(std::FILE* file);

// Whether the symbolic link `link`, which stands in the folder `folder`, may
// be followed by the rule of sticky folders open to everyone (see
// Files::may_follow_link): where the folder is sticky and writable by
// others, only when the link's owner is the effective user or the folder's
// owner. True where the platform has no such folders.
bool may_follow_link(const std::string& link, const std::string& folder);

// How many names (hard links) the existing file `path` has; 0 when that
// cannot be found out.
std::uintmax_t hard_link_count(const std::string& path);

// Has `remove_files` called on each signal that ends a run from outside,
// after which the process ends as that signal ends it: interrupt and
// termination; where the platform has them, hang-up and quit (POSIX), and
// Ctrl+Break and the closing of the console (Windows, where the call comes
// on a thread of its own). A signal that was ignored when this is called
// stays ignored, as a caller such as nohup asks. `remove_files` must be safe
// in a signal handler; no other of these signals breaks into it. Call once.
void catch_ending_signals(void (*remove_files)());

// Holds back the signals that catch_ending_signals() catches, on this
// thread, until release_ending_signals(): one that arrives in the meantime
// ends the process only then. Not nested: the signal room counts.
void hold_ending_signals();
void release_ending_signals();

// Removes the file `path` from inside a signal handler: by the call that is
// safe there where the platform names one. On Windows the file may still be
// open: create_new() opens it so that it can be removed.
void remove_in_handler(const char* path);

}  // namespace quillet::platform

#endif  // QUILLET_OS_PLATFORM_H_
