// The few calls that the portable parts of os/ (files.cc, signal_cleanup.cc)
// make and that each platform makes its own way, defined in the platform's
// file beside the members of Files, and what files.cc offers those files. Not
// for code outside os/: everything else reaches the system through Files
// (files.h), process.h and signal_cleanup.h.

#ifndef QUILLET_OS_PLATFORM_H_
#define QUILLET_OS_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "os/files.h"

namespace quillet::platform {

// The help file read from `file`, a C stream open for reading bytes
// unchanged, which it owns from now on, opened by `path`: mapped where the
// platform maps files, else read, and stamped (files.cc).
std::unique_ptr<InputFile> input_over(std::FILE* file, std::string path);

// The bytes of `file` from where it stands to its end, when they are `most`
// at the most; and a copy of them into `to`, emptied first and flushed to
// the disk after. For the platforms that read a file through a C stream.
// Neither closes `file`.
std::optional<std::string> read_whole(std::FILE* file, std::size_t most);
bool copy_stream(std::FILE* file, OutputFile& to);

// What tells the open `file` apart from every other file, as Entry has it;
// `path`, by which it was opened, for a platform that can only tell by that.
std::string identity_of(std::FILE* file, const std::string& path);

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

// Whether the stamp of the open `file` changes when another program changes
// its bytes through a shared mapping of the file, as it does for a write.
// False where the file system may leave the times as they were (Linux's
// tmpfs, an overlay whose layers may be of it) or cannot be told: there only
// the bytes themselves show such a change.
bool stamp_sees_mapped_writes(std::FILE* file);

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
// open: Files::create_new() opens it so that it can be removed.
void remove_in_handler(const char* path);
// The same for the folder `path`, with the files in it: by calls that are
// safe there, where the platform has them; else only an empty folder.
void remove_folder_in_handler(const char* path);

}  // namespace quillet::platform

#endif  // QUILLET_OS_PLATFORM_H_
