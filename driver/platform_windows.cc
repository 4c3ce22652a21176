// The platform calls on Windows (built with mingw-w64), with those it makes
// as the standard library alone does in platform_runtime.cc.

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

#include <cerrno>
#include <cstdio>

#include "driver/platform.h"

namespace quillet::platform {

std::string_view name() { return "windows"; }

// No standard descriptor can be taken by a listing, and no pipe signal ends
// the process.
void prepare_process() {}

void binary_output(std::FILE* stream) {
  // Fails only for a stream without a descriptor, which has no bytes to
  // turn.
  static_cast<void>(_setmode(_fileno(stream), _O_BINARY));
}

Created create_new(const std::string& path, bool owner_only) {
  // The C runtime that mingw-w64 links by default knows no "x" in fopen.
  // Windows has no permission bits for others to lose.
  static_cast<void>(owner_only);
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
  if (fd == -1) return {.taken = errno == EEXIST};
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) static_cast<void>(_close(fd));
  return {.file = file};
}

std::uintmax_t hard_link_count(const std::string& path) {
  // The C runtime's stat answers 1 link for every file on Windows.
  const HANDLE file = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  static_cast<void>(CloseHandle(file));
  return known ? info.nNumberOfLinks : 0;
}

}  // namespace quillet::platform
