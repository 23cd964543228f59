// The receiving side of file sync: parts, whole writes, conflict copies,
// deletes and the hashes that keep echoes from going back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "editor/collab/file_sync.h"
#include "editor/tests/collab_fixture.h"
#include "platform/fs/files.h"
#include "platform/fs/project_backup.h"
#include "platform/fs/project_changes.h"

namespace hv::editor {
namespace {

namespace fs = std::filesystem;

using testing::delete_message;
using testing::file_part;
using testing::TempFolder;
using Kind = SyncOutcome::Kind;

// What a message came to once the writer is done with it.
SyncOutcome settled(FileSyncState& sync, SyncOutcome now) {
  if (now.kind != Kind::Nothing) return now;
  sync.wait_idle();
  auto finished = sync.take_finished();
  EXPECT_LE(finished.size(), 1u);
  return finished.empty() ? SyncOutcome::nothing() : finished.back();
}

TEST(FileSync, RefusesMalformedPartsWithTheirTexts) {
  TempFolder project("refusals");
  FileSyncState sync(project.path(), "100");
  json::Value no_path = file_part("a.json", 0, 1, "x");
  no_path.erase("path");
  json::Value numeric_path = file_part("a.json", 0, 1, "x");
  numeric_path.set("path", 5);
  json::Value no_offset = file_part("a.json", 0, 1, "x");
  no_offset.erase("offset");
  json::Value negative_offset = file_part("a.json", 0, 1, "x");
  negative_offset.set("offset", -1);
  json::Value no_total = file_part("a.json", 0, 1, "x");
  no_total.set("total", 1.5);
  json::Value line_break = file_part("a.json", 0, 3, "abc");
  line_break.set("data", "YWJj\n");
  json::Value url_safe = file_part("a.json", 0, 3, "abc");
  url_safe.set("data", "-_-_");
  struct Case {
    const char* what;
    json::Value message;
    std::string error;
  };
  const Case cases[] = {
      {"no path", no_path, "a file message without a path"},
      {"a path that is not text", numeric_path, "a file message without a path"},
      {"a path sync does not carry", file_part("dist/a.json", 0, 1, "x"), "\"dist/a.json\" is in a folder sync skips"},
      {"a path that climbs out", file_part("../a.json", 0, 1, "x"), "\"../a.json\" is not a plain project path"},
      {"no offset", no_offset, "a.json: no offset"},
      {"a negative offset", negative_offset, "a.json: no offset"},
      {"no whole total", no_total, "a.json: no total"},
      {"a line break in the data", line_break, "a.json: data is not base64"},
      {"the URL-safe alphabet", url_safe, "a.json: data is not base64"},
      {"over 16 MB", file_part("a.json", 0, kSyncFileBytes + 1, "x"), "a.json: is over the 16 MB sync limit"},
      {"a part over 512 KiB", file_part("a.json", 0, kSyncFileBytes, std::string(kSyncPartBytes + 1, 'x')),
       "a.json: sent a part over 512 KiB"},
      {"no start", file_part("a.json", 3, 6, "abc"), "a.json: a part arrived without its start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(settled(sync, sync.receive_file_part(1, c.message)), SyncOutcome::error(c.error));
  }
  EXPECT_EQ(sync.pending_files(), 0u);
  EXPECT_FALSE(project.read("a.json"));
}

TEST(FileSync, AssemblesPartsInOrderAndDropsAFileWhosePartsDoNotFollow) {
  TempFolder project("parts");
  FileSyncState sync(project.path(), "100");
  // The largest part and the largest file pass.
  const std::string big(kSyncPartBytes, 'b');
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("big.bin", 0, kSyncPartBytes * 2, big))), SyncOutcome::nothing());
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("big.bin", kSyncPartBytes, kSyncPartBytes * 2, big))),
            SyncOutcome::done("big.bin"));
  EXPECT_EQ(project.read("big.bin")->size(), kSyncPartBytes * 2);
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("max.bin", 0, kSyncFileBytes, "x"))), SyncOutcome::nothing());

  // An empty file is one empty part.
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("empty.txt", 0, 0, ""))), SyncOutcome::done("empty.txt"));
  EXPECT_EQ(project.read("empty.txt"), "");

  struct Case {
    const char* what;
    std::uint64_t offset, total;
    const char* bytes;
    std::string error;
  };
  const Case cases[] = {
      {"an offset that skips bytes", 4, 6, "def", "a.json: parts arrived out of order"},
      {"another total", 3, 7, "def", "a.json: parts arrived out of order"},
      {"more bytes than the total", 3, 6, "defg", "a.json: more bytes than its size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("a.json", 0, 6, "abc"))), SyncOutcome::nothing());
    EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("a.json", c.offset, c.total, c.bytes))), SyncOutcome::error(c.error));
    // The file is gone: its next part has no start.
    EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("a.json", 3, 6, "def"))),
              SyncOutcome::error("a.json: a part arrived without its start"));
  }
  // A new start replaces an unfinished file.
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("a.json", 0, 6, "abc"))), SyncOutcome::nothing());
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("a.json", 0, 4, "wx"))), SyncOutcome::nothing());
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("a.json", 2, 4, "yz"))), SyncOutcome::done("a.json"));
  EXPECT_EQ(project.read("a.json"), "wxyz");
  // A bad path leaves the file that was arriving alone.
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("b.json", 0, 4, "ab"))), SyncOutcome::nothing());
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("b.exe", 2, 4, "cd"))).kind, Kind::Error);
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("b.json", 2, 4, "cd"))), SyncOutcome::done("b.json"));
}

