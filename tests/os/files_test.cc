// Tests of the real file operations of the seam (os/files.h), on real
// files: what each answers, and that each fails where a real file makes it
// fail, not only where a test's Files replaces it.

#include "os/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "os/process.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#endif

namespace quillet {
namespace {

namespace fs = std::filesystem;

using testing::read_bytes;
using testing::write_bytes;

// A fresh folder of the test's own, and the real files.
struct Folder {
  fs::path at(const char* name) const { return dir.path() / name; }
  // False where the platform's library makes no symbolic links.
  bool symlink(const char* target, const char* link) const {
    std::error_code ec;
    fs::create_symlink(target, at(link), ec);
    return !ec;
  }

  testing::TempDir dir;
};

Files& files() { return system_files(); }

TEST(Files, KindAndSize) {
  const Folder folder;
  ASSERT_FALSE(folder.dir.path().empty());
  write_bytes(folder.at("f"), "12345");
  fs::create_directory(folder.at("d"));
  EXPECT_EQ(files().kind(folder.at("f")), FileKind::kRegular);
  EXPECT_EQ(files().kind(folder.at("d")), FileKind::kDirectory);
  EXPECT_EQ(files().kind(folder.at("missing")), FileKind::kNone);
  EXPECT_EQ(files().file_size(folder.at("f")), 5u);
  // The size query fails for real: no file, and a folder, whose size is no
  // file's.
  EXPECT_EQ(files().file_size(folder.at("missing")), std::nullopt);
  EXPECT_EQ(files().file_size(folder.at("d")), std::nullopt);
  if (!folder.symlink("loop", "loop")) GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(files().kind(folder.at("loop")), FileKind::kUnknown);
  EXPECT_EQ(files().file_size(folder.at("loop")), std::nullopt);
}

// The input is opened only as a regular file; where the platform can, what
// stands at its name is looked at through the descriptor opened, so that a
// FIFO put there after its kind was looked at is refused at once instead of
// holding the run until a writer comes, and so is a folder.
TEST(Files, OpenInputTakesRegularFilesAlone) {
  const Folder folder;
  ASSERT_FALSE(folder.dir.path().empty());
  write_bytes(folder.at("f"), "12345");
  fs::create_directory(folder.at("d"));
  const std::unique_ptr<InputFile> input = files().open_input(folder.at("f"));
  ASSERT_NE(input, nullptr);
  const auto bytes = input->load(5);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "12345");
  EXPECT_EQ(files().open_input(folder.at("missing")), nullptr);
  if (platform_name() != "posix") return;
  EXPECT_EQ(files().open_input(folder.at("d")), nullptr);
#ifndef _WIN32
  ASSERT_EQ(mkfifo(folder.at("fifo").c_str(), 0600), 0);
  // On a thread, so that an open that waits fails the test instead of
  // holding it: nobody ever opens the FIFO's other end.
  auto opened = std::async(std::launch::async, [&] {
    return files().open_input(folder.at("fifo")) == nullptr;
  });
  if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // A writer lets the waiting open go, and the test fail, at once.
    const int writer = open(folder.at("fifo").c_str(), O_WRONLY | O_NONBLOCK);
    opened.wait();
    if (writer != -1) close(writer);
    FAIL() << "the open of a FIFO waits for a writer";
  }
  EXPECT_TRUE(opened.get());
#endif
}

// What stands at a name, a link not followed, and what a held folder is:
// the kind, the names a file has, and one identity for one file.
TEST(Files, LookAndReadLink) {
  const Folder folder;
  ASSERT_FALSE(folder.dir.path().empty());
  const std::unique_ptr<Handle> held =
      files().open_folder(nullptr, folder.dir.path().string());
  ASSERT_NE(held, nullptr);
  write_bytes(folder.at("f"), "bytes");
  fs::create_hard_link(folder.at("f"), folder.at("hard"));
  fs::create_directory(folder.at("sub"));
  const std::optional<Entry> f = files().look(*held, "f");
  const std::optional<Entry> hard = files().look(*held, "hard");
  ASSERT_TRUE(f && hard);
  EXPECT_EQ(f->kind, FileKind::kRegular);
  EXPECT_EQ(f->links, 2u);
  EXPECT_TRUE(f->mine);
  EXPECT_FALSE(f->identity.empty());
  EXPECT_TRUE(files().same_file(f->identity, hard->identity));
  EXPECT_EQ(files().look(*held, "missing")->kind, FileKind::kNone);
  const std::optional<Entry> sub = files().look(*held, "sub");
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->kind, FileKind::kDirectory);
  EXPECT_NE(sub->identity, f->identity);
  // The folder held is the one its name leads to; a file is no folder.
  const std::unique_ptr<Handle> in_sub = files().open_folder(held.get(), "sub");
  ASSERT_NE(in_sub, nullptr);
  EXPECT_EQ(files().look(*in_sub)->identity, sub->identity);
  EXPECT_EQ(files().open_folder(held.get(), "f"), nullptr);
  EXPECT_EQ(files().open_folder(held.get(), "missing"), nullptr);
  EXPECT_EQ(files().read_link(*held, "f"), std::nullopt);

  if (!folder.symlink("f", "soft")) GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(files().look(*held, "soft")->kind, FileKind::kLink);
  EXPECT_EQ(files().read_link(*held, "soft"), "f");
  // A link to a folder is not followed by the open either.
  ASSERT_TRUE(folder.symlink("sub", "to-sub"));
  if (platform_name() == "posix") {
    EXPECT_EQ(files().open_folder(held.get(), "to-sub"), nullptr);
  }
}

