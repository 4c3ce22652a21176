// Whole files as byte strings, for the tests that run the converter on real
// files: binary mode both ways, so that the bytes are exactly those of the
// file on every platform.

#ifndef QUILLET_TESTS_FILE_BYTES_H_
#define QUILLET_TESTS_FILE_BYTES_H_

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quillet::testing {

// Empty when the file cannot be read.
inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates or empties the file, then writes `bytes`.
inline void write_bytes(const std::filesystem::path& path,
                        const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace quillet::testing

#endif  // QUILLET_TESTS_FILE_BYTES_H_
