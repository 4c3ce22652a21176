// End-to-end runs of the built program. Each folder beside this file holds a
// help file, input.ihp, and the exact bytes that "quillet input.ihp" must
// write there and print (make_cases.sh spells them out); the runner converts
// a copy in a fresh directory and compares all four byte for byte. A second
// test converts the bundled sample by its full path.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/expected_banner.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh directory under the system's temporary one, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quillet-XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Runs the program in `dir` with `argument`; its standard output goes to
// dir/console.out. Answers the exit status, or -1 when it did not exit.
int run_quillet(const fs::path& dir, const std::string& argument) {
  const std::string command = "cd " + quoted(dir.string()) + " && " +
                              quoted(QUILLET_BINARY) + " " + quoted(argument) +
                              " > console.out";
  const int status = std::system(command.c_str());
  return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

const std::string kBanner(testing::kExpectedBanner);

TEST(Golden, CasesConvertByteForByte) {
  const fs::path root = fs::path(QUILLET_SOURCE_DIR) / "tests" / "golden";
  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (fs::exists(entry.path() / "input.ihp")) cases.push_back(entry.path());
  }
  ASSERT_GE(cases.size(), 4u) << "case folders missing under " << root;

  for (const fs::path& folder : cases) {
    SCOPED_TRACE(folder.filename().string());
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    fs::copy_file(folder / "input.ihp", dir.path() / "input.ihp");
    EXPECT_EQ(run_quillet(dir.path(), "input.ihp"), 0);
    const struct {
      const char* expected;
      const char* written;
    } files[] = {{"contents.toc", "input.toc"},
                 {"text.txt", "input.txt"},
                 {"index.idx", "input.idx"},
                 {"console.txt", "console.out"}};
    for (const auto& file : files) {
      SCOPED_TRACE(file.expected);
      ASSERT_TRUE(fs::exists(dir.path() / file.written));
      EXPECT_EQ(read_bytes(dir.path() / file.written),
                read_bytes(folder / file.expected));
    }
  }
}

TEST(Golden, ConvertsTheBundledSample) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // The listing names are formed at the argument's first full stop, so the
  // directory must hold none.
  ASSERT_EQ(dir.path().string().find('.'), std::string::npos) << dir.path();
  const fs::path input = dir.path() / "sample.ihp";
  fs::copy_file(fs::path(QUILLET_SOURCE_DIR) / "examples" / "sample.ihp",
                input);

  ASSERT_EQ(run_quillet(dir.path(), input.string()), 0);

  const std::string rule(79, '-');
  const std::string toc = read_bytes(dir.path() / "sample.toc");
  const std::string txt = read_bytes(dir.path() / "sample.txt");
  const std::string idx = read_bytes(dir.path() / "sample.idx");
  EXPECT_EQ(toc.substr(0, 161), "Table of Contents" + std::string(58, ' ') +
                                    "Page\n" + rule + "\n\n");
  EXPECT_NE(toc.find("\r\nIntroduction" + std::string(66, ' ') + "1\r\n"),
            std::string::npos);
  EXPECT_EQ(txt.substr(0, 164), "Introduction" + std::string(61, ' ') +
                                    "Page 1\r\n" + rule + "\r\n\r\n");
  EXPECT_EQ(idx.substr(0, 163),
            "Index" + std::string(70, ' ') + "Page\n" + rule + "\n\n\r\n");

  EXPECT_EQ(read_bytes(dir.path() / "console.out"),
            kBanner + "Size of input file " + input.string() + " is " +
                std::to_string(fs::file_size(input)) + " bytes!\n" +
                "\n1: Introduction\n2: Running the converter"
                "\n3: The three listings\n4: index basics\n\n"
                "Sorting index: 2   \rSorting index: 1   \r"
                "Sorting index: 0   \r");
}

}  // namespace
}  // namespace quillet
