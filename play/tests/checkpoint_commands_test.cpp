// Checkpoints, rollback, backups and the autosave through the game's
// commands on a small project, checked on disk.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "json/text/json_quote.h"
#include "platform/text/quote.h"
#include "play/saves/checkpoints.h"
#include "platform/fs/project_backup.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

// Two kinds of change matter in these tests: those made through engine_write or
// remove_file_with_backup, which keep a copy of the old bytes, and those made straight on disk,
// which leave none and so cannot be rolled back.
class CheckpointCommands : public testing::GameCommandTest {
 protected:
  // A write the engine makes, as the file commands do.
  void engine_write(std::string_view relative, std::string_view bytes) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // after a failed write.
    ASSERT_TRUE(write_file_with_backup(project, relative, bytes)) << relative;
  }
};

TEST_F(CheckpointCommands, CheckpointSavesListsAndDropsWithEveryText) {
  const json::Value saved = send_ok(R"({"cmd": "checkpoint"})");
  // Without a name the checkpoint is called last. The two files are game.json and
  // scenes/main.json; the tool's own .halvern folder is not counted.
  EXPECT_EQ(text(saved), R"({"entities":1,"files":2,"name":"last","path":".halvern/checkpoints/last.json","tick":0})");
  send_ok(R"({"cmd": "checkpoint"})");
  // An action that is not text counts as not given and means save, while a text that is no known
  // action is refused below.
  send_ok(R"({"cmd": "checkpoint", "name": "a-b_C9", "action": 5})");
  const json::Value list = send_ok(R"({"cmd": "checkpoint", "action": "list", "name": 3})");
  // Two, not three: the second save without a name replaced the first.
  ASSERT_EQ(list.find("checkpoints")->size(), 2u);
  for (const json::Value& c : list.find("checkpoints")->items())
    EXPECT_EQ(c.find("files")->number().u, 2u) << text(c);
  // One letter over the limit of 64.
  const std::string letters65(65, 'a');
  for (std::string name : {std::string(""), letters65, std::string("a b"), std::string("a.b")})
    EXPECT_EQ(send_failed(R"({"cmd": "checkpoint", "name": )" + json::json_quote(name) + "}"),
              "checkpoint name " + hv::quote(name) + " must be 1 to 64 letters, digits, _ or -");
  EXPECT_EQ(send_failed(R"({"cmd": "checkpoint", "action": "Save"})"), "action must be save, list or drop, not \"Save\"");
  // Unlike save, drop does not fall back to last, so nothing is deleted by leaving the name out.
  EXPECT_EQ(send_failed(R"({"cmd": "checkpoint", "action": "drop"})"), "drop needs name");
  EXPECT_EQ(send_failed(R"({"cmd": "checkpoint", "action": "drop", "name": "zz"})"), "there is no checkpoint \"zz\"");
  EXPECT_EQ(text(send_ok(R"({"cmd": "checkpoint", "action": "drop", "name": "last"})")), R"({"dropped":"last"})");
  EXPECT_FALSE(fs::exists(project / ".halvern/checkpoints/last.json"));
  // A file that is no checkpoint is skipped; a valid one under another name lists the name inside it.
  write(".halvern/checkpoints/junk.json", "{");
  // Listing reads every file in the folder whatever its extension, so this copy shows up as well.
  fs::copy_file(project / ".halvern/checkpoints/a-b_C9.json", project / ".halvern/checkpoints/renamed.txt");
  const json::Value again = send_ok(R"({"cmd": "checkpoint", "action": "list"})");
  // The checkpoint and its renamed copy: last was dropped and junk.json does not parse.
  ASSERT_EQ(again.find("checkpoints")->size(), 2u);
  EXPECT_EQ(std::string((*again.find("checkpoints"))[0].find("name")->as_string()), "a-b_C9");
  // The file is compact JSON in the record's order.
  const std::string file = on_disk(".halvern/checkpoints/a-b_C9.json");
  // The order of the keys is part of the format here, so the test compares the raw text and not
  // the parsed value.
  EXPECT_TRUE(file.starts_with(R"({"name":"a-b_C9","made":)")) << file.substr(0, 80);
  EXPECT_NE(file.find(R"(,"files":{"game.json":{"size":)"), std::string::npos);
  EXPECT_NE(file.find(R"("extra":{}})"), std::string::npos);
}

