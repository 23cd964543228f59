// The size of a folder from its listing: files and links count their own
// size, folders are walked, and the first folder that cannot be read ends
// the walk with an error.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/fs/folder_size.h"

namespace hv {
namespace {

namespace fs = std::filesystem;

class FolderSize : public ::testing::Test {
 protected:
  fs::path root = fs::temp_directory_path() / ("hv-folder-size-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root / "a" / "locked", fs::perms::owner_all, ec);
    fs::remove_all(root, ec);
  }
  // A sparse file of `bytes`: its size without writing them.
  void file(const fs::path& path, std::uintmax_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).flush();
    fs::resize_file(path, bytes);
  }
};

TEST_F(FolderSize, AddsEveryFileBelowTheFolder) {
  file(root / "a" / "one", 300);
  file(root / "a" / "b" / "two", 12);
  file(root / "three", 1);
  std::uint64_t total = 5;
  ASSERT_TRUE(folder_size(root, total));
  EXPECT_EQ(total, 5u + 300 + 12 + 1);
}

TEST_F(FolderSize, AnEmptyFolderLeavesTheTotal) {
  std::uint64_t total = 7;
  EXPECT_TRUE(folder_size(root, total));
  EXPECT_EQ(total, 7u);
}

TEST_F(FolderSize, LinksCountOnlyThemselves) {
  const fs::path big = fs::temp_directory_path() / ("hv-folder-size-big-" + std::to_string(::getpid()));
  fs::remove_all(big);
  file(big / "huge", std::uintmax_t{1} << 30);
  fs::create_directory_symlink(big, root / "to-folder");
  fs::create_symlink(big / "huge", root / "to-file");
  std::uint64_t total = 0;
  ASSERT_TRUE(folder_size(root, total));
  EXPECT_EQ(total, big.string().size() + (big / "huge").string().size());
  fs::remove_all(big);
}

TEST_F(FolderSize, AMissingFolderFailsAtOnce) {
  std::uint64_t total = 0;
  const Status walked = folder_size(root / "none", total);
  ASSERT_FALSE(walked);
  EXPECT_EQ(walked.error().message, "No such file or directory");
  EXPECT_EQ(total, 0u);
}

// Root reads every folder, so the walk runs as nobody in a child.
TEST_F(FolderSize, AnUnreadableSubfolderFailsTheWalk) {
  file(root / "a" / "counted", 10);
  fs::create_directories(root / "a" / "locked");
  file(root / "a" / "locked" / "hidden", 99);
  fs::permissions(root, fs::perms::all);
  fs::permissions(root / "a", fs::perms::all);
  fs::permissions(root / "a" / "locked", fs::perms::none);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    std::uint64_t total = 0;
    const Status walked = folder_size(root, total);
    ::_exit(!walked && walked.error().message == "Permission denied" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the walk did not fail on the locked folder";
}

}  // namespace
}  // namespace hv
