// The scratch file on Windows: a new file of the temporary folder
// (GetTempPathW) under a random name, opened with no sharing, so that no
// other program can open it, and FILE_FLAG_DELETE_ON_CLOSE, so that the
// system removes it when its handle closes, as the process ends, by a kill
// too; FILE_ATTRIBUTE_TEMPORARY keeps its bytes in memory while there is
// room. Reads and writes name their offset (OVERLAPPED on a handle opened
// for plain calls), so that reads from several threads need no lock.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "os/scratch_file.h"

namespace quillet {

namespace {

// The most one ReadFile or WriteFile call is asked for, within a DWORD.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

// A new file of the temporary folder, removed when closed; or
// INVALID_HANDLE_VALUE.
HANDLE open_unnamed() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return INVALID_HANDLE_VALUE;
  std::mt19937_64 random{std::random_device{}()};
  // Random names: one taken is met by another draw, a few times over.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring name(folder, length);
    name += L"quillet-scratch-";
    for (std::uint64_t bits = random(), k = 0; k < 16; ++k, bits >>= 4) {
      name += L"0123456789abcdef"[bits & 15];
    }
    name += L".tmp";
    const HANDLE file = CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

class WindowsScratchFile final : public ScratchFile {
 public:
  WindowsScratchFile() = default;
  WindowsScratchFile(const WindowsScratchFile&) = delete;
  WindowsScratchFile& operator=(const WindowsScratchFile&) = delete;
  ~WindowsScratchFile() override {
    const HANDLE file = file_.load();
    if (file != INVALID_HANDLE_VALUE) static_cast<void>(CloseHandle(file));
  }

  std::optional<std::uint64_t> append(std::string_view bytes) override {
    const std::scoped_lock lock(mutex_);
    if (failed_) return std::nullopt;
    HANDLE file = file_.load(std::memory_order_relaxed);
    if (file == INVALID_HANDLE_VALUE) {
      file = open_unnamed();
      if (file == INVALID_HANDLE_VALUE) {
        failed_ = true;
        return std::nullopt;
      }
      file_.store(file, std::memory_order_release);
    }
    const std::uint64_t start = end_;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD ask = static_cast<DWORD>(bytes.size() - done < kMostPerCall
                                               ? bytes.size() - done
                                               : kMostPerCall);
      OVERLAPPED where = at(start + done);
      DWORD wrote = 0;
      if (!WriteFile(file, bytes.data() + done, ask, &wrote, &where) ||
          wrote == 0) {
        failed_ = true;
        return std::nullopt;
      }
      done += wrote;
    }
    end_ += bytes.size();
    return start;
  }

  bool read(std::uint64_t offset, std::size_t size, char* into) override {
    const HANDLE file = file_.load(std::memory_order_acquire);
    if (file == INVALID_HANDLE_VALUE) return size == 0;
    std::size_t done = 0;
    while (done < size) {
      const DWORD ask = static_cast<DWORD>(
          size - done < kMostPerCall ? size - done : kMostPerCall);
      OVERLAPPED where = at(offset + done);
      DWORD got = 0;
      if (!ReadFile(file, into + done, ask, &got, &where) || got == 0) {
        return false;
      }
      done += got;
    }
    return true;
  }

 private:
  std::mutex mutex_;  // guards the appends
  std::atomic<HANDLE> file_{INVALID_HANDLE_VALUE};
  bool failed_ = false;
  std::uint64_t end_ = 0;  // where the next append starts
};

}  // namespace

std::unique_ptr<ScratchFile> make_scratch_file() {
  return std::make_unique<WindowsScratchFile>();
}

}  // namespace quillet
