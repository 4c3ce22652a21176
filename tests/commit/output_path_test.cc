// Tests of the walk of an output's path (commit/output_path.h) on real
// folders and links: where a name leads, and the links that the rule of
// sticky folders open to everyone forbids following, at the end of a path
// and in a folder part of it.

#include "commit/output_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "os/files.h"
#include "os/process.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Makes a symbolic link, or answers false where the platform's library
// makes none.
bool make_symlink(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  return !ec;
}

TEST(OutputPlace, WhereANameLeads) {
  const testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const fs::path root = dir.path();
  fs::create_directories(root / "a" / "b");
  testing::write_bytes(root / "a" / "f", "bytes");
  const struct {
    const char* name;
    const char* path;    // from the test's folder
    const char* folder;  // where the place is, from the test's folder
    const char* place;   // its name there; null: no place
    FileKind kind;
  } cases[] = {
      {"a file", "a/f", "a", "f", FileKind::kRegular},
      {"no file yet", "a/b/new", "a/b", "new", FileKind::kNone},
      {"through the parent", "a/b/../f", "a", "f", FileKind::kRegular},
      // A place that holds a folder, which no output can be written to.
      {"a folder", "a/b", "a", "b", FileKind::kDirectory},
      {"nor a trailing separator", "a/f/", nullptr, nullptr, FileKind::kNone},
      {"a missing folder", "x/new", nullptr, nullptr, FileKind::kNone},
      {"a file as a folder", "a/f/new", nullptr, nullptr, FileKind::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<OutputPlace> place =
        find_output_place(system_files(), root / c.path);
    ASSERT_EQ(place.has_value(), c.place != nullptr);
    if (!place) continue;
    EXPECT_EQ(place->name, c.place);
    EXPECT_EQ(place->entry.kind, c.kind);
    EXPECT_EQ(place->folder_entry.identity,
              system_files()
                  .look(*system_files().open_folder(nullptr,
                                                    (root / c.folder).string()))
                  ->identity);
  }
  // Links at the end and in a folder part, each relative target from its own
  // link's folder, an absolute one from the root.
  if (!make_symlink("b", root / "a" / "to-b") ||
      !make_symlink("../f", root / "a" / "b" / "up") ||
      !make_symlink(root / "a" / "f", root / "absolute")) {
    GTEST_SKIP() << "no symbolic links here";
  }
  const struct {
    const char* path;
    const char* place;
  } links[] = {
      {"a/to-b/up", "f"},
      {"a/to-b/new", "new"},
      {"absolute", "f"},
  };
  for (const auto& c : links) {
    SCOPED_TRACE(c.path);
    const std::optional<OutputPlace> place =
        find_output_place(system_files(), root / c.path);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->name, c.place);
  }
  ASSERT_TRUE(make_symlink("loop", root / "loop"));
  EXPECT_FALSE(find_output_place(system_files(), root / "loop").has_value());
}

#ifndef _WIN32
// The rule of sticky folders, on real links: in a folder that is sticky and
// writable by everyone, a link is followed only when it is the user's own or
// the folder owner's, whether it is the output's name or a folder on its
// way. Needs root, to give links and folders to another user.
TEST(OutputPlace, LinksInStickyFoldersOpenToEveryone) {
  const passwd* nobody = getpwnam("nobody");
  if (platform_name() != "posix") {
    GTEST_SKIP() << "the standard library alone knows no sticky folders";
  }
  if (geteuid() != 0 || nobody == nullptr) {
    GTEST_SKIP() << "needs root and the user nobody";
  }
  const testing::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  fs::create_directory(dir.path() / "elsewhere");
  const struct {
    const char* name;
    const char* folder;
    mode_t mode;
    bool folder_is_nobodys;
    bool link_is_nobodys;
    bool followed;
  } cases[] = {
      {"the user's own link", "sticky", 01777, false, false, true},
      {"another user's link", "sticky", 01777, false, true, false},
      {"the folder owner's link", "theirs", 01777, true, true, true},
      {"a folder not sticky", "open", 0777, false, true, true},
      {"a folder sticky, not writable by others", "closed", 01775, false, true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path() / c.folder;
    fs::create_directory(folder);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (c.folder_is_nobodys) {
      ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    // One link that is the output's name, one that is a folder on its way.
    const fs::path name_link = folder / (std::string(c.name) + " file");
    const fs::path folder_link = folder / (std::string(c.name) + " folder");
    ASSERT_TRUE(make_symlink(dir.path() / "elsewhere" / "target", name_link));
    ASSERT_TRUE(make_symlink(dir.path() / "elsewhere", folder_link));
    if (c.link_is_nobodys) {
      ASSERT_EQ(lchown(name_link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      ASSERT_EQ(lchown(folder_link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    EXPECT_EQ(find_output_place(system_files(), name_link).has_value(),
              c.followed);
    EXPECT_EQ(
        find_output_place(system_files(), folder_link / "target").has_value(),
        c.followed);
  }
}
#endif

}  // namespace
}  // namespace quillet
