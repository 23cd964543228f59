// Writes and removals that keep the version they replace, checked on disk,
// and the record of what a writer beside the game's commands changed.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <tuple>

#include "platform/fs/files.h"
#include "platform/fs/project_backup.h"
#include "platform/fs/project_changes.h"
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

// A copy the disk takes only part of (here the process's file size limit,
// as a full disk does) is no version: none stays to be listed and restored,
// and the file is left as it was.
TEST_F(ProjectBackup, ACopyThatCannotBeWrittenWholeLeavesNothing) {
  const std::string old(4096, 'o');
  write("scenes/main.json", old);
  ASSERT_TRUE(write_file_with_backup(project, "scenes/main.json", "{}"));
  ASSERT_EQ(list_backups(project, "scenes/main.json").size(), 1u);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*const signal_before)(int) = std::signal(SIGXFSZ, SIG_IGN);
  write("scenes/main.json", old);
  rlimit small = before;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status s = write_file_with_backup(project, "scenes/main.json", "{\"entities\": []}");
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, signal_before);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "backup of scenes/main.json: " + std::string(std::strerror(EFBIG)));
  EXPECT_EQ(on_disk("scenes/main.json"), old);
  const std::vector<BackupVersion> versions = list_backups(project, "scenes/main.json");
  ASSERT_EQ(versions.size(), 1u) << "only the whole copy of before";
  EXPECT_EQ(*read_file(versions[0].path), old);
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

// A listed version is read back through the folder: its bytes and size as
// kept, and nothing through a link put in its place after the listing.
TEST_F(ProjectBackup, AListedVersionReadsBackAndALinkInItsPlaceDoesNot) {
  write("outside.txt", "secret");
  write("notes.txt", "first");
  ASSERT_TRUE(write_file_with_backup(project, "notes.txt", "second"));
  const std::vector<BackupVersion> versions = list_backups(project, "notes.txt");
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].size, 5u);
  EXPECT_EQ(read_backup(project, "notes.txt", versions[0]).value_or(""), "first");
  fs::remove(versions[0].path);
  fs::create_symlink(project / "outside.txt", versions[0].path);
  EXPECT_FALSE(read_backup(project, "notes.txt", versions[0]));
}

// A writer that read the file itself (collaboration's sync) hands over what
// it read: that is kept unless it equals the new bytes, the bytes land
// through the temporary it names, and the record it gives hears the path.
TEST_F(ProjectBackup, AWriterThatReadTheFileHandsItOver) {
  using Paths = std::vector<std::string>;
  ProjectChanges changes(project);
  auto versions = [&] {
    Paths out;
    for (const BackupVersion& v : list_backups(project, "docs/x.md")) out.push_back(*read_file(v.path));
    return out;
  };
  AtomicOptions hidden;
  hidden.prefix = ".";
  hidden.suffix = ".sync-tmp";
  const std::string old = "old";
  const std::vector<std::string> parts{"ab", "c"};
  ASSERT_TRUE(replace_file_with_backup(project, "docs/x.md", {parts, &old, hidden, &changes}));
  EXPECT_EQ(on_disk("docs/x.md"), "abc");
  EXPECT_EQ(versions(), (Paths{"old"}));
  EXPECT_FALSE(fs::exists(project / "docs/.x.md.sync-tmp"));
  EXPECT_EQ(changes.take(), (Paths{"docs/x.md"}));
  const std::string same = "abc";
  ASSERT_TRUE(replace_file_with_backup(project, "docs/x.md", {parts, &same, hidden, nullptr}));
  ASSERT_TRUE(replace_file_with_backup(project, "docs/x.md", {parts, nullptr, hidden, nullptr}));
  EXPECT_EQ(versions(), (Paths{"old"})) << "equal bytes, or none read, keep nothing";
  EXPECT_TRUE(changes.take().empty());

  ASSERT_TRUE(remove_file_with_backup(project, "docs/x.md", same, &changes));
  EXPECT_FALSE(fs::exists(project / "docs/x.md"));
  EXPECT_EQ(versions(), (Paths{"old", "abc"}));
  EXPECT_EQ(changes.take(), (Paths{"docs/x.md"}));
  write("docs/x.md", "");
  ASSERT_TRUE(remove_file_with_backup(project, "docs/x.md", "", &changes));
  EXPECT_EQ(versions().size(), 2u) << "an empty file leaves nothing to keep";
  const Status gone = remove_file_with_backup(project, "docs/x.md", same, &changes);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "docs/x.md: No such file or directory");
  EXPECT_EQ(changes.take(), (Paths{"docs/x.md"})) << "only what was removed";
}

TEST_F(ProjectBackup, ChangesAreTheGamesFolderEachPathOnce) {
  ProjectChanges changes(project);
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(project, root_ / "through-a-link");
  EXPECT_TRUE(changes.covers(project));
  EXPECT_TRUE(changes.covers(project / ""));
  EXPECT_TRUE(changes.covers(project / "scripts" / ".."));
  EXPECT_TRUE(changes.covers(root_ / "through-a-link"));
  EXPECT_FALSE(changes.covers(root_ / "elsewhere"));
  EXPECT_FALSE(changes.covers(project / "scripts"));
  changes.note("b.json");
  changes.note("a.json");
  changes.note("b.json");
  EXPECT_EQ(changes.take(), (std::vector<std::string>{"b.json", "a.json"}));
  EXPECT_TRUE(changes.take().empty());
}

}  // namespace
}  // namespace hv::play
