// The platform on Windows (built with mingw-w64): the members of Files that
// differ by platform, with those it defines as the standard library alone
// does in platform_runtime.cc, the process calls and the signal calls.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "os/files.h"
#include "os/platform.h"
#include "os/process.h"

namespace quillet {

std::string_view platform_name() { return "windows"; }

// No standard descriptor can be taken by a listing, and no pipe signal ends
// the process.
void prepare_process() {}

std::unique_ptr<OutputFile> console_output(std::FILE* stream) {
  return std::make_unique<FileSink>(stream);
}

void binary_output(std::FILE* stream) {
  // Fails only for a stream without a descriptor, which has no bytes to
  // turn.
  static_cast<void>(_setmode(_fileno(stream), _O_BINARY));
}

unsigned usable_cpus() {
  // The processors of the process's affinity mask, in its processor group;
  // the machine's where it cannot be had.
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask,
                             &system_mask) != 0 &&
      process_mask != 0) {
    return static_cast<unsigned>(
        std::popcount(static_cast<std::uint64_t>(process_mask)));
  }
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus > 0 ? cpus : 1;
}

namespace {

namespace fs = std::filesystem;

HANDLE handle_of(const Handle& held) {
  return reinterpret_cast<HANDLE>(held.native);
}

// The path of `name` in `folder`: Windows calls here work on paths.
std::string in(const Handle& folder, const std::string& name) {
  return (fs::path(folder.path) / name).string();
}

void (*remove_files_on_event)() = nullptr;

// Held while the ending signals are held; the console's handler, which runs
// on a thread of its own, takes it before it removes anything. Never
// destroyed: the handler holds it as the process ends.
CRITICAL_SECTION* hold_lock() {
  static CRITICAL_SECTION lock;
  static const bool ready = [] {
    InitializeCriticalSection(&lock);
    return true;
  }();
  static_cast<void>(ready);
  return &lock;
}

BOOL WINAPI remove_files_and_end(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  // Not released: no step that the main thread begins from now on makes a
  // file or gives one a name.
  EnterCriticalSection(hold_lock());
  remove_files_on_event();
  // Ended here, with the status the system's own handler gives, as a signal
  // ends a POSIX process: without the exit's flush of the C streams, whose
  // locks the main thread, stopped anywhere, may hold.
  static_cast<void>(TerminateProcess(GetCurrentProcess(),
                                     static_cast<UINT>(STATUS_CONTROL_C_EXIT)));
  return TRUE;
}

}  // namespace

Handle::~Handle() {
  if (lock != 0) {
    const HANDLE mutex = reinterpret_cast<HANDLE>(lock);
    static_cast<void>(ReleaseMutex(mutex));
    static_cast<void>(CloseHandle(mutex));
  }
  if (native != -1) static_cast<void>(CloseHandle(handle_of(*this)));
}

namespace {

// Opens `path` for telling which file it is, asking no access and allowing
// every sharing; a link (a reparse point) is opened itself, not followed.
// FILE_FLAG_BACKUP_SEMANTICS is what opens a folder.
HANDLE open_to_look(const std::string& path) {
  return CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// What the open `handle` is.
std::optional<Entry> entry_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == 0) return std::nullopt;
  Entry entry;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    entry.kind = FileKind::kLink;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry.kind = FileKind::kDirectory;
  } else if (GetFileType(handle) == FILE_TYPE_DISK) {
    entry.kind = FileKind::kRegular;
  } else {
    entry.kind = FileKind::kOther;
  }
  // The C runtime's stat answers 1 link for every file on Windows.
  entry.links = info.nNumberOfLinks;
  entry.mode =
      (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  char digits[8 + 1 + 16 + 1];
  static_cast<void>(
      std::snprintf(digits, sizeof digits, "%08lx:%08lx%08lx",
                    static_cast<unsigned long>(info.dwVolumeSerialNumber),
                    static_cast<unsigned long>(info.nFileIndexHigh),
                    static_cast<unsigned long>(info.nFileIndexLow)));
  entry.identity = digits;
  return entry;
}

// A handle of the file or folder `path`, for looking at, or null.
std::unique_ptr<Handle> held_to_look(const std::string& path) {
  const HANDLE file = open_to_look(path);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  auto held = std::make_unique<Handle>();
  held->native = reinterpret_cast<std::intptr_t>(file);
  held->path = path;
  return held;
}

}  // namespace

std::unique_ptr<Handle> Files::open_folder(const Handle* in,
                                           const std::string& name) {
  const std::string path =
      in == nullptr ? name : (fs::path(in->path) / name).string();
  std::unique_ptr<Handle> held = held_to_look(path);
  if (held == nullptr) return nullptr;
  const std::optional<Entry> entry = entry_of(handle_of(*held));
  if (!entry || entry->kind != FileKind::kDirectory) return nullptr;
  return held;
}

std::optional<Entry> Files::look(const Handle& folder,
                                 const std::string& name) {
  const HANDLE file = open_to_look(in(folder, name));
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return Entry{};
    }
    return std::nullopt;
  }
  std::optional<Entry> entry = entry_of(file);
  static_cast<void>(CloseHandle(file));
  return entry;
}

