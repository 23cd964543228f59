// The commands that change project files: write_file, edit_file, script and
// rename_file, run on a small project and checked on disk as well as in
// their replies.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "json/text/json_quote.h"
#include "play/commands/content_check.h"
#include "platform/fs/project_backup.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play {
namespace {

using testing::GameCommandTest;

// {"<key>": "<value>", ...} with each value quoted as a JSON string.
std::string args(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ", ";
    out += json::json_quote(key) + ": " + json::json_quote(value);
  }
  return out + "}";
}

struct Refusal {
  std::string args;
  std::string error;
};

TEST(ContentCheck, EachFileMeetsTheReaderOfItsKind) {
  const std::string_view bad = R"({"not_a_field_anywhere": 1})";
  // Every path a reader claims refuses this text, naming the file.
  for (std::string_view path :
       {"input.json", "stats.json", "effects/e.json", "particles/p.json", "weather/w.json", "ai/a.json",
        "anims/a.json", "motions/m.json", "game.json", "nav.json", "scenes/s.json", "prefabs/p.json",
        "sequences/s.json", "audio.json", "cells/0_0.json", "models/m.json", "materials/m.json", "sounds/s.json",
        "data/d.json", "dialogue/d.json", "quests/q.json", "ui/u.json", "ragdolls/r.json"}) {
    Status checked = check_file_content(path, bad);
    ASSERT_FALSE(checked) << path;
    EXPECT_TRUE(checked.error().message.starts_with(std::string(path) + ": ")) << checked.error().message;
  }
  // Folder rows match by prefix with the case as written; other files only parse.
  for (std::string_view path : {"Models/m.json", "scripts/x.json", "Ragdolls/r.json", "docs/x.md", "a.JSONC"})
    EXPECT_TRUE(check_file_content(path, bad)) << path;
  EXPECT_FALSE(check_file_content("x.JSON", "{"));
  EXPECT_TRUE(check_file_content("x.md", "{"));
  // A screen's pictures are not looked for while it is checked.
  EXPECT_TRUE(check_file_content("ui/hud.json",
                                 R"({"panels": [{"type": "panel", "children": [{"type": "image", "src": "gone.png"}]}]})"));
}

using WriteFile = GameCommandTest;

TEST_F(WriteFile, WritesTextFilesWithABackupOfWhatTheyReplace) {
  const json::Value made = ok("write_file", args({{"path", ".\\docs\\plan.md"}, {"text", "plan"}}));
  EXPECT_EQ(made.find("path")->as_string(), "docs/plan.md");
  EXPECT_EQ(text(*made.find("size")), "4");
  EXPECT_TRUE(made.find("created")->as_bool());
  EXPECT_GT(made.find("modified")->number().u, 0u);
  EXPECT_FALSE(made.contains("reloaded")) << "nothing of the game to reload";
  EXPECT_EQ(on_disk("docs/plan.md"), "plan");

  const json::Value again = ok("write_file", args({{"path", "docs/plan.md"}, {"text", "plan 2"}}));
  EXPECT_FALSE(again.find("created")->as_bool());
  EXPECT_EQ(on_disk("docs/plan.md"), "plan 2");
  const std::vector<BackupVersion> kept = list_backups(project, "docs/plan.md");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(kept[0].path).value_or(""), "plan");
}

// "new": true makes a file only where none stands, for every kind of file;
// anything but the boolean true writes over it as before.
TEST_F(WriteFile, NewRefusesAFileThatExists) {
  write("docs/plan.md", "kept");
  write("scripts/old.luau", "local a = 1\n");
  const Refusal cases[] = {
      {R"({"path": "docs/plan.md", "text": "x", "new": true})", "docs/plan.md exists; pick another name"},
      {R"({"path": "./docs\\plan.md", "text": "x", "new": true})", "docs/plan.md exists; pick another name"},
      {R"({"path": "scripts/old.luau", "text": "local b = 2", "new": true})", "scripts/old.luau exists; pick another name"},
  };
  for (const Refusal& c : cases) EXPECT_EQ(failed("write_file", c.args), c.error) << c.args;
  EXPECT_EQ(on_disk("docs/plan.md"), "kept");
  EXPECT_EQ(on_disk("scripts/old.luau"), "local a = 1\n");
  EXPECT_TRUE(list_backups(project, "docs/plan.md").empty());

  EXPECT_TRUE(ok("write_file", R"({"path": "docs/new.md", "text": "n", "new": true})").find("created")->as_bool());
  EXPECT_EQ(on_disk("docs/new.md"), "n");
  ok("write_file", R"({"path": "docs/plan.md", "text": "over", "new": "true"})");
  EXPECT_EQ(on_disk("docs/plan.md"), "over");
}

