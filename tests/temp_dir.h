// A fresh directory for one test under the system's temporary directory
// (TMPDIR, or TMP and TEMP on Windows), removed with everything in it when
// the test ends. Listing names are formed at the first full stop of the whole
// argument, and the temporary directory's path may hold one: a test that
// needs the listings beside its input changes into the directory and names
// files relative to it.

#ifndef QUILLET_TESTS_TEMP_DIR_H_
#define QUILLET_TESTS_TEMP_DIR_H_

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace quillet::testing {

class TempDir {
 public:
  TempDir() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    std::random_device seed;
    std::mt19937_64 random(seed());
    // create_directory answers false for a name that is taken: draw again.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate =
          base / ("quillet-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate, ec)) {
        path_ = std::move(candidate);
        return;
      }
      if (ec) return;
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }

  // Empty when the directory could not be made.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_TEMP_DIR_H_