TEST_F(CheckpointCommands, TheWalkSkipsDotsToolFoldersDepthAndStopsAtTwentyThousand) {
  write(".hidden/a.txt", "x");
  write(".env", "x");
  for (std::string_view skipped : {"saves", "target", "screenshots", "node_modules"}) write(std::string(skipped) + "/a.txt", "x");
  // The skip list is for folders, so a file with such a name still has to be stamped.
  write("docs/saves.txt", "a file named like a skipped folder");
  // Eight folders down is the deepest level the walk enters; the file in the ninth must not be
  // found.
  write("1/2/3/4/5/6/7/8/in.txt", "8 levels down");
  write("1/2/3/4/5/6/7/8/9/out.txt", "9 levels down");
  Stamps stamps;
  ASSERT_TRUE(collect_file_stamps(project, project, stamps));
  std::vector<std::string> paths;
  for (const auto& [path, stamp] : stamps) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"1/2/3/4/5/6/7/8/in.txt", "docs/saves.txt", "game.json", "scenes/main.json"}));
  EXPECT_EQ(stamps.at("game.json").size, fs::file_size(project / "game.json"));
  // A walk that followed this link would go through the whole file system.
  fs::create_symlink("/", project / "root_link");
  stamps.clear();
  ASSERT_TRUE(collect_file_stamps(project, project, stamps));
  EXPECT_TRUE(stamps.contains("root_link")) << "a link is stamped, never followed";

  fs::create_directories(project / "many");
  // Starts from the files already stamped, four and the link, so 19995 new ones bring the project
  // to exactly 20000.
  for (std::size_t i = stamps.size(); i < kCheckpointFileLimit; ++i) std::ofstream(project / "many" / std::to_string(i));
  stamps.clear();
  ASSERT_TRUE(collect_file_stamps(project, project, stamps));
  // Exactly the limit is still accepted; the file added next makes 20001 and is refused.
  EXPECT_EQ(stamps.size(), kCheckpointFileLimit);
  std::ofstream(project / "many" / "one-more");
  EXPECT_EQ(send_failed(R"({"cmd": "checkpoint"})"), "the project has more than 20000 files; a checkpoint cannot track them");
  // The refusal comes before anything is written, so no half-made checkpoint is left.
  EXPECT_FALSE(fs::exists(project / ".halvern/checkpoints/last.json"));
}