std::optional<Entry> Files::look(const Handle& held) {
  return entry_of(handle_of(held));
}

std::string platform::identity_of(std::FILE* file,
                                  const std::string& /*path*/) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return {};
  const std::optional<Entry> entry = entry_of(handle);
  return entry ? entry->identity : std::string();
}

std::unique_ptr<Handle> Files::open_file(const Handle& folder,
                                         const std::string& name,
                                         bool writing) {
  if (!writing) return held_to_look(in(folder, name));
  const std::string path = in(folder, name);
  const HANDLE file = CreateFileA(
      path.c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  auto held = std::make_unique<Handle>();
  held->native = reinterpret_cast<std::intptr_t>(file);
  held->path = path;
  return held;
}

bool Files::same_file(const std::string& a, const std::string& b) {
  return !a.empty() && a == b;
}

bool Files::identity_stays_with_file() { return true; }

LockState Files::try_lock(Handle& held) {
  const std::optional<Entry> entry = look(held);
  if (!entry || entry->identity.empty()) return LockState::kFailed;
  if (entry->kind != FileKind::kDirectory) {
    // A file written in place: a lock of one byte far past any end of the
    // file, which only a handle open for writing takes, and which keeps no
    // byte of the file from being read or written.
    OVERLAPPED beyond = {};
    beyond.Offset = 0xFFFFFFFE;
    beyond.OffsetHigh = 0x7FFFFFFF;
    if (LockFileEx(handle_of(held),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &beyond) != 0) {
      return LockState::kTaken;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? LockState::kBusy
                                                  : LockState::kFailed;
  }
  // LockFileEx locks byte ranges of files, not a folder: the lock is a mutex
  // named after the folder's identity, which every process of the machine
  // that names it shares. One that a process that died still held is handed
  // on, abandoned.
  const std::string& id = entry->identity;
  HANDLE mutex =
      CreateMutexA(nullptr, FALSE, ("Global\\quillet-" + id).c_str());
  if (mutex == nullptr) {
    mutex = CreateMutexA(nullptr, FALSE, ("Local\\quillet-" + id).c_str());
  }
  if (mutex == nullptr) return LockState::kFailed;
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    static_cast<void>(CloseHandle(mutex));
    return waited == WAIT_TIMEOUT ? LockState::kBusy : LockState::kFailed;
  }
  held.lock = reinterpret_cast<std::intptr_t>(mutex);
  return LockState::kTaken;
}

std::size_t Files::name_limit(const Handle& folder) {
  static_cast<void>(folder);
  return MAX_PATH - 5;  // 255, what NTFS and FAT's long names allow
}

NewFile Files::create_new(const Handle& folder, const std::string& name,
                          bool owner_only) {
  // Windows has no permission bits for others to lose.
  static_cast<void>(owner_only);
  // Shared for deleting, which the C runtime's _open does not do: the
  // console's handler removes the file while it is open, and it goes once
  // the process has ended.
  const HANDLE handle =
      CreateFileA(in(folder, name).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return {
        .file = nullptr,
        .taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS};
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                 _O_WRONLY | _O_BINARY);
  if (fd == -1) {
    static_cast<void>(CloseHandle(handle));
    return {};
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) {
    static_cast<void>(_close(fd));
    return {};
  }
  return {.file = std::make_unique<FileSink>(file, true, in(folder, name))};
}

bool FileSink::empty() {
  return file_ != nullptr && std::fflush(file_) == 0 &&
         _chsize_s(_fileno(file_), 0) == 0 &&
         std::fseek(file_, 0, SEEK_SET) == 0;
}

std::intptr_t FileSink::native() const {
  return file_ == nullptr ? -1 : _get_osfhandle(_fileno(file_));
}

bool FileSink::sync() {
  // _commit is FlushFileBuffers on the file's handle.
  return file_ != nullptr && std::fflush(file_) == 0 &&
         _commit(_fileno(file_)) == 0;
}

// NTFS writes its own journal of names; a folder cannot be flushed on its
// own.
bool Files::sync_folder(const Handle& folder) {
  static_cast<void>(folder);
  return true;
}

std::optional<platform::Stamp> platform::stamp(std::FILE* file) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
  if (handle == INVALID_HANDLE_VALUE || GetFileSizeEx(handle, &size) == 0 ||
      GetFileInformationByHandleEx(handle, FileBasicInfo, &basic,
                                   sizeof basic) == 0) {
    return std::nullopt;
  }
  return platform::Stamp{.size = static_cast<std::uintmax_t>(size.QuadPart),
                         .modified = basic.LastWriteTime.QuadPart,
                         .changed = basic.ChangeTime.QuadPart};
}

void platform::catch_ending_signals(void (*remove_files)()) {
  remove_files_on_event = remove_files;
  // A process started with Ctrl+C ignored is not called for it at all.
  static_cast<void>(SetConsoleCtrlHandler(remove_files_and_end, TRUE));
}

void platform::hold_ending_signals() { EnterCriticalSection(hold_lock()); }

void platform::release_ending_signals() { LeaveCriticalSection(hold_lock()); }

void platform::remove_in_handler(const char* path) {
  static_cast<void>(DeleteFileA(path));
}

}  // namespace quillet
