// File identity, locks and the temporary files a run removes when it ends early.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/os.h"

namespace vavaz::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder under the system temporary directory, and TearDown removes it with
// everything left in it.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vavaz-os-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX of the pattern in place, which is why the pattern is a
    // mutable string and its data() is passed.
    path = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(path); }
  // The name is appended as written, so spellings such as "sub/../a.nc" reach the code under test
  // unnormalized.
  std::string operator/(const char* name) const { return (fs::path(path) / name).string(); }
  std::string path;
};

// An empty text means the file can be read. Otherwise the system's reason is returned, including
// "Not a directory" when a regular file is used as a folder in the path.
TEST_F(Folder, ReadFailureGivesTheSystemsReason) {
  std::ofstream(*this / "a.nc") << "a";
  fs::create_directory(*this / "sub");
  EXPECT_EQ(ReadFailure(*this / "a.nc"), "");
  EXPECT_EQ(ReadFailure(*this / "missing.nc"), "No such file or directory");
  EXPECT_EQ(ReadFailure(*this / "sub"), "Is a directory");
  EXPECT_EQ(ReadFailure(*this / "a.nc/b.nc"), "Not a directory");
}

TEST_F(Folder, SameFileByInodeOrByFolderAndName) {
  std::ofstream(*this / "a.nc") << "a";
  std::ofstream(*this / "b.nc") << "b";
  ASSERT_EQ(link((*this / "a.nc").c_str(), (*this / "link.nc").c_str()), 0);
  fs::create_directory(*this / "sub");
  struct Case {
    std::string first, second;
    bool same;
  };
  // Existing files match by identity, so both a hard link and a detour through sub/.. match. Files
  // not yet created match by folder and name. With no folder at all, two spellings of one path
  // still count as the same file.
  const Case cases[] = {
      {*this / "a.nc", *this / "link.nc", true},          // a hard link
      {*this / "a.nc", *this / "sub/../a.nc", true},      // another spelling
      {*this / "a.nc", *this / "b.nc", false},            // two files
      {*this / "new.nc", *this / "sub/../new.nc", true},  // not there yet: folder and name
      {*this / "new.nc", *this / "sub/new.nc", false},
      {*this / "new.nc", *this / "a.nc", false},
      {*this / "none/x.nc", *this / "none/../none/x.nc", true},  // no folder: the whole path
  };
  for (const Case& c : cases)
    EXPECT_EQ(SameFile(IdentityOf(c.first), IdentityOf(c.second)), c.same)
        << c.first << " ~ " << c.second;
}

// The check runs for both lock kinds. The second LockFile opens the file anew, so the hold is seen
// as kHeld.
TEST_F(Folder, LocksKeepASecondHolderOutAndChangeNothing) {
  for (LockKind kind : {LockKind::kRunLog, LockKind::kWriting}) {
    std::string file = *this / "held.log";
    std::ofstream(file) << "previous content\n";
    FileLock first = LockFile(file, kind);
    ASSERT_EQ(first.status, LockStatus::kLocked);
    EXPECT_FALSE(first.created);
    // Another open file description, as another process would have.
    EXPECT_EQ(LockFile(file, kind).status, LockStatus::kHeld);
    EXPECT_TRUE(LockedByAnother(file, kind));
    ReleaseLock(first);
    EXPECT_FALSE(LockedByAnother(file, kind));
    // The 17 bytes are the 16 characters of "previous content" plus the newline, so taking the
    // lock must not truncate the file.
    EXPECT_EQ(fs::file_size(file), 17u);  // not truncated

    // LockFile creates a file that is missing and reports it through created. The test deletes
    // that file so the next kind starts without it.
    FileLock created = LockFile(*this / "new.part", kind);
    EXPECT_EQ(created.status, LockStatus::kLocked);
    EXPECT_TRUE(created.created);
    ReleaseLock(created);
    fs::remove(*this / "new.part");
  }
  // A missing folder is not created for the lock, so locking fails.
  EXPECT_EQ(LockFile(*this / "no_folder/x.part", LockKind::kWriting).status, LockStatus::kFailed);
}

// Registering one path twice keeps it once, so only a.part and b.part are removed (2). The removal
// empties the list, so a second call removes 0, and the forgotten kept.part stays on disk.
TEST_F(Folder, TemporariesAreRemovedOnceAndCanBeForgotten) {
  for (const char* name : {"a.part", "b.part", "kept.part"}) std::ofstream(*this / name) << "x";
  EXPECT_TRUE(RegisterTemporary(*this / "a.part"));
  EXPECT_TRUE(RegisterTemporary(*this / "a.part"));  // once only
  EXPECT_TRUE(RegisterTemporary(*this / "b.part"));
  EXPECT_TRUE(RegisterTemporary(*this / "kept.part"));
  ForgetTemporary(*this / "kept.part");
  EXPECT_TRUE(IsTemporary(*this / "a.part"));
  EXPECT_FALSE(IsTemporary(*this / "kept.part"));
  EXPECT_EQ(RemoveTemporaries(), 2);
  EXPECT_EQ(RemoveTemporaries(), 0);
  EXPECT_FALSE(fs::exists(*this / "a.part"));
  EXPECT_FALSE(fs::exists(*this / "b.part"));
  EXPECT_TRUE(fs::exists(*this / "kept.part"));
}

}  // namespace
}  // namespace vavaz::platform