TEST(FileSync, ThirtyTwoFilesArriveAtOnceFromAnySenders) {
  TempFolder project("pending");
  FileSyncState sync(project.path(), "100");
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(settled(sync, sync.receive_file_part(i % 3, file_part("f" + std::to_string(i) + ".txt", 0, 2, "a"))),
              SyncOutcome::nothing());
  }
  EXPECT_EQ(settled(sync, sync.receive_file_part(7, file_part("late.txt", 0, 2, "a"))),
            SyncOutcome::error("late.txt: too many files arriving at once"));
  // A restart of one of the 32, and its end, still work.
  EXPECT_EQ(settled(sync, sync.receive_file_part(0, file_part("f0.txt", 0, 2, "x"))), SyncOutcome::nothing());
  EXPECT_EQ(settled(sync, sync.receive_file_part(0, file_part("f0.txt", 1, 2, "y"))), SyncOutcome::done("f0.txt"));
  EXPECT_EQ(project.read("f0.txt"), "xy");
  // A sender who leaves takes its files with it.
  sync.forget_member(1);
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("f1.txt", 1, 2, "b"))),
            SyncOutcome::error("f1.txt: a part arrived without its start"));
  EXPECT_EQ(settled(sync, sync.receive_file_part(7, file_part("late.txt", 0, 2, "a"))), SyncOutcome::nothing());
}

TEST(FileSync, TwoSendersOfOnePathKeepTheirOwnFiles) {
  TempFolder project("senders");
  FileSyncState sync(project.path(), "100");
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("s.luau", 0, 4, "on"))), SyncOutcome::nothing());
  EXPECT_EQ(settled(sync, sync.receive_file_part(2, file_part("s.luau", 0, 4, "tw"))), SyncOutcome::nothing());
  EXPECT_EQ(settled(sync, sync.receive_file_part(2, file_part("s.luau", 2, 4, "o!"))), SyncOutcome::done("s.luau"));
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("s.luau", 2, 4, "e!"))), SyncOutcome::done("s.luau"));
  EXPECT_EQ(project.read("s.luau"), "one!");
}