TEST_F(CheckpointCommands, RollbackPutsFilesBackRemovesNewOnesAndReportsOutsideChanges) {
  write("notes.txt", "at checkpoint");
  write("hand.txt", "hand");
  write("gone.txt", "gone");
  write("deleted.txt", "deleted by the engine");
  write("same.txt", "same");
  send_ok(R"({"cmd": "checkpoint", "name": "cp"})");
  send_ok(R"({"cmd": "spawn", "name": "later", "mesh": "cube"})");
  // Two writes leave two copies, "at checkpoint" and "first write". The rollback has to take the
  // earliest copy made since the checkpoint, not the latest.
  engine_write("notes.txt", "first write");
  engine_write("notes.txt", "second write");
  retime("hand.txt", 5);
  ASSERT_TRUE(write_file_atomic(project / "hand.txt", "changed by hand"));
  // Removed behind the engine's back, so there is no copy to bring back; deleted.txt below goes
  // through the engine and has one.
  fs::remove(project / "gone.txt");
  ASSERT_TRUE(remove_file_with_backup(project, "deleted.txt"));
  engine_write("made.txt", "made since");
  write("empty.txt", "");
  // The bytes stay the same and only the file's time moves. That is enough to be reported as
  // changed, because a checkpoint stamps files and does not compare contents.
  retime("same.txt", 5);

  const json::Value reply = send_ok(R"({"cmd": "rollback", "name": "cp"})");
  const std::string changed = "changed outside the engine since the checkpoint, so there is no backup of it";
  const std::string removed = "removed outside the engine since the checkpoint, so there is no backup of it";
  // The three lists are each in path order, and same.txt is listed although its bytes are as they
  // were.
  EXPECT_EQ(text(*reply.find("files")),
            R"({"not_restored":[{"path":"gone.txt","why":")" + removed + R"("},{"path":"hand.txt","why":")" + changed +
                R"("},{"path":"same.txt","why":")" + changed +
                R"("}],"removed":["empty.txt","made.txt"],"restored":["deleted.txt","notes.txt"]})");
  EXPECT_EQ(reply.find("entities")->number().u, 1u);
  EXPECT_FALSE(world.engine.entities.first_named("later"));
  EXPECT_EQ(on_disk("notes.txt"), "at checkpoint") << "back to before the first write";
  EXPECT_EQ(on_disk("deleted.txt"), "deleted by the engine");
  // A file that cannot be restored is left as found; the rollback goes on with the others and does
  // not fail.
  EXPECT_EQ(on_disk("hand.txt"), "changed by hand");
  EXPECT_FALSE(fs::exists(project / "made.txt"));
  EXPECT_FALSE(fs::exists(project / "empty.txt"));
  // The file was new when the engine wrote it, so this one copy was made by the rollback as it
  // removed the file.
  ASSERT_EQ(list_backups(project, "made.txt").size(), 1u) << "removed files are kept as backups";
  EXPECT_TRUE(list_backups(project, "empty.txt").empty()) << "an empty file leaves no copy";
  // restore brings a removed file back from its copy.
  send_ok(R"({"cmd": "restore", "path": "made.txt"})");
  EXPECT_EQ(on_disk("made.txt"), "made since");

  // A second rollback finds only the restored file changed again.
  const json::Value second = send_ok(R"({"cmd": "rollback", "files": true, "world": false})");
  // No name was given, and the reply tells which checkpoint was used.
  EXPECT_EQ(std::string(second.find("name")->as_string()), "cp");
  // A half of the rollback that was switched off is absent from the reply, not null or empty.
  EXPECT_FALSE(second.find("entities"));
  // made.txt is back because of the restore above, and as it is not in the checkpoint it is
  // removed once more.
  EXPECT_EQ(text(*second.find("files")->find("removed")), R"(["made.txt"])");
  const json::Value world_only = send_ok(R"({"cmd": "rollback", "files": false})");
  EXPECT_FALSE(world_only.find("files"));
  EXPECT_TRUE(world_only.find("entities"));
}

TEST_F(CheckpointCommands, RollbackReloadsTheProjectOnlyWhenItChangedFiles) {
  send_ok(R"({"cmd": "checkpoint", "name": "cp"})");
  // This entity lives in the running world only and is in no file, so a reload of the project
  // would lose it. That makes it the sign of a reload in this test.
  send_ok(R"({"cmd": "spawn", "name": "spawned", "mesh": "cube"})");
  // Nothing to put back: the running game is left as it is.
  EXPECT_EQ(text(*send_ok(R"({"cmd": "rollback", "world": false})").find("files")),
            R"({"not_restored":[],"removed":[],"restored":[]})");
  EXPECT_TRUE(world.engine.entities.first_named("spawned"));
  // A file made since is removed, and the project loads again from its files.
  engine_write("new.txt", "x");
  EXPECT_EQ(text(*send_ok(R"({"cmd": "rollback", "world": false})").find("files")->find("removed")), R"(["new.txt"])");
  // World was false, yet the entity is gone: once files changed, the project is read again from
  // disk and unsaved entities go with it.
  EXPECT_FALSE(world.engine.entities.first_named("spawned"));
}

TEST_F(CheckpointCommands, RollbackRefusals) {
  EXPECT_EQ(send_failed(R"({"cmd": "rollback", "files": 1})"), "files must be true or false");
  EXPECT_EQ(send_failed(R"({"cmd": "rollback", "world": "yes"})"), "world must be true or false");
  // No checkpoint exists yet, so this answer also shows that the flags are checked before a
  // checkpoint is looked for.
  EXPECT_EQ(send_failed(R"({"cmd": "rollback", "files": false, "world": false})"),
            "files and world are both false: there is nothing to roll back");
  EXPECT_EQ(send_failed(R"({"cmd": "rollback"})"), "there are no checkpoints; make one with checkpoint first");
  EXPECT_EQ(send_failed(R"({"cmd": "rollback", "name": "x"})"), "there is no checkpoint \"x\"; make one with checkpoint first");
  send_ok(R"({"cmd": "checkpoint", "name": "b"})");
  send_ok(R"({"cmd": "checkpoint", "name": "a"})");
  // The first 40 characters end right after "checkpoints:"; the names that follow are left
  // unchecked.
  EXPECT_EQ(send_failed(R"({"cmd": "rollback", "name": "x"})").substr(0, 40), "there is no checkpoint \"x\"; checkpoints:");
  EXPECT_EQ(send_failed(R"({"cmd": "rollback", "name": "a b"})"), "checkpoint name \"a b\" must be 1 to 64 letters, digits, _ or -");
  write(".halvern/checkpoints/bad.json", "[");
  // The file is found by its name but does not parse. The error starts with its full path; the
  // parser's own words are not pinned down.
  EXPECT_TRUE(send_failed(R"({"cmd": "rollback", "name": "bad"})").starts_with((project / ".halvern/checkpoints/bad.json").string() + ": "));
}