TEST_F(WriteFile, TheSizeLimitIsExact) {
  ok("write_file", args({{"path", "edge.txt"}, {"text", std::string(2'097'152, 'x')}}));
  EXPECT_EQ(on_disk("edge.txt").size(), 2'097'152u);
  EXPECT_EQ(failed("write_file", args({{"path", "big.txt"}, {"text", std::string(2'097'153, 'x')}})),
            "big.txt: larger than 2 MB");
  EXPECT_EQ(on_disk("big.txt"), "<missing>");
}

TEST_F(WriteFile, RefusesBadArgumentsPathsAndContent) {
  write("tests/t.json", "{\"kept\": true}");
  write("models.json", "{}");
  const std::string kinds = "luau, json, md, txt, toml, wgsl, gltf, ron, rs, go, mod";
  const Refusal cases[] = {
      {"{}", "give \"path\" and \"text\""},
      {R"({"path": "a.txt"})", "give \"path\" and \"text\""},
      {R"({"path": 1, "text": "x"})", "give \"path\" and \"text\""},
      {args({{"path", "x.exe"}, {"text", "x"}}), "x.exe: only " + kinds + " files can be edited"},
      {args({{"path", ".HALVERN/x.txt"}, {"text", "x"}}), ".HALVERN/x.txt is engine data and cannot be written"},
      {args({{"path", "../out.txt"}, {"text", "x"}}), "\"../out.txt\" must be a path inside the project folder"},
      {args({{"path", "tests/t.json"}, {"text", "{"}}), "tests/t.json: EOF while parsing an object at line 1 column 1"},
      {args({{"path", "models/x.json"}, {"text", R"({"parts": [], "name": "x"})"}}),
       "models/x.json: unknown field `name`, expected `parts` at line 1 column 20"},
      // The same model inside the bundle is named by the bundle, the item and its line.
      {args({{"path", "models.json"}, {"text", "{\n  \"rock\": {\"parts\": []},\n  \"x\": {\"name\": \"x\", \"parts\": []}\n}"}}),
       "models.json (x, line 3): unknown field `name`, expected `parts`"},
      {args({{"path", "models.json"}, {"text", R"({"big rock": {"parts": []}})"}}),
       "models.json line 1: \"big rock\" cannot be a name; use letters, digits, _ or -"},
      // A ragdoll the loader would refuse never reaches the disk.
      {args({{"path", "ragdolls/doll.json"}, {"text", R"({"parts": []})"}}), "ragdolls/doll.json: parts is empty"},
  };
  for (const Refusal& c : cases) EXPECT_EQ(failed("write_file", c.args), c.error) << c.args;
  EXPECT_EQ(on_disk("tests/t.json"), "{\"kept\": true}");
  EXPECT_EQ(on_disk("models.json"), "{}");
  EXPECT_EQ(on_disk("ragdolls/doll.json"), "<missing>");
  EXPECT_FALSE(fs::exists(project / ".HALVERN"));

  // The manifest is checked as the manifest in any letter case.
  const std::string manifest = failed("write_file", args({{"path", "Game.JSON"}, {"text", R"({"title": 5})"}}));
  EXPECT_TRUE(manifest.starts_with("game.json: ")) << manifest;
  EXPECT_EQ(on_disk("game.json"), "{\"title\": \"Commands\"}");
  // Files no reader claims only need to be text, or JSON that parses.
  ok("write_file", args({{"path", "readme.txt"}, {"text", "{"}}));
  ok("write_file", args({{"path", "tests/t.json"}, {"text", "[1, 2]"}}));
}

