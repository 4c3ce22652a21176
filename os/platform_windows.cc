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

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "os/files.h"
#include "os/platform.h"
#include "os/process.h"

namespace quillet {

std::string_view platform_name() { return "windows"; }

// No standard descriptor can be taken by a listing, and no pipe signal ends
// the process.
PreparedProcess prepare_process() { return {}; }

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

// The path of `name` in `folder`, as the folder was given and shown:
// Windows calls here work on paths, each one through wide().
std::string in(const Handle& folder, const std::string& name) {
  return (fs::path(folder.path) / name).string();
}

// `path`, in the code page of the program's arguments, for the wide calls
// of Windows: absolute and in the extended form ("\\?\C:\folder\name",
// "\\?\UNC\server\share\name"), which no MAX_PATH limits, so that every
// name that fits in a folder fits there with its temporary too, however
// long the folder's path. The form takes a path as it is, so it is made
// from the full path that Windows itself would make of `path`: "." and ".."
// resolved, '/' as '\\'. Empty when it cannot be had.
std::wstring wide(const std::string& path) {
  if (path.empty()) return {};
  const int length = MultiByteToWideChar(
      CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring given(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                          given.data(), length) != length) {
    return {};
  }
  constexpr std::wstring_view kExtended = L"\\\\?\\";
  if (given.starts_with(kExtended)) return given;
  // Answers the room it needs, its NUL included, while `full` is too
  // small, and then the length it wrote.
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetFullPathNameW(
        given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (got == 0) return {};
    if (got < full.size()) {
      full.resize(got);
      break;
    }
    full.resize(got);
  }
  if (full.starts_with(L"\\\\.\\")) return full;  // a device's own
  if (full.starts_with(L"\\\\")) {
    return std::wstring(kExtended) + L"UNC\\" + full.substr(2);
  }
  return std::wstring(kExtended) + full;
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
  return CreateFileW(wide(path).c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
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
  const HANDLE file = CreateFileW(
      wide(path).c_str(), GENERIC_WRITE,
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
      CreateFileW(wide(in(folder, name)).c_str(), GENERIC_WRITE,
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
  // The console's handler runs on a thread of its own, where a call may
  // take memory as on any other.
  static_cast<void>(DeleteFileW(wide(path).c_str()));
}

void platform::remove_folder_in_handler(const char* path) {
  const std::wstring folder = wide(path);
  WIN32_FIND_DATAW found;
  const HANDLE names = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (names != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") {
        static_cast<void>(DeleteFileW((folder + L"\\" + name).c_str()));
      }
    } while (FindNextFileW(names, &found) != 0);
    static_cast<void>(FindClose(names));
  }
  static_cast<void>(RemoveDirectoryW(folder.c_str()));
}

namespace {

// Whether the last error says that nothing is at the path.
bool nothing_there() {
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::optional<std::vector<std::string>> Files::names_in(const Handle& folder) {
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileW((wide(folder.path) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<std::string> names;
  bool whole = true;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const int length = WideCharToMultiByte(CP_ACP, 0, name.data(),
                                           static_cast<int>(name.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length <= 0 ||
        WideCharToMultiByte(CP_ACP, 0, name.data(),
                            static_cast<int>(name.size()), narrow.data(),
                            length, nullptr, nullptr) != length) {
      whole = false;
      break;
    }
    names.push_back(std::move(narrow));
  } while (FindNextFileW(search, &found) != 0);
  if (whole && GetLastError() != ERROR_NO_MORE_FILES) whole = false;
  static_cast<void>(FindClose(search));
  if (!whole) return std::nullopt;
  return names;
}

std::optional<std::string> Files::read_small_file(const Handle& folder,
                                                  const std::string& name,
                                                  std::size_t most) {
  const std::wstring path = wide(in(folder, name));
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                     FILE_ATTRIBUTE_DEVICE)) != 0) {
    return std::nullopt;
  }
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return std::nullopt;
  std::optional<std::string> bytes = platform::read_whole(file, most);
  static_cast<void>(std::fclose(file));
  return bytes;
}

bool Files::copy_into(const Handle& from, OutputFile& to) {
  // Read by its path: the handle held to look at it reads nothing.
  std::FILE* file = _wfopen(wide(from.path).c_str(), L"rb");
  if (file == nullptr) return false;
  const bool copied = platform::copy_stream(file, to);
  static_cast<void>(std::fclose(file));
  return copied;
}

ExistingFile Files::open_existing(const Handle& folder,
                                  const std::string& name) {
  // Looked at first, then opened: the C runtime opens a stream by name.
  std::optional<Entry> entry = look(folder, name);
  if (!entry) return {};
  // Appending writes from the start of a file that is empty when writing
  // begins, and opening for appending never empties it.
  std::FILE* file = _wfopen(wide(in(folder, name)).c_str(), L"ab");
  if (file == nullptr) return {};
  return {.file = std::make_unique<FileSink>(file, false, in(folder, name)),
          .entry = *std::move(entry)};
}

bool Files::copy_permissions(const Handle& from, OutputFile& to) {
  // Of Windows' attributes, the one that stands for a permission bit:
  // read-only. Read and given through what is open.
  BY_HANDLE_FILE_INFORMATION source;
  BY_HANDLE_FILE_INFORMATION target;
  const HANDLE written = reinterpret_cast<HANDLE>(to.native());
  if (written == INVALID_HANDLE_VALUE ||
      GetFileInformationByHandle(handle_of(from), &source) == 0 ||
      GetFileInformationByHandle(written, &target) == 0) {
    return false;
  }
  DWORD attributes = target.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL;
  attributes = (source.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0
                   ? attributes | FILE_ATTRIBUTE_READONLY
                   : attributes & ~FILE_ATTRIBUTE_READONLY;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  // Times of 0 are left as they are.
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = attributes;
  return SetFileInformationByHandle(written, FileBasicInfo, &basic,
                                    sizeof basic) != 0;
}

bool Files::copy_permissions(const Handle& /*from*/, const Handle& /*to*/) {
  // A folder's read-only attribute means nothing to its files on Windows.
  return true;
}

bool Files::make_folder(const Handle& folder, const std::string& name,
                        bool* taken) {
  if (CreateDirectoryW(wide(in(folder, name)).c_str(), nullptr) != 0) {
    return true;
  }
  if (taken != nullptr) *taken = GetLastError() == ERROR_ALREADY_EXISTS;
  return false;
}

bool Files::remove_folder(const Handle& folder, const std::string& name) {
  return RemoveDirectoryW(wide(in(folder, name)).c_str()) != 0 ||
         nothing_there();
}

// Windows cannot swap two files: answers only whether `b` is there.
Exchange Files::exchange(const Handle& folder, const std::string& a,
                         const std::string& b) {
  static_cast<void>(a);
  if (GetFileAttributesW(wide(in(folder, b)).c_str()) !=
      INVALID_FILE_ATTRIBUTES) {
    return Exchange::kUnsupported;
  }
  return nothing_there() ? Exchange::kNoTarget : Exchange::kFailed;
}

bool Files::rename(const Handle& folder, const std::string& from,
                   const std::string& to) {
  return MoveFileExW(wide(in(folder, from)).c_str(),
                     wide(in(folder, to)).c_str(),
                     MOVEFILE_REPLACE_EXISTING) != 0;
}

bool Files::remove(const Handle& folder, const std::string& name) {
  const std::wstring path = wide(in(folder, name));
  if (DeleteFileW(path.c_str()) != 0 || nothing_there()) return true;
  // Windows refuses to remove a read-only file, as an earlier listing whose
  // attribute the new one took is: the files removed here are the run's own
  // to remove, so the attribute is cleared first, and set again when the
  // removal fails all the same.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) ==
          0) {
    return false;
  }
  if (DeleteFileW(path.c_str()) != 0) return true;
  static_cast<void>(SetFileAttributesW(path.c_str(), attributes));
  return false;
}

}  // namespace quillet