TEST_F(CheckpointCommands, BackupsAreNamedByTimeNumberAndSuffixAndRestoreTwiceUndoes) {
  write("a.json", "v1");
  engine_write("a.json", "v2");
  engine_write("a.json", "v3");
  engine_write("a.json", "v4");
  const std::vector<BackupVersion> copies = list_backups(project, "a.json");
  // The first write was by hand, so the three engine writes leave copies of v1, v2 and v3, while
  // v4 exists only as the file itself.
  ASSERT_EQ(copies.size(), 3u);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const std::string name = copies[i].path.filename().string();
    // The first copy of a given time has number 0, which is left out of the name. Three copies at
    // time T are T.json, T-1.json and T-2.json.
    const std::string expected = copies[i].number == 0 ? std::to_string(copies[i].time) + ".json"
                                                       : std::to_string(copies[i].time) + "-" + std::to_string(copies[i].number) + ".json";
    EXPECT_EQ(name, expected);
    // Neighbours with the same time must count up by one, which also shows that the list runs from
    // oldest to newest.
    if (i > 0 && copies[i].time == copies[i - 1].time) {
      EXPECT_EQ(copies[i].number, copies[i - 1].number + 1);
    }
  }
  // Names of earlier builds (no suffix), foreign files, and names without or with odd extensions.
  write(".halvern/backup/a.json/1000", "old build");
  write(".halvern/backup/a.json/NaN.json", "x");
  write(".halvern/backup/a.json/copy-of.json", "x");
  // The leading ./ must lead to the same backups as a.json does.
  const json::Value listed = send_ok(R"({"cmd": "backups", "path": "./a.json"})");
  // The three copies and the one named 1000. NaN.json and copy-of.json do not start with a time
  // and are passed over.
  ASSERT_EQ(listed.find("versions")->size(), 4u);
  // The command lists the newest first, the other way round from list_backups, so the oldest is at
  // index 3.
  const json::Value& oldest = (*listed.find("versions"))[3];
  EXPECT_EQ(text(oldest), R"({"size":9,"time":1000,"version":"1000"})");
  EXPECT_EQ(std::string((*listed.find("versions"))[0].find("version")->as_string()), copies.back().path.filename().string());

  // Each of these is written twice, because the first write of a new file has nothing to copy.
  engine_write("notes.tar.gz", "1");
  engine_write("notes.tar.gz", "2");
  engine_write(".gitignore", "1");
  engine_write(".gitignore", "2");
  engine_write("Makefile", "1");
  engine_write("Makefile", "2");
  EXPECT_TRUE(list_backups(project, "notes.tar.gz")[0].path.filename().string().ends_with(".gz"));
  // The whole of .gitignore counts as the stem, by the rule of std::filesystem, so its copy is
  // named by the time alone.
  EXPECT_EQ(list_backups(project, ".gitignore")[0].path.filename().string(), std::to_string(list_backups(project, ".gitignore")[0].time));
  EXPECT_EQ(list_backups(project, "Makefile")[0].path.extension(), "");

  // restore twice: the second puts back what the first replaced.
  EXPECT_EQ(text(send_ok(R"({"cmd": "restore", "path": "a.json"})")),
            R"({"path":"a.json","restored":)" + json::json_quote(copies.back().path.filename().string()) + "}");
  // The newest copy is v3. The restore first keeps v4 as a copy of its own, which is then the
  // newest, so the next restore brings v4 back.
  EXPECT_EQ(on_disk("a.json"), "v3");
  send_ok(R"({"cmd": "restore", "path": "a.json"})");
  EXPECT_EQ(on_disk("a.json"), "v4");
  send_ok(R"({"cmd": "restore", "path": "a.json", "version": "1000"})");
  EXPECT_EQ(on_disk("a.json"), "old build");

  EXPECT_EQ(send_failed(R"({"cmd": "backups"})"), "give \"path\"");
  EXPECT_EQ(send_failed(R"({"cmd": "restore", "path": 3})"), "give \"path\"");
  EXPECT_EQ(send_failed(R"({"cmd": "backups", "path": "../x"})"), "\"../x\" must be a path inside the project folder");
  EXPECT_EQ(send_failed(R"({"cmd": "restore", "path": "a.json", "version": "nope"})"),
            "a.json has no backup \"nope\"; ask backups for the list");
  // Restoring a file without backups is an error, while asking for its list gives an empty one.
  EXPECT_EQ(send_failed(R"({"cmd": "restore", "path": "never.txt"})"), "never.txt has no backups");
  EXPECT_EQ(text(send_ok(R"({"cmd": "backups", "path": "never.txt"})")), R"({"path":"never.txt","versions":[]})");
}