TEST_F(WriteFile, ReloadsWhatTheFileBelongsToAndReportsItsErrors) {
  const json::Value scene = ok(
      "write_file", args({{"path", "scenes/main.json"}, {"text", R"({"entities": [{"name": "ball", "mesh": "sphere"}]})"}}));
  EXPECT_EQ(text(*scene.find("errors")), "[]");
  EXPECT_TRUE(world.engine.entities.first_named("ball")) << "the project was loaded again";

  const json::Value effect =
      ok("write_file", args({{"path", "effects/poison.json"}, {"text", R"({"tick": {"every": 1, "stat": "health", "add": -1}})"}}));
  EXPECT_EQ(text(*effect.find("reloaded")), "true");
  EXPECT_EQ(text(*effect.find("errors")), R"(["effects/poison.json: unknown stat \"health\"; there are no stats"])");
}

TEST_F(WriteFile, ACellFileIsCheckedAsThatCell) {
  hooks.game->scene.cell_state.settings.emplace();  // cells/, 128 m a side
  const std::string outside = R"({"entities": [{"name": "far", "position": [500, 0, 0]}]})";
  const std::string error = failed("write_file", args({{"path", "cells/0_0.json"}, {"text", outside}}));
  EXPECT_TRUE(error.starts_with("cells/0_0.json: ")) << error;
  EXPECT_NE(error.find("outside cell 0_0"), std::string::npos) << error;
  EXPECT_EQ(on_disk("cells/0_0.json"), "<missing>");
  // A name that is no cell is an ordinary file of the folder.
  ok("write_file", args({{"path", "cells/notes.json"}, {"text", R"({"entities": []})"}}));
}

using EditFile = GameCommandTest;

TEST_F(EditFile, ReplacesPassagesAndWritesLikeWriteFile) {
  write("docs/a.md", "one two\nthree two\n");
  const json::Value r = ok("edit_file", R"({"path": "docs/a.md", "old": "two", "new": "2", "all": true})");
  EXPECT_EQ(text(*r.find("replaced")), "2");
  EXPECT_EQ(r.find("path")->as_string(), "docs/a.md");
  EXPECT_EQ(on_disk("docs/a.md"), "one 2\nthree 2\n");
  EXPECT_EQ(list_backups(project, "docs/a.md").size(), 1u);

  const json::Value list = ok("edit_file", R"({"path": "docs/a.md", "edits": [{"old": "one", "new": "1"},
                                                                              {"old": "three", "new": "3"}]})");
  EXPECT_EQ(text(*list.find("replaced")), "2");
  EXPECT_EQ(on_disk("docs/a.md"), "1 2\n3 2\n");
}

TEST_F(EditFile, MatchesPassagesOfACrlfFile) {
  write("docs/w.txt", "first\r\nsecond\r\nthird\r\n");
  ok("edit_file", R"({"path": "docs/w.txt", "old": "first\nsecond", "new": "a\nb\nc"})");
  EXPECT_EQ(on_disk("docs/w.txt"), "a\r\nb\r\nc\r\nthird\r\n");
}

TEST_F(EditFile, NothingIsWrittenUnlessEveryEditApplies) {
  std::string tens;
  for (int i = 1; i <= 12; ++i) tens += i <= 10 ? "x = 1\n" : "y\n";
  write("docs/t.txt", tens);
  write("docs/s.txt", "alpha  beta\n");
  const Refusal cases[] = {
      {"{}", "give \"path\" and \"old\" and \"new\""},
      {R"({"path": "docs/gone.txt", "old": "a", "new": "b"})", "docs/gone.txt: No such file or directory"},
      {R"({"path": "docs/t.txt", "old": "y", "new": "z", "edits": []})",
       "give \"old\" and \"new\", or \"edits\", not both"},
      {R"({"path": "docs/t.txt"})", "give \"old\" and \"new\", or \"edits\": [{old, new}]"},
      {R"({"path": "docs/t.txt", "edits": {}})", "give \"old\" and \"new\", or \"edits\": [{old, new}]"},
      {R"({"path": "docs/t.txt", "edits": []})", "edits is empty"},
      {R"({"path": "docs/t.txt", "old": 1, "new": "z"})", "give \"old\" as text"},
      {R"({"path": "docs/t.txt", "old": "y"})", "give \"new\" as text"},
      {R"({"path": "docs/t.txt", "old": "", "new": "z"})", "old is empty; use write_file to write a whole file"},
      {R"({"path": "docs/t.txt", "old": "x = 1", "new": "z"})",
       "old text is in docs/t.txt 10 times (lines 1, 2, 3, 4, 5, 6, 7, 8); add nearby text so it is found once, or "
       "set all: true"},
      {R"({"path": "docs/t.txt", "edits": [{"old": "y\ny", "new": "w"}, {"old": "nope", "new": "z"}]})",
       "edit 2: old text is not in docs/t.txt; read_file the lines and copy them exactly"},
      {R"({"path": "docs/s.txt", "old": "\n alpha  beta ", "new": "z"})",
       "old text is not in docs/s.txt (it is there with different spaces or line breaks around it); read_file the "
       "lines and copy them exactly"},
  };
  for (const Refusal& c : cases) EXPECT_EQ(failed("edit_file", c.args), c.error) << c.args;
  EXPECT_EQ(on_disk("docs/t.txt"), tens) << "the first edit of a failing list is not on disk";
  EXPECT_EQ(on_disk("docs/s.txt"), "alpha  beta\n");
  EXPECT_TRUE(list_backups(project, "docs/t.txt").empty());
}