TEST(FileSync, WritesWholeThroughAHiddenTemporaryAndEqualFilesCostNoWrite) {
  TempFolder project("writes");
  FileSyncState sync(project.path(), "100");
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scripts/deep/a.luau", 0, 5, "hello"))),
            SyncOutcome::done("scripts/deep/a.luau"));
  EXPECT_EQ(project.read("scripts/deep/a.luau"), "hello");
  EXPECT_EQ(sync.files_written(), 1u);
  EXPECT_EQ(sync.bytes_written(), 5u);
  // A link planted at the temporary's name is replaced, never written through.
  project.write("victim.txt", "precious");
  fs::create_symlink(project.path() / "victim.txt", project.path() / "scripts/deep/.a.luau.collab-tmp");
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scripts/deep/a.luau", 0, 3, "new"))), SyncOutcome::done("scripts/deep/a.luau"));
  EXPECT_EQ(project.read("victim.txt"), "precious");
  EXPECT_FALSE(fs::exists(fs::symlink_status(project.path() / "scripts/deep/.a.luau.collab-tmp")));

  // The same bytes again: reported, but nothing is written.
  struct stat before{};
  ASSERT_EQ(::stat((project.path() / "scripts/deep/a.luau").c_str(), &before), 0);
  const auto written = sync.files_written();
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scripts/deep/a.luau", 0, 3, "new"))),
            SyncOutcome::done("scripts/deep/a.luau"));
  struct stat after{};
  ASSERT_EQ(::stat((project.path() / "scripts/deep/a.luau").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(sync.files_written(), written);
  EXPECT_TRUE(sync.kept_copies().empty());

  // A folder where the file goes, and a link on the way.
  fs::create_directories(project.path() / "scenes/main.json");
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scenes/main.json", 0, 1, "x"))),
            SyncOutcome::error("scenes/main.json: a folder is in the way"));
  fs::create_directory_symlink(project.path() / "scripts", project.path() / "linked");
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("linked/b.luau", 0, 1, "x"))),
            SyncOutcome::error("\"linked/b.luau\" goes through a link, which games may not use"));
  EXPECT_FALSE(project.read("scripts/b.luau"));
}

TEST(FileSync, LocalWorkThatAPeerReplacesIsKeptFirst) {
  TempFolder project("conflicts");
  FileSyncState sync(project.path(), "1700000000");
  // Before any sync every differing local file is kept.
  project.write("scripts/mine.luau", "my work");
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scripts/mine.luau", 0, 6, "theirs"))),
            SyncOutcome::done("scripts/mine.luau"));
  EXPECT_EQ(project.read(".halvern/collab-conflicts/1700000000/scripts/mine.luau"), "my work");
  EXPECT_EQ(sync.kept_copies(), (std::vector<std::string>{"scripts/mine.luau"}));
  // Unchanged since this member wrote it: replaced without a copy.
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scripts/mine.luau", 0, 5, "again"))), SyncOutcome::done("scripts/mine.luau"));
  EXPECT_EQ(sync.kept_copies().size(), 1u);
  // Edited here since: kept again, over the older copy.
  project.write("scripts/mine.luau", "edited");
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scripts/mine.luau", 0, 5, "third"))), SyncOutcome::done("scripts/mine.luau"));
  EXPECT_EQ(project.read(".halvern/collab-conflicts/1700000000/scripts/mine.luau"), "edited");
  EXPECT_EQ(sync.kept_copies().size(), 2u);
  // A local file over 16 MiB is kept too.
  project.write("big.bin", std::string(kSyncFileBytes + 1, 'z'));
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("big.bin", 0, 1, "s"))), SyncOutcome::done("big.bin"));
  EXPECT_EQ(fs::file_size(project.path() / ".halvern/collab-conflicts/1700000000/big.bin"), kSyncFileBytes + 1);
}