TEST(Files, OutputOperations) {
  const Folder folder;
  ASSERT_FALSE(folder.dir.path().empty());
  const std::unique_ptr<Handle> held =
      files().open_folder(nullptr, folder.dir.path().string());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(files().open_folder(nullptr, folder.at("missing").string()),
            nullptr);
  EXPECT_FALSE(files().look(*held)->identity.empty());
  EXPECT_EQ(files().try_lock(*held), LockState::kTaken);
  EXPECT_GE(files().name_limit(*held), 14u);

  NewFile made = files().create_new(*held, "t", true);
  ASSERT_NE(made.file, nullptr);
  EXPECT_TRUE(made.file->write("new"));
  EXPECT_TRUE(made.file->sync());
  EXPECT_TRUE(made.file->close());
  EXPECT_TRUE(files().create_new(*held, "t", true).taken);
  const NewFile nowhere = files().create_new(*held, "missing/t", true);
  EXPECT_EQ(nowhere.file, nullptr);
  EXPECT_FALSE(nowhere.taken);

  write_bytes(folder.at("listing"), "earlier");
  fs::permissions(folder.at("listing"),
                  fs::perms::owner_read | fs::perms::owner_write);
  {
    NewFile bits = files().create_new(*held, "bits", false);
    const std::unique_ptr<Handle> listing = files().open_file(*held, "listing");
    ASSERT_NE(bits.file, nullptr);
    ASSERT_NE(listing, nullptr);
    EXPECT_TRUE(files().copy_permissions(*listing, *bits.file));
    EXPECT_TRUE(bits.file->close());
    EXPECT_EQ(fs::status(folder.at("bits")).permissions(),
              fs::status(folder.at("listing")).permissions());
    EXPECT_TRUE(files().remove(*held, "bits"));
  }
  EXPECT_EQ(files().open_file(*held, "missing"), nullptr);
  const Exchange swapped = files().exchange(*held, "t", "listing");
  if (swapped == Exchange::kDone) {
    EXPECT_EQ(read_bytes(folder.at("listing")), "new");
    EXPECT_EQ(read_bytes(folder.at("t")), "earlier");
    EXPECT_EQ(files().exchange(*held, "t", "listing"), Exchange::kDone);
  } else {
    EXPECT_EQ(swapped, Exchange::kUnsupported);
  }
  EXPECT_EQ(read_bytes(folder.at("listing")), "earlier");
  EXPECT_TRUE(files().rename(*held, "t", "listing"));
  EXPECT_EQ(read_bytes(folder.at("listing")), "new");
  EXPECT_FALSE(files().rename(*held, "t", "listing"));
  EXPECT_EQ(files().exchange(*held, "listing", "t"), Exchange::kNoTarget);
  EXPECT_TRUE(files().sync_folder(*held));

  ExistingFile existing = files().open_existing(*held, "listing");
  ASSERT_NE(existing.file, nullptr);
  EXPECT_EQ(existing.entry.kind, FileKind::kRegular);
  EXPECT_EQ(existing.entry.identity, files().look(*held, "listing")->identity);
  EXPECT_EQ(read_bytes(folder.at("listing")), "new");
  EXPECT_TRUE(existing.file->empty());
  EXPECT_TRUE(existing.file->write("rewritten"));
  EXPECT_TRUE(existing.file->close());
  EXPECT_EQ(read_bytes(folder.at("listing")), "rewritten");
  // Where the platform only appends, appending makes a missing file.
  if (platform_name() == "posix") {
    EXPECT_EQ(files().open_existing(*held, "missing").file, nullptr);
  }

  EXPECT_TRUE(files().remove(*held, "listing"));
  EXPECT_FALSE(fs::exists(folder.at("listing")));
  // Gone already counts as removed; a folder that holds a file stays.
  EXPECT_TRUE(files().remove(*held, "missing"));
  fs::create_directory(folder.at("full"));
  write_bytes(folder.at("full") / "f", "");
  EXPECT_FALSE(files().remove(*held, "full"));
}