TEST_F(EditFile, AScriptEditIsCompiledFirst) {
  write("scripts/a.luau", "local speed = 1\n");
  const json::Value r = ok("edit_file", R"({"path": "scripts/a.luau", "old": "1", "new": "2"})");
  EXPECT_TRUE(r.find("compiled")->as_bool());
  EXPECT_EQ(text(*r.find("replaced")), "1");
  EXPECT_EQ(on_disk("scripts/a.luau"), "local speed = 2\n");
  const std::string error = failed("edit_file", R"({"path": "scripts/a.luau", "old": "= 2", "new": "= = 2"})");
  EXPECT_TRUE(error.starts_with("scripts/a.luau:")) << error;
  EXPECT_EQ(on_disk("scripts/a.luau"), "local speed = 2\n");
}

using ScriptCommand = GameCommandTest;

TEST_F(ScriptCommand, CompilesBeforeItWrites) {
  const json::Value r = ok("script", args({{"path", "scripts\\enemy.LUAU"}, {"source", "local hp = 3\n"}}));
  EXPECT_EQ(r.find("path")->as_string(), "scripts/enemy.LUAU");
  EXPECT_TRUE(r.find("compiled")->as_bool());
  EXPECT_TRUE(r.find("created")->as_bool());
  EXPECT_FALSE(r.contains("unknown"));
  EXPECT_EQ(on_disk("scripts/enemy.LUAU"), "local hp = 3\n");
  EXPECT_TRUE(hooks.game->script_host.find_script("scripts/enemy.LUAU"));

  const std::string broken = failed("script", args({{"path", "scripts/enemy.LUAU"}, {"source", "local = 3"}}));
  EXPECT_TRUE(broken.starts_with("scripts/enemy.LUAU:")) << broken;
  EXPECT_EQ(on_disk("scripts/enemy.LUAU"), "local hp = 3\n") << "a script that does not compile is not written";

  const json::Value unknown = ok("script", args({{"path", "scripts/b.luau"}, {"source", "function start()\n  launch_rocket()\nend\n"}}));
  ASSERT_TRUE(unknown.contains("unknown")) << text(unknown);
  EXPECT_NE(text(*unknown.find("unknown")).find("launch_rocket"), std::string::npos);
  EXPECT_EQ(unknown.find("note")->as_string(), "these calls compile but fail when the line runs");
  // write_file hands .luau paths to the script command, compile check included.
  EXPECT_TRUE(ok("write_file", args({{"path", "scripts/c.LUAU"}, {"text", "local x = 1"}})).find("compiled")->as_bool());
  EXPECT_TRUE(failed("write_file", args({{"path", "scripts/c.LUAU"}, {"text", "local = 1"}})).starts_with("scripts/c.LUAU:"));
}