TEST(FileSync, WhatAPeerReplacesOrDeletesJoinsTheProjectsBackups) {
  TempFolder project("backups");
  FileSyncState sync(project.path(), "9");
  auto versions = [&] {
    std::vector<std::string> out;
    for (const BackupVersion& v : list_backups(project.path(), "scripts/a.luau")) out.push_back(*read_file(v.path));
    return out;
  };
  // A new file replaces nothing.
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scripts/a.luau", 0, 3, "one"))).kind, Kind::Done);
  EXPECT_TRUE(versions().empty());
  // Each version a peer's file or delete replaces is kept, as the game's file commands keep theirs.
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scripts/a.luau", 0, 3, "two"))).kind, Kind::Done);
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scripts/a.luau", 0, 3, "two"))).kind, Kind::Done);
  EXPECT_EQ(versions(), (std::vector<std::string>{"one"})) << "the same bytes again replace nothing";
  EXPECT_EQ(settled(sync, sync.receive_delete(1, delete_message("scripts/a.luau"))).kind, Kind::Done);
  EXPECT_EQ(versions(), (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(project.read("scripts/a.luau"));
}

// Writing into the game's project, the sync tells the game's record of
// changes what it wrote or deleted, and keeps which peer wrote what for the
// Workshop; a file found equal, a refused one and a project the game does
// not run (a copy made for a join) tell nothing.
TEST(FileSync, TheGamesProjectHearsWhatChangedAndWhoWroteIt) {
  using Paths = std::vector<std::string>;
  TempFolder project("told");
  TempFolder copy("told-copy");
  auto changes = std::make_shared<ProjectChanges>(project.path());
  FileSyncState sync(project.path(), "9", changes);
  EXPECT_EQ(settled(sync, sync.receive_file_part(3, file_part("scripts/a.luau", 0, 3, "one"))).kind, Kind::Done);
  EXPECT_EQ(settled(sync, sync.receive_file_part(4, file_part("textures/t.png", 0, 2, "\x89P"))).kind, Kind::Done);
  EXPECT_EQ(changes->take(), (Paths{"scripts/a.luau", "textures/t.png"}));
  EXPECT_EQ(sync.take_peer_writes(), (std::vector<PeerWrite>{{3, "scripts/a.luau"}, {4, "textures/t.png"}}));
  EXPECT_EQ(settled(sync, sync.receive_file_part(3, file_part("scripts/a.luau", 0, 3, "one"))).kind, Kind::Done);
  fs::create_directories(project.path() / "scenes/main.json");
  EXPECT_EQ(settled(sync, sync.receive_file_part(3, file_part("scenes/main.json", 0, 1, "x"))).kind, Kind::Error);
  EXPECT_TRUE(changes->take().empty());
  EXPECT_TRUE(sync.take_peer_writes().empty());
  EXPECT_EQ(settled(sync, sync.receive_delete(3, delete_message("scripts/a.luau"))).kind, Kind::Done);
  EXPECT_EQ(changes->take(), (Paths{"scripts/a.luau"}));
  EXPECT_TRUE(sync.take_peer_writes().empty()) << "a delete leaves an open document alone";

  FileSyncState elsewhere(copy.path(), "9", changes);
  EXPECT_EQ(settled(elsewhere, elsewhere.receive_file_part(3, file_part("scripts/a.luau", 0, 3, "one"))).kind,
            Kind::Done);
  EXPECT_EQ(copy.read("scripts/a.luau"), "one");
  EXPECT_TRUE(changes->take().empty());
  EXPECT_TRUE(elsewhere.take_peer_writes().empty());
}

TEST(FileSync, TwoConnectionsOfOneSecondKeepCopiesInFoldersOfTheirOwn) {
  TempFolder project("stamps");
  FileSyncState first(project.path(), "1700000000");
  FileSyncState second(project.path(), "1700000000");
  FileSyncState third(project.path(), "1700000000");
  project.write("a.json", "one");
  ASSERT_EQ(settled(first, first.receive_file_part(1, file_part("a.json", 0, 1, "x"))).kind, Kind::Done);
  project.write("a.json", "two");
  ASSERT_EQ(settled(second, second.receive_file_part(1, file_part("a.json", 0, 1, "y"))).kind, Kind::Done);
  project.write("a.json", "three");
  ASSERT_EQ(settled(third, third.receive_file_part(1, file_part("a.json", 0, 1, "z"))).kind, Kind::Done);
  EXPECT_EQ(first.conflict_folder(), "1700000000");
  EXPECT_EQ(second.conflict_folder(), "1700000000-2");
  EXPECT_EQ(third.conflict_folder(), "1700000000-3");
  EXPECT_EQ(project.read(".halvern/collab-conflicts/1700000000/a.json"), "one");
  EXPECT_EQ(project.read(".halvern/collab-conflicts/1700000000-2/a.json"), "two");
  EXPECT_EQ(project.read(".halvern/collab-conflicts/1700000000-3/a.json"), "three");
  // A state made now is stamped with the clock.
  FileSyncState now(project.path());
  EXPECT_GT(std::stoll(now.conflict_stamp()), 1700000000);
}

TEST(FileSync, DeletesKeepACopyAndAreNotSentBack) {
  TempFolder project("deletes");
  FileSyncState sync(project.path(), "5");
  project.write("scripts/a.luau", "work");
  json::Value no_path = delete_message("x");
  no_path.erase("path");
  EXPECT_EQ(settled(sync, sync.receive_delete(1, no_path)), SyncOutcome::error("a delete message without a path"));
  EXPECT_EQ(settled(sync, sync.receive_delete(1, delete_message("a.exe"))), SyncOutcome::error("\"a.exe\" is not a file type sync carries"));
  EXPECT_EQ(settled(sync, sync.receive_delete(1, delete_message("missing.json"))), SyncOutcome::nothing());
  fs::create_directories(project.path() / "folder.json");
  EXPECT_EQ(settled(sync, sync.receive_delete(1, delete_message("folder.json"))),
            SyncOutcome::error("folder.json: not a file, so it was not deleted"));
  project.write("huge.bin", std::string(kSyncFileBytes + 1, 'h'));
  EXPECT_EQ(settled(sync, sync.receive_delete(1, delete_message("huge.bin"))), SyncOutcome::nothing());
  EXPECT_TRUE(fs::exists(project.path() / "huge.bin"));

  // An unfinished file of the same path from the same sender goes too.
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scripts/a.luau", 0, 4, "ne"))), SyncOutcome::nothing());
  EXPECT_EQ(settled(sync, sync.receive_delete(1, delete_message("scripts/a.luau"))), SyncOutcome::done("scripts/a.luau"));
  EXPECT_FALSE(project.read("scripts/a.luau"));
  EXPECT_EQ(project.read(".halvern/collab-conflicts/5/scripts/a.luau"), "work");
  EXPECT_EQ(settled(sync, sync.receive_file_part(1, file_part("scripts/a.luau", 2, 4, "w!"))),
            SyncOutcome::error("scripts/a.luau: a part arrived without its start"));
  // The scanner's report of that delete is not sent back, once.
  EXPECT_FALSE(sync.note_local_delete("scripts/a.luau"));
  EXPECT_TRUE(sync.note_local_delete("scripts/a.luau"));
}

TEST(FileSync, KnownHashesTellEchoesFromChanges) {
  TempFolder project("echoes");
  FileSyncState sync(project.path(), "5");
  ASSERT_EQ(settled(sync, sync.receive_file_part(1, file_part("a.json", 0, 2, "{}"))).kind, Kind::Done);
  EXPECT_FALSE(sync.note_local_change("a.json", content_hash("{}")));
  EXPECT_TRUE(sync.note_local_change("a.json", content_hash("[]")));
  EXPECT_FALSE(sync.note_local_change("a.json", content_hash("[]")));
  EXPECT_TRUE(sync.note_local_change("b.json", content_hash("[]")));
}

}  // namespace
}  // namespace hv::editor