#ifndef _WIN32
// A replaced listing's temporary takes its owner, group and extended
// attributes, read from the listing opened and given through the
// temporary's own descriptor. Needs root, to give a file to another user.
TEST(Files, OwnerAndAttributesKept) {
  const passwd* nobody = getpwnam("nobody");
  if (platform_name() != "posix") {
    GTEST_SKIP() << "the standard library alone sets no owner";
  }
  if (geteuid() != 0 || nobody == nullptr) {
    GTEST_SKIP() << "needs root and the user nobody";
  }
  const Folder folder;
  ASSERT_FALSE(folder.dir.path().empty());
  const std::unique_ptr<Handle> held =
      files().open_folder(nullptr, folder.dir.path().string());
  ASSERT_NE(held, nullptr);
  const fs::path listing = folder.at("listing");
  write_bytes(listing, "earlier");
  ASSERT_EQ(chown(listing.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
#if defined(__linux__)
  const std::string note = "kept";
  const bool attributes = setxattr(listing.c_str(), "user.quillet", note.data(),
                                   note.size(), 0) == 0;
#endif
  {
    NewFile made = files().create_new(*held, "t", true);
    const std::unique_ptr<Handle> from = files().open_file(*held, "listing");
    ASSERT_NE(made.file, nullptr);
    ASSERT_NE(from, nullptr);
    files().copy_owner_and_attributes(*from, *made.file);
    EXPECT_TRUE(made.file->close());
  }
  struct stat status = {};
  ASSERT_EQ(stat(folder.at("t").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, nobody->pw_uid);
  EXPECT_EQ(status.st_gid, nobody->pw_gid);
#if defined(__linux__)
  if (attributes) {
    std::string value(16, '\0');
    const ssize_t size = getxattr(folder.at("t").c_str(), "user.quillet",
                                  value.data(), value.size());
    value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    EXPECT_EQ(value, note);
  }
#endif
  EXPECT_TRUE(files().remove(*held, "t"));
}

// The bits a replaced listing keeps are its read, write and execute bits:
// never a set-user-ID, set-group-ID or sticky bit, which on a file of bytes
// another user chose would run them as its owner.
TEST(Files, NoSetIdBitIsCopied) {
  if (platform_name() != "posix") {
    GTEST_SKIP() << "the standard library alone sets no set-ID bits";
  }
  const Folder folder;
  ASSERT_FALSE(folder.dir.path().empty());
  const std::unique_ptr<Handle> held =
      files().open_folder(nullptr, folder.dir.path().string());
  ASSERT_NE(held, nullptr);
  write_bytes(folder.at("listing"), "earlier");
  ASSERT_EQ(chmod(folder.at("listing").c_str(), 05755), 0);
  NewFile made = files().create_new(*held, "t", true);
  const std::unique_ptr<Handle> from = files().open_file(*held, "listing");
  ASSERT_NE(made.file, nullptr);
  ASSERT_NE(from, nullptr);
  EXPECT_TRUE(files().copy_permissions(*from, *made.file));
  EXPECT_TRUE(made.file->close());
  struct stat status = {};
  ASSERT_EQ(stat(folder.at("t").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0755u);
}

// An ordinary user who replaces a listing of one of the user's other groups
// keeps that group on it, not the user's own first group, which a file the
// user makes takes. As root the test becomes the user nobody with a second
// group of its own; as an ordinary user it needs a second group.
TEST(Files, GroupKeptByAnOrdinaryUser) {
  if (platform_name() != "posix") {
    GTEST_SKIP() << "the standard library alone sets no group";
  }
  const passwd* nobody = getpwnam("nobody");
  const bool root = geteuid() == 0;
  if (root && nobody == nullptr) GTEST_SKIP() << "no user nobody";
  // The second group: one made up for nobody, or one the user has.
  gid_t other = 4242;
  if (!root) {
    std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)));
    groups.resize(static_cast<std::size_t>(
        getgroups(static_cast<int>(groups.size()), groups.data())));
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [](gid_t g) { return g != getegid(); });
    if (found == groups.end()) GTEST_SKIP() << "the user has one group only";
    other = *found;
  }
  const Folder folder;
  ASSERT_FALSE(folder.dir.path().empty());
  const fs::path listing = folder.at("listing");
  write_bytes(listing, "earlier");
  if (root) {
    ASSERT_EQ(chmod(folder.dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chown(listing.c_str(), nobody->pw_uid, other), 0);
  } else {
    ASSERT_EQ(chown(listing.c_str(), static_cast<uid_t>(-1), other), 0);
  }
  EXPECT_EXIT(
      {
        if (root && (setgroups(1, &other) != 0 || setgid(nobody->pw_gid) != 0 ||
                     setuid(nobody->pw_uid) != 0)) {
          std::_Exit(2);
        }
        const std::unique_ptr<Handle> held =
            files().open_folder(nullptr, folder.dir.path().string());
        if (held == nullptr) std::_Exit(3);
        NewFile made = files().create_new(*held, "t", true);
        const std::unique_ptr<Handle> from =
            files().open_file(*held, "listing");
        if (made.file == nullptr || from == nullptr) std::_Exit(4);
        files().copy_owner_and_attributes(*from, *made.file);
        if (!made.file->close()) std::_Exit(4);
        struct stat status = {};
        if (stat(folder.at("t").c_str(), &status) != 0) std::_Exit(5);
        std::_Exit(status.st_gid == other ? 0 : 6);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace quillet
