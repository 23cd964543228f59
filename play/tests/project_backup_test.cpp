// Writes and removals that keep the version they replace, checked on disk.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/fs/files.h"
#include "platform/fs/project_backup.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

using testing::ProjectTest;

class ProjectBackup : public ProjectTest {
 protected:
};

TEST_F(ProjectBackup, WritesKeepTheReplacedVersionOnlyWhenItChanges) {
  ASSERT_TRUE(write_file_with_backup(project, "scripts/a.luau", "one"));
  EXPECT_TRUE(list_backups(project, "scripts/a.luau").empty()) << "a new file has nothing to keep";
  ASSERT_TRUE(write_file_with_backup(project, "scripts/a.luau", "one"));
  EXPECT_TRUE(list_backups(project, "scripts/a.luau").empty()) << "the same bytes keep nothing";
  ASSERT_TRUE(write_file_with_backup(project, "scripts/a.luau", "two"));
  ASSERT_TRUE(write_file_with_backup(project, "scripts/a.luau", "three"));
  EXPECT_EQ(on_disk("scripts/a.luau"), "three");
  const std::vector<BackupVersion> versions = list_backups(project, "scripts/a.luau");
  ASSERT_EQ(versions.size(), 2u);
  // Copies of one millisecond are told apart by their number.
  EXPECT_LT(std::tie(versions[0].time, versions[0].number), std::tie(versions[1].time, versions[1].number));
  EXPECT_EQ(*read_file(versions[0].path), "one");
  EXPECT_EQ(*read_file(versions[1].path), "two");
  EXPECT_EQ(versions[0].path.parent_path(), project / ".halvern/backup/scripts/a.luau");
  EXPECT_FALSE(fs::exists(project / "scripts/a.luau.tmp"));
}

TEST_F(ProjectBackup, KeepsTheNewestTwenty) {
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(write_file_with_backup(project, "n.txt", std::to_string(i)));
  const std::vector<BackupVersion> versions = list_backups(project, "n.txt");
  ASSERT_EQ(versions.size(), kBackupVersionsKept);
  EXPECT_EQ(*read_file(versions.front().path), "4");
  EXPECT_EQ(*read_file(versions.back().path), "23");
}

TEST_F(ProjectBackup, RemovalKeepsTheFileAndRefusesWhatIsNotThere) {
  write("docs/plan.md", "plan");
  ASSERT_TRUE(remove_file_with_backup(project, "docs/plan.md"));
  EXPECT_FALSE(fs::exists(project / "docs/plan.md"));
  ASSERT_EQ(list_backups(project, "docs/plan.md").size(), 1u);
  EXPECT_EQ(*read_file(list_backups(project, "docs/plan.md")[0].path), "plan");
  const Status again = remove_file_with_backup(project, "docs/plan.md");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "docs/plan.md: No such file or directory");
}

TEST_F(ProjectBackup, NoLinkIsFollowed) {
  write("real.txt", "secret");
  fs::create_symlink(project / "real.txt", project / "link.txt");
  EXPECT_FALSE(remove_file_with_backup(project, "link.txt"));
  EXPECT_TRUE(fs::is_symlink(project / "link.txt"));
  EXPECT_FALSE(write_file_with_backup(project, "link.txt", "new"));
  EXPECT_TRUE(fs::is_symlink(project / "link.txt"));
  EXPECT_TRUE(list_backups(project, "link.txt").empty());
  EXPECT_EQ(on_disk("real.txt"), "secret");
}

}  // namespace
}  // namespace hv::play