TEST_F(ScriptCommand, RefusesBadArgumentsAndTheToolFolder) {
  write("scripts/old.luau", "local a = 1\n");
  const Refusal cases[] = {
      {"{}", "give \"path\""},
      {R"({"path": "scripts/a.luau"})", "give \"source\""},
      {args({{"path", "scripts/a.lua"}, {"source", ""}}), "script paths end in .luau"},
      {args({{"path", "luau"}, {"source", ""}}), "script paths end in .luau"},
      {R"({"path": "scripts/old.luau", "source": "local b = 2", "new": true})",
       "scripts/old.luau exists; pick another name"},
      {args({{"path", ".halvern/x.luau"}, {"source", "local a = 1"}}), ".halvern/x.luau is engine data and cannot be written"},
      {args({{"path", "./.Halvern/tmp/x.luau"}, {"source", "local a = 1"}}),
       ".Halvern/tmp/x.luau is engine data and cannot be written"},
  };
  for (const Refusal& c : cases) EXPECT_EQ(failed("script", c.args), c.error) << c.args;
  // Scripts keep the size limit of every file a command writes.
  EXPECT_EQ(failed("write_file", args({{"path", "big.luau"}, {"text", "--" + std::string(2'097'151, 'x')}})),
            "big.luau: larger than 2 MB");
  EXPECT_EQ(failed("write_file", args({{"path", ".halvern/x.luau"}, {"text", "local a = 1"}})),
            ".halvern/x.luau is engine data and cannot be written");
  EXPECT_FALSE(fs::exists(project / ".halvern/x.luau"));
  EXPECT_FALSE(fs::exists(project / ".Halvern"));
  // "new" counts only as the boolean true.
  ok("script", R"({"path": "scripts/old.luau", "source": "local b = 2", "new": "true"})");
  EXPECT_EQ(on_disk("scripts/old.luau"), "local b = 2");
}

TEST_F(ScriptCommand, WritingTheMainScriptWaitsForTheNextPoll) {
  Game& game = *hooks.game;
  ok("script", args({{"path", "scripts/other.luau"}, {"source", "local a = 1"}}));
  EXPECT_FALSE(game.pending_main_script);
  // A main script that failed to load is no game script until it compiles.
  game.script_host.game_script.reset();
  ok("script", args({{"path", "scripts/game.luau"}, {"source", "function update() end"}}));
  ok("script", args({{"path", "scripts/game.luau"}, {"source", "function update(dt) end"}}));
  EXPECT_EQ(game.pending_main_script, "scripts/game.luau");
  EXPECT_FALSE(game.script_host.game_script);
  game.poll_file_changes(world.engine, world.exchange);
  EXPECT_FALSE(game.pending_main_script);
  EXPECT_EQ(game.script_host.game_script, "scripts/game.luau");
}

// A zero byte cuts a path short wherever the system reads it: refused as a
// path outside the project on every route, before any file is read, written,
// renamed or removed.
using ZeroByte = GameCommandTest;

TEST_F(ZeroByte, InAPathIsRefusedOnEveryRouteBeforeAnythingIsTouched) {
  using namespace std::string_literals;
  write("docs/a.md", "a");
  const std::string outside = " must be a path inside the project folder";
  const Refusal cases[] = {
      {args({{"path", "game.json\0.txt"s}, {"text", "{\"title\": 5}"}}), "\"game.json\\0.txt\"" + outside},
      {args({{"path", "scenes/main.json\0.luau"s}, {"text", "local a = 1"}}), "\"scenes/main.json\\0.luau\"" + outside},
      {args({{"path", "game.json\0.txt"s}, {"old", "Commands"}, {"new", "Other"}}), "\"game.json\\0.txt\"" + outside},
      {args({{"path", "game.json\0.md"s}}), "\"game.json\\0.md\"" + outside},
      {args({{"path", "docs/a.md"}, {"to", "scenes/a\0b.json"s}}), "\"scenes/a\\0b.json\"" + outside},
      {args({{"path", "scenes/main.json\0.md"s}, {"to", "docs/b.md"}}), "\"scenes/main.json\\0.md\"" + outside},
      {args({{"path", "scenes/main.json\0.luau"s}, {"source", "local a = 1"}}), "\"scenes/main.json\\0.luau\"" + outside},
      {args({{"path", "game.json\0.txt"s}}), "\"game.json\\0.txt\"" + outside},
      {args({{"path", "scenes/main.json\0.x"s}}), "scenes/main.json\0.x: \"scenes/main.json\\0.x\""s + outside},
      // Names that make a file's path meet their own check first.
      {args({{"name", "box\0.json"s}}), "give \"name\": letters, digits, _ or -"},
  };
  const char* commands[] = {"write_file", "write_file", "edit_file", "delete_file", "rename_file",
                            "rename_file", "script", "read_file", "load_scene", "sound"};
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(failed(commands[i], cases[i].args), cases[i].error) << commands[i] << " " << cases[i].args;
  EXPECT_EQ(failed("model", R"({"name": "box\u0000x", "parts": [{"shape": "cube"}]})"),
            "give \"name\": letters, digits, _ or -");

  EXPECT_EQ(on_disk("game.json"), "{\"title\": \"Commands\"}");
  EXPECT_EQ(on_disk("scenes/main.json"), "{\"entities\": [{\"name\": \"box\", \"mesh\": \"cube\"}]}");
  EXPECT_EQ(on_disk("docs/a.md"), "a");
  EXPECT_FALSE(fs::exists(project / "scenes/a"));
  EXPECT_FALSE(fs::exists(project / "models"));
  EXPECT_FALSE(fs::exists(project / "sounds"));
  EXPECT_FALSE(fs::exists(project / ".halvern/backup")) << "nothing was replaced";
}

