// A fresh directory for one test, removed with everything in it when the
// test ends. Its path holds no full stop, since listing names are formed at
// the first full stop of the whole path.

#ifndef QUILLET_TESTS_TEMP_DIR_H_
#define QUILLET_TESTS_TEMP_DIR_H_

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace quillet::testing {

class TempDir {
 public:
  TempDir() {
    std::string templ = "/tmp/quilletXXXXXX";
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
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