TEST_F(CheckpointCommands, TheAutosaveSavesReportsRestoresAndDiscards) {
  // Asking for the status writes nothing: the path is where an autosave would go, and the time is
  // null until there is one.
  EXPECT_EQ(text(send_ok(R"({"cmd": "autosave", "action": "status"})")),
            R"({"exists":false,"kept":false,"newer":false,"path":".halvern/autosave/scenes/main.json","scene":"scenes/main.json","time":null})");
  send_ok(R"({"cmd": "spawn", "name": "autosaved", "mesh": "cube"})");
  // As with checkpoint, an action that is not text means save.
  const json::Value saved = send_ok(R"({"cmd": "autosave", "action": 5})");
  EXPECT_EQ(std::string(saved.find("path")->as_string()), ".halvern/autosave/scenes/main.json");
  EXPECT_TRUE(saved.find("time")->is_number());
  EXPECT_NE(on_disk(".halvern/autosave/scenes/main.json").find("autosaved"), std::string::npos);
  // No temporary file may stay next to the finished autosave.
  EXPECT_FALSE(fs::exists(project / ".halvern/autosave/scenes/main.json.tmp"));
  // newer compares the autosave with the scene file. Moving the scene's time back makes the
  // autosave newer, and moving it forward further down makes it older.
  retime("scenes/main.json", -100);
  EXPECT_EQ(send_ok(R"({"cmd": "autosave", "action": "status"})").find("newer")->as_bool(), true);
  retime("scenes/main.json", 100);
  EXPECT_EQ(send_ok(R"({"cmd": "autosave", "action": "status"})").find("newer")->as_bool(), false);

  // Loads the scene from its own file, so the spawned entity is gone from the world and only the
  // autosave still has it.
  send_ok(R"({"cmd": "load_scene", "path": "scenes/main.json"})");
  EXPECT_FALSE(world.engine.entities.first_named("autosaved"));
  // The scene's one entity and the spawned one make two.
  EXPECT_EQ(text(send_ok(R"({"cmd": "autosave", "action": "restore"})")), R"({"entities":2,"scene":"scenes/main.json"})");
  EXPECT_TRUE(world.engine.entities.first_named("autosaved"));
  // After a restore the game must still regard the scene file as its scene, not the autosave the
  // entities came from.
  EXPECT_EQ(hooks.game->scene.scene_path, "scenes/main.json");

  EXPECT_EQ(send_failed(R"({"cmd": "autosave", "action": "Save"})"),
            "unknown action \"Save\"; use save, status, restore or discard");
  EXPECT_EQ(text(send_ok(R"({"cmd": "autosave", "action": "discard"})")), R"({"discarded":true})");
  // Discarding when there is nothing left is no error; the reply says that nothing was removed.
  EXPECT_EQ(text(send_ok(R"({"cmd": "autosave", "action": "discard"})")), R"({"discarded":false})");
  EXPECT_EQ(send_failed(R"({"cmd": "autosave", "action": "restore"})"), "there is no autosave for scenes/main.json");
}

}  // namespace
}  // namespace hv::play