using RenameFile = GameCommandTest;

TEST_F(RenameFile, MovesTheFileWithBackupsAndReloadsBothEnds) {
  write("scripts/a.luau", "local a = 1\n");
  const json::Value r = ok("rename_file", R"({"path": "scripts\\a.luau", "to": "./scripts/b.luau"})");
  EXPECT_EQ(r.find("from")->as_string(), "scripts/a.luau");
  EXPECT_EQ(r.find("to")->as_string(), "scripts/b.luau");
  EXPECT_EQ(text(*r.find("reloaded")), "true");
  EXPECT_EQ(on_disk("scripts/a.luau"), "<missing>");
  EXPECT_EQ(on_disk("scripts/b.luau"), "local a = 1\n");
  EXPECT_EQ(list_backups(project, "scripts/a.luau").size(), 1u);
  EXPECT_TRUE(hooks.game->script_host.find_script("scripts/b.luau"));
}

TEST_F(RenameFile, ALargeFileMovesWithoutBackups) {
  write("textures/sky.png", std::string(3 * 1024 * 1024, 'p'));
  ok("rename_file", R"({"path": "textures/sky.png", "to": "textures/far/sky2.png"})");
  EXPECT_EQ(on_disk("textures/far/sky2.png").size(), 3u * 1024 * 1024);
  EXPECT_FALSE(fs::exists(project / "textures/sky.png"));
  EXPECT_TRUE(list_backups(project, "textures/sky.png").empty());
  EXPECT_TRUE(list_backups(project, "textures/far/sky2.png").empty());
}

TEST_F(RenameFile, RefusesWhatItMustNot) {
  write("docs/a.md", "a");
  write("docs/b.md", "b");
  fs::create_directories(project / "docs/folder.md");
  const std::string kinds = "luau, json, md, txt, toml, wgsl, gltf, ron, rs, go, mod";
  const std::string assets = "png, jpg, jpeg, glb, wav, ogg, mp3, flac, exr, ttf";
  const Refusal cases[] = {
      {"{}", "give \"path\""},
      {R"({"path": "docs/a.md"})", "give \"to\""},
      {R"({"path": "GAME.JSON", "to": "x.json"})", "GAME.JSON cannot be deleted or renamed"},
      {R"({"path": "docs/a.md", "to": ".halvern/a.md"})", ".halvern/a.md cannot be deleted or renamed"},
      {R"({"path": "docs/a.md", "to": "game.json"})", "game.json cannot be deleted or renamed"},
      {R"({"path": "docs/a.md", "to": "x.exe"})",
       "x.exe: a file can only be renamed to a " + kinds + " file or an asset (" + assets + ")"},
      {R"({"path": "docs/gone.md", "to": "docs/c.md"})", "docs/gone.md: No such file or directory"},
      {R"({"path": "docs/folder.md", "to": "docs/c.md"})", "docs/folder.md is not a file"},
      {R"({"path": "docs/a.md", "to": "docs/b.md"})", "docs/b.md exists; delete it first or pick another name"},
  };
  for (const Refusal& c : cases) EXPECT_EQ(failed("rename_file", c.args), c.error) << c.args;
  EXPECT_EQ(on_disk("docs/a.md"), "a");
  EXPECT_EQ(on_disk("docs/b.md"), "b");
}

}  // namespace
}  // namespace hv::play
