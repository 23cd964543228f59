// The game command executor through the same routing the simulation thread
// uses: the game first, then the engine's handlers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/agent/channel_commands.h"
#include "engine/commands/route.h"
#include "engine/sim/sim_start.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/commands/execute.h"
#include "play/commands/game_table.h"
#include "platform/fs/project_backup.h"
#include "play/script/api_reference.h"
#include "play/tests/game_command_fixture.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

using engine::EngineCommandResult;

using GameCommands = testing::GameCommandTest;

// Help and info list the engine's rows in their order, then the game's.
TEST_F(GameCommands, HelpAndInfoListBothTables) {
  // The expected order is put together from the two tables, so a new row needs no change here.
  std::vector<std::string_view> rows;
  for (const engine::CommandRow* row : engine::engine_commands().rows()) rows.push_back(row->name);
  for (const GameCommand& c : GAME_COMMANDS) rows.push_back(c.row.name);
  const json::Value help = ok("help");
  const json::Value info = ok("info");
  EXPECT_EQ(text(*info.find("api")), "2");
  // Both replies must carry the same list, which keeps help and info from drifting apart.
  for (const json::Value* list : {help.find("commands"), info.find("commands")}) {
    std::vector<std::string_view> listed;
    for (const json::Value& entry : list->items()) listed.push_back(entry.find("cmd")->as_string());
    EXPECT_EQ(listed, rows);
  }
}

TEST_F(GameCommands, NamesMatchExactly) {
  // Different case, a trailing space and an extra letter at the end must all miss: names are
  // neither folded, trimmed nor matched by their beginning. run() is used because failed() would
  // turn this kind of result into text.
  for (std::string_view name : {"Profile", "HELP", "eval ", "", "x", "generate_procedural_modelx"}) {
    EngineCommandResult r = run(name);
    EXPECT_EQ(r.kind, EngineCommandResult::Kind::NotEngineCommand) << name;
  }
}

TEST_F(GameCommands, GameCommandsNotBuiltYetSaySo) {
  // A name here has a row in the table but no handler. Once it gets one, it has to leave this
  // list.
  for (std::string_view name : {"playtest"})
    EXPECT_EQ(failed(name), std::string(name) + " is not available in this build yet");
}

TEST_F(GameCommands, EngineNamesStillReachTheEngine) {
  // texture and material have no game side yet: the engine's handlers answer.
  EXPECT_EQ(run("texture", "{\"name\": 3}").kind, EngineCommandResult::Kind::Failed);
  // "box" comes from the scene the fixture writes.
  const json::Value got = ok("get", "{\"name\": \"box\"}");
  EXPECT_EQ(got.find("name")->as_string(), "box");
  EXPECT_NE(failed("get", "{\"name\": \"nobody\"}").find("nobody"), std::string::npos);
}

TEST_F(GameCommands, ClearEmptiesTheCellsAndTheEngineAnswers) {
  hooks.game->scene.cell_state.settings.emplace();
  // A loaded cell is put in by hand, so the test can see the game's part of clear at work.
  hooks.game->scene.cell_state.loaded.insert({1, 2});
  ok("clear");
  EXPECT_TRUE(hooks.game->scene.cell_state.loaded.empty());
  // The settings outlive the clear, yet active() is false: having settings alone does not make the
  // cells active.
  EXPECT_TRUE(hooks.game->scene.cell_state.settings.has_value());
  EXPECT_FALSE(hooks.game->scene.cell_state.active());
  // The empty world shows that the engine's own clear ran after the game's side instead of being
  // replaced by it.
  EXPECT_EQ(world.engine.entities.size(), 0u);
}

TEST_F(GameCommands, ErrorsClearOnlyOnTrue) {
  hooks.game->report_error("first");
  hooks.game->report_error("second");
  // Reading the errors leaves them in place; the loop below relies on that.
  EXPECT_EQ(text(ok("errors")), "[\"first\",\"second\"]");
  // Only the JSON value true clears. The number 1 and the string "true" are treated like false,
  // without an error.
  for (std::string_view args : {"{\"clear\": 1}", "{\"clear\": \"true\"}", "{\"clear\": false}"})
    EXPECT_EQ(text(ok("errors", args)), "[\"first\",\"second\"]") << args;
  // The clearing call still answers with the errors it removes, so none is lost unseen; the next
  // call finds the list empty.
  EXPECT_EQ(text(ok("errors", "{\"clear\": true}")), "[\"first\",\"second\"]");
  EXPECT_EQ(text(ok("errors")), "[]");
}

TEST_F(GameCommands, LogGivesTheLastLines) {
  {
    // The inner block ends the write handle's life before the log command needs the same state.
    auto state = hooks.game->script_host.state->write();
    state->printed_lines = {"one", "two", "three"};
  }
  struct Case {
    const char* args;
    const char* reply;
  };
  // A count takes lines from the end but keeps their order: 2 gives "two", "three". Zero gives
  // none, while a negative, fractional or non-numeric count is ignored and the reply holds all
  // three.
  for (const Case& c : {Case{"{}", "[\"one\",\"two\",\"three\"]"}, Case{"{\"lines\": 2}", "[\"two\",\"three\"]"},
                        Case{"{\"lines\": 0}", "[]"}, Case{"{\"lines\": -3}", "[\"one\",\"two\",\"three\"]"},
                        Case{"{\"lines\": \"1\"}", "[\"one\",\"two\",\"three\"]"},
                        Case{"{\"lines\": 1.5}", "[\"one\",\"two\",\"three\"]"}})
    EXPECT_EQ(text(ok("log", c.args)), c.reply) << c.args;
}

TEST_F(GameCommands, ReloadReadsTheProjectAgain) {
  write("scenes/main.json", "{\"entities\": [{\"name\": \"a\", \"mesh\": \"cube\"}, {\"name\": \"b\", \"mesh\": \"cube\"}]}");
  retime("scenes/main.json", 5);
  const json::Value reply = ok("reload");
  EXPECT_EQ(text(*reply.find("entities")), "2");
  EXPECT_EQ(text(*reply.find("errors")), "[]");
  // Two and not three: the reload replaces the scene's entities, so the fixture's "box" is gone.
  EXPECT_EQ(world.engine.entities.size(), 2u);
}

TEST_F(GameCommands, ApiListsTheReferenceAndFilters) {
  const json::Value all = ok("api");
  EXPECT_EQ(all.find("functions")->size(), api_reference().size());
  EXPECT_EQ(all.find("keywords")->size(), 21u);
  // Index 20 is the last of the 21 keywords, so this pins the end of the list as well.
  EXPECT_EQ((*all.find("keywords"))[20].as_string(), "while");
  const json::Value& first = (*all.find("functions"))[0];
  for (const char* member : {"name", "signature", "about", "kind"}) EXPECT_TRUE(first.find(member)) << member;

  // The filter is split at "|", and its terms are trimmed and matched without regard to case. A
  // filtered reply leaves the keywords out.
  const json::Value some = ok("api", "{\"filter\": \" mouse_ray|MOVE_TO \"}");
  EXPECT_EQ(some.find("keywords"), nullptr);
  EXPECT_EQ(some.find("functions")->size(), 2u);

  // A filter with nothing but blanks is an error; it does not fall back to the whole reference.
  EXPECT_EQ(failed("api", "{\"filter\": \" | |\"}"), "filter needs at least one name, like \"mouse_ray|move_to\"");
  // A filter that is not a string is ignored, and the whole reference comes back.
  EXPECT_EQ(ok("api", "{\"filter\": 3}").find("functions")->size(), api_reference().size());

  // Terms are trimmed of any white space and lowered as Unicode lowers them:
  // the Kelvin sign is a capital K.
  const json::Value key = ok("api", "{\"filter\": \"key\"}");
  // Without this, two empty lists would also compare equal below.
  ASSERT_GT(key.find("functions")->size(), 0u);
  // The term is wrapped in a no-break space and an ideographic space, neither of which is ASCII;
  // both must be trimmed for the reply to equal that of "key".
  EXPECT_EQ(text(ok("api", "{\"filter\": \"\u00a0\u212aEY\u3000\"}")), text(key));
  EXPECT_EQ(failed("api", "{\"filter\": \"\u3000|\u00a0\"}"), "filter needs at least one name, like \"mouse_ray|move_to\"");
}

TEST_F(GameCommands, AfterReloadTheNextPollReloadsNothing) {
  hooks.game->watch.watcher.reset();  // every poll scans at once
  // The poll announces what it reloads on standard output, so captured text tells whether it did
  // anything.
  const auto poll = [&] {
    ::testing::internal::CaptureStdout();
    hooks.game->poll_file_changes(world.engine, world.exchange);
    return ::testing::internal::GetCapturedStdout();
  };
  // One file is new and one has a new time; the reload command must take note of both, or the next
  // poll would load them a second time.
  write("scripts/extra.luau", "local a = 1");
  retime("scripts/extra.luau", 5);
  retime("scenes/main.json", 5);
  ok("reload");
  EXPECT_EQ(poll(), "");
  // The poll itself still sees what changes after the reload.
  retime("scripts/extra.luau", 9);
  // Only the file's time has changed, not its content, and that is enough for the poll.
  EXPECT_EQ(poll(), "Reloading scripts/extra.luau\n");
}

TEST_F(GameCommands, EvalThatFailsMidwayStillHandsBackTheWorldAndServesItsRequests) {
  // The raw string needs the delimiter j because the code contains a closing parenthesis followed
  // by a quote, which would end a plain one.
  EXPECT_NE(failed("eval", R"j({"code": "find('box').position = vec3(4, 5, 6) ui('shown') quit() error('midway')"})j")
                .find("midway"),
            std::string::npos);
  // The position was set before the error and stays: a failing eval is not rolled back.
  EXPECT_EQ(text(*ok("get", R"({"name": "box"})").find("position")), "[4.0,5.0,6.0]");
  EXPECT_TRUE(world.engine.quit_requested) << "the request the code made was served";
  // The requests must be gone from the queue after the failure; left there, they would be served
  // with some later command.
  EXPECT_TRUE(hooks.game->script_host.state->read()->requests.empty());
  EXPECT_EQ(world.exchange.ui.ui_lines, std::vector<std::string>{"shown"});
}

TEST_F(GameCommands, ModelMakesAModelThatEntitiesUseAndSavesIt) {
  const json::Value made = ok("model", R"({"name": "crate", "parts": [{"shape": "cube"}]})");
  EXPECT_EQ(made.find("saved")->as_string(), (project / "models/crate.json").string());
  EXPECT_TRUE(made.find("bounds")->is_object()) << text(made);
  EXPECT_NE(on_disk("models/crate.json"), "<missing>");
  EXPECT_TRUE(hooks.game->model_maps.files.contains("crate"));
  // The new model can be used at once, with no reload in between.
  ok("spawn", R"({"name": "c", "mesh": "crate"})");

  // The game wrote the file itself: the next poll does not reload models.
  hooks.game->watch.watcher.reset();
  ::testing::internal::CaptureStdout();
  hooks.game->poll_file_changes(world.engine, world.exchange);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(failed("model", R"({"name": "cube", "parts": [{"shape": "sphere"}]})"),
            "\"cube\" is a built-in shape; pick another name");
  // The name is refused before anything is written, so no file is left behind to clash with the
  // built-in shape.
  EXPECT_EQ(on_disk("models/cube.json"), "<missing>");
  // Without saving, the reply still has the member "saved", but it is null.
  EXPECT_EQ(text(*ok("model", R"({"name": "ghost", "parts": [{"shape": "sphere"}], "save": false})").find("saved")),
            "null");
  EXPECT_EQ(on_disk("models/ghost.json"), "<missing>");
}

TEST_F(GameCommands, SetAndSpawnWithAPrefab) {
  write("prefabs/tree.json", R"({"mesh": "sphere", "color": [0, 1, 0], "scale": 3})");
  // The prefab's file is new, so the game has to read the project again before it can be named.
  ok("reload");
  const engine::EntityId box = *world.engine.entities.first_named("box");
  // The prefab's fields, then the explicit ones; the entity becomes an instance.
  const json::Value set = ok("set", R"({"name": "box", "prefab": "tree", "color": [1, 0, 0]})");
  // The explicit red wins over the prefab's green, while mesh and scale come from the prefab.
  // Colours are given as numbers from 0 to 1 and answered as hex, so [1, 0, 0] reads "#ff0000".
  EXPECT_EQ(set.find("prefab")->as_string(), "tree");
  EXPECT_EQ(text(*set.find("color")), "\"#ff0000\"");
  EXPECT_EQ(text(*set.find("scale")), "3.0");
  EXPECT_EQ(set.find("mesh")->as_string(), "sphere");
  // The record is kept by entity id, and the id taken before the change is still the right one:
  // set alters the entity in place.
  EXPECT_EQ(hooks.game->script_host.state->read()->entity_prefabs.at(box), "tree");

  // A spawn takes the prefab's fields but is no instance of it.
  const json::Value spawned = ok("spawn", R"({"name": "sapling", "prefab": "tree", "scale": 1})");
  EXPECT_EQ(spawned.find("mesh")->as_string(), "sphere");
  EXPECT_EQ(text(*spawned.find("color")), "\"#00ff00\"");
  EXPECT_EQ(text(*spawned.find("scale")), "1.0");
  EXPECT_FALSE(spawned.contains("prefab"));
  // The one record is that of "box"; the sapling added none.
  EXPECT_EQ(hooks.game->script_host.state->read()->entity_prefabs.size(), 1u);
}

TEST_F(GameCommands, ProjectDescribesTheLoadedGame) {
  (void)hooks.game->script_host.vm.raw_set(hooks.game->script_host.game_this, luau::Value::string("score"),
                                           luau::Value::number(3));
  // One error is reported so that the count below is not just zero.
  hooks.game->report_error("oops");
  const json::Value p = ok("project");
  EXPECT_EQ(p.find("root")->as_string(), project.string());
  EXPECT_EQ(p.find("title")->as_string(), "Commands");
  EXPECT_EQ(p.find("scene")->as_string(), "scenes/main.json");
  // The fixture's project has no game script, and the member is then null, not left out.
  EXPECT_TRUE(p.find("game_script")->is_null());
  EXPECT_EQ(text(*p.find("scripts")), "[]");
  // The value set on the game's table shows up as state. It is a whole number and is written 3,
  // unlike an entity's scale, which reads 3.0.
  EXPECT_EQ(text(*p.find("game_state")), "{\"score\":3}");
  // Here "errors" is a count; the reply to reload has the list itself.
  EXPECT_EQ(text(*p.find("errors")), "1");
  for (const char* member : {"models", "gltf_models", "textures", "materials", "animated_models", "sounds"})
    EXPECT_TRUE(p.find(member) && p.find(member)->is_array()) << member;
}

TEST_F(GameCommands, FilesListsTheProjectsTextFiles) {
  // Extensions match in either case. Left out are names that begin with a dot, the folders saves,
  // node_modules, target and screenshots (the last also inside another folder), images, and files
  // without an extension. Eight folders deep is still listed, nine is not.
  for (const char* f : {"Scripts/A.LUAU", "notes.MD", "server/main.go", ".env.json", ".git/x.json", ".halvern/b.json",
                        "saves/s.json", "node_modules/m.json", "target/t.json", "deep/screenshots/x.md",
                        "textures/wall.png", "README", "a/b/c/d/e/f/g/h/k.json", "a/b/c/d/e/f/g/h/i/j.json"})
    write(f, "x");
  // A link to a folder is not followed, so server/main.go is listed once and nothing appears under
  // linked.
  fs::create_directory_symlink(project / "server", project / "linked");
  const json::Value reply = ok("files");
  std::vector<std::string> paths;
  for (const json::Value& f : reply.find("files")->items()) paths.emplace_back(f.find("path")->as_string());
  // The paths are in byte order, which puts the capital "S" before the small letters.
  EXPECT_EQ(paths, (std::vector<std::string>{"Scripts/A.LUAU", "a/b/c/d/e/f/g/h/k.json", "game.json", "notes.MD",
                                             "scenes/main.json", "server/main.go"}));
  const json::Value& first = (*reply.find("files"))[0];
  EXPECT_EQ(text(*first.find("size")), "1");
  // The time is in milliseconds since 1970. In seconds it would be near 1.7 billion and fail this
  // bound.
  EXPECT_GT(first.find("modified")->number().u, 1'600'000'000'000u);
  EXPECT_EQ(reply.find("root")->as_string(), fs::canonical(project).string());
  EXPECT_FALSE(reply.find("truncated")->as_bool());
}

TEST_F(GameCommands, FilesStopsAtThreeThousandAndSearchSkipsHugeFiles) {
  // The project already holds game.json and scenes/main.json.
  for (int i = 0; i < 2997; ++i) write("many/f" + std::to_string(i) + ".txt", "x");
  // 2997 files and the fixture's two make 2999, one below the limit.
  const json::Value below = ok("files");
  EXPECT_EQ(below.find("files")->size(), 2999u);
  EXPECT_FALSE(below.find("truncated")->as_bool());
  write("many/last.txt", "x");
  const json::Value exact = ok("files");
  EXPECT_EQ(exact.find("files")->size(), 3000u);
  EXPECT_TRUE(exact.find("truncated")->as_bool()) << "exactly 3000 counts as cut off";
  write("many/over.txt", "x");
  const json::Value over = ok("files");
  // With 3001 files on disk the list still stops at 3000.
  EXPECT_EQ(over.find("files")->size(), 3000u);
  EXPECT_TRUE(over.find("truncated")->as_bool());
  // The many files go first, so they cannot crowd out the two files the search is about.
  fs::remove_all(project / "many");

  // The line "needle" with its newline adds 7 bytes to 2,097,152, which puts the file just over
  // the limit. The search passes over it without an error.
  write("big.txt", "needle\n" + std::string(2'097'152, 'x'));
  write("small.txt", "needle\n");
  const json::Value found = ok("search", R"({"query": "needle"})");
  // Lines and columns both count from 1.
  EXPECT_EQ(text(*found.find("matches")), R"([{"column":1,"line":1,"path":"small.txt","text":"needle"}])");
}

TEST_F(GameCommands, CodeToolsCheckTheirArguments) {
  // An argument of the wrong type gets the same answer as a missing one.
  EXPECT_EQ(failed("eval", "{\"code\": 3}"), "give \"code\"");
  EXPECT_EQ(failed("check_script"), "give \"source\"");
  EXPECT_EQ(failed("read_file", "{\"offset\": 1}"), "give \"path\"");
  // A statement has no value and answers null. The global x stays, so the next eval can use it: 20
  // + 1 = 21.
  EXPECT_EQ(text(ok("eval", "{\"code\": \"x = 20\"}")), "null");
  EXPECT_EQ(text(ok("eval", "{\"code\": \"x + 1\"}")), "21");
  EXPECT_EQ(text(*ok("check_script", "{\"source\": \"local a = 1\"}").find("compiles")), "true");
  write("notes.txt", "a\r\nb");
  // Offsets are line numbers from 1, so 0 is refused.
  EXPECT_EQ(failed("read_file", "{\"path\": \"notes.txt\", \"offset\": 0}"),
            "\"offset\" must be a whole number from 1");
  const json::Value second = ok("read_file", "{\"path\": \"notes.txt\", \"offset\": 2, \"limit\": 1}");
  EXPECT_EQ(second.find("text")->as_string(), "b");
  // "lines" is the length of the whole file, not of the part returned, which is one line here.
  EXPECT_EQ(text(*second.find("lines")), "2");
  // An offset past the end gives an empty text and no error, so a caller can read on until nothing
  // comes.
  EXPECT_EQ(ok("read_file", "{\"path\": \"notes.txt\", \"offset\": 9}").find("text")->as_string(), "");
}

TEST_F(GameCommands, UiChangesTheEnginesUiState) {
  // An empty definition is enough for the screen to be known by name and opened.
  world.engine.ui.screens["hud"] = std::make_shared<engine::ScreenDef>();
  // A dot in a key leads into nested objects: "player.hp" becomes hp inside player.
  const json::Value reply = ok("ui", R"({"set": {"player.hp": 3}, "open": "hud"})");
  EXPECT_EQ(text(*reply.find("open")), R"(["hud"])");
  EXPECT_EQ(text(*reply.find("state")), R"({"player":{"hp":3}})");
  EXPECT_EQ(world.engine.ui.open, std::vector<std::string>{"hud"});
  EXPECT_EQ(text(world.engine.ui.values), R"({"player":{"hp":3}})");
  // The message goes on with the screens that exist, so only its beginning is compared.
  EXPECT_TRUE(failed("ui", R"({"open": "shop"})").starts_with("no screen \"shop\"; screens: "));
}

TEST_F(GameCommands, DeleteFileKeepsABackupAndRefusesWhatItMustNot) {
  write("docs/plan.md", "plan");
  // One byte over the limit for a backup, while edge.txt below is exactly at it and can still be
  // deleted.
  write("big.txt", std::string(2'097'153, 'x'));
  write("edge.txt", std::string(2'097'152, 'x'));
  write("real.txt", "kept");
  fs::create_symlink(project / "real.txt", project / "link.txt");
  fs::create_directories(project / "folder.txt");
  // The doubled backslashes are JSON escapes for single ones. The path is brought to the form
  // docs/plan.md, which the reply and the backup both use.
  const json::Value reply = ok("delete_file", R"({"path": ".\\docs\\plan.md"})");
  EXPECT_EQ(text(reply), R"({"deleted":true,"path":"docs/plan.md"})") << "nothing of the game to reload";
  EXPECT_FALSE(fs::exists(project / "docs/plan.md"));
  ASSERT_EQ(list_backups(project, "docs/plan.md").size(), 1u);
  ok("delete_file", R"({"path": "edge.txt"})");
  write("scripts/extra.luau", "local a = 1");
  // The member "reloaded" appears for a script, but not for the plain document above.
  EXPECT_EQ(text(*ok("delete_file", R"({"path": "scripts/extra.luau"})").find("reloaded")), "true");

  struct Case {
    const char* args;
    const char* error;
  };
  // Names are compared without regard to case, so GAME.JSON and .Halvern are refused like their
  // lower-case forms, even where the disk tells them apart.
  for (const Case& c : {Case{"{}", "give \"path\""}, Case{R"({"path": 3})", "give \"path\""},
                        Case{R"({"path": "GAME.JSON"})", "GAME.JSON cannot be deleted or renamed"},
                        Case{R"({"path": ".Halvern/backup/x"})", ".Halvern/backup/x cannot be deleted or renamed"},
                        Case{R"({"path": ".halvern"})", ".halvern cannot be deleted or renamed"},
                        Case{R"({"path": "link.txt"})", "\"link.txt\" goes through a link, which games may not use"},
                        Case{R"({"path": "folder.txt"})", "folder.txt is not a file"},
                        Case{R"({"path": "gone.txt"})", "gone.txt: No such file or directory"},
                        Case{R"({"path": "big.txt"})", "big.txt: larger than 2 MB, too big to back up; delete it by hand"}})
    EXPECT_EQ(failed("delete_file", c.args), c.error) << c.args;
  // The refusals must leave the disk untouched, including the file that the link points to.
  EXPECT_TRUE(fs::exists(project / "big.txt"));
  EXPECT_TRUE(fs::exists(project / "real.txt"));
  EXPECT_TRUE(fs::exists(project / "game.json"));
}

TEST_F(GameCommands, SearchFindsOneMatchALine) {
  // The second line holds two matches but gives one result, at the first of them. Its trailing
  // blanks and the carriage return of the line above are dropped from the text.
  write("scripts/a.luau", "local Player = 1\r\nPlayer = player + 2   \nnone\n");
  // The column counts characters: "é" takes two bytes but one column, so the match is at 3. In the
  // long line the match is at 301, beyond the 200 characters the text is cut to.
  write("scripts2/b.md", "é player\n" + std::string(300, 'x') + "player\n");
  write("other/c.txt", "player\n");
  // The path is a plain prefix once "./" is taken off, so "scripts" also lets scripts2/ through,
  // but not other/.
  const json::Value r = ok("search", "{\"query\": \"PLAYER\", \"path\": \"./scripts\"}");
  EXPECT_EQ(text(*r.find("matches")),
            "[{\"column\":7,\"line\":1,\"path\":\"scripts/a.luau\",\"text\":\"local Player = 1\"},"
            "{\"column\":1,\"line\":2,\"path\":\"scripts/a.luau\",\"text\":\"Player = player + 2\"},"
            "{\"column\":3,\"line\":1,\"path\":\"scripts2/b.md\",\"text\":\"é player\"},"
            "{\"column\":301,\"line\":2,\"path\":\"scripts2/b.md\",\"text\":\"" +
                std::string(200, 'x') + "\"}]");
  EXPECT_EQ(text(*r.find("files")), "2");
  // With "case" set, the capitals of the query must match as they are, and no file has them.
  EXPECT_EQ(ok("search", "{\"query\": \"PLAYER\", \"case\": true}").find("matches")->size(), 0u);
  EXPECT_EQ(failed("search", "{\"query\": \"\"}"), "give \"query\", the text to find");

  std::string many;
  // 501 matching lines are one more than a reply holds.
  for (int i = 0; i < 501; ++i) many += "hit\n";
  write("many.txt", many);
  const json::Value full = ok("search", "{\"query\": \"hit\"}");
  EXPECT_EQ(full.find("matches")->size(), 500u);
  EXPECT_TRUE(full.find("truncated")->as_bool());
  // The search stops inside many.txt, and a file it stops in is not counted, so the number is 0 in
  // spite of the 500 matches.
  EXPECT_EQ(text(*full.find("files")), "0");
}

TEST(GameCommandTable, RowsAreTheGamesOwnAndNoEngineName) {
  // The first and last names pin the table's order, which help and info show to users.
  EXPECT_EQ(GAME_COMMANDS.front().row.name, "eval");
  EXPECT_EQ(GAME_COMMANDS.back().row.name, "restore");
  for (const GameCommand& c : GAME_COMMANDS) {
    EXPECT_FALSE(c.row.about.empty()) << c.row.name;
    // A name in both tables would be ambiguous; the game's version of an engine command belongs in
    // the table of game sides instead.
    EXPECT_EQ(engine::engine_commands().find(c.row.name), nullptr) << c.row.name;
  }
  // These commands take no arguments, and their rows must say so.
  for (const char* empty : {"files", "extensions", "sound_libraries", "reload", "project", "saves"}) {
    for (const GameCommand& c : GAME_COMMANDS)
      if (c.row.name == empty) {
        EXPECT_TRUE(c.row.args.empty()) << empty;
      }
  }
}

// Every game row has a handler or answers, through the game's routing, that
// it is not available in this build yet; a row's handler is reached by its
// exact name and by nothing else.
TEST_F(GameCommands, EveryGameRowHasAHandlerOrSaysItIsNotAvailable) {
  for (const GameCommand& c : GAME_COMMANDS) {
    // For a row without a handler both sides are null, so this holds for unfinished rows too.
    EXPECT_EQ(find_game_handler(c.row.name), c.run) << c.row.name;
    // Rows with a handler are not run here; several would need arguments or change the project.
    if (c.run) continue;
    EXPECT_EQ(failed(c.row.name), std::string(c.row.name) + " is not available in this build yet");
  }
}

// The game's sides of engine commands are handlers of engine rows, run in
// place of the engine's own (clear's before it).
TEST(GameCommandTable, GameSidesBelongToEngineRows) {
  for (const GameSideOfEngineCommand& side : GAME_SIDES_OF_ENGINE_COMMANDS) {
    const engine::CommandRow* row = game_commands().find(side.name);
    ASSERT_TRUE(row) << side.name;
    // The pointers are compared, not the names: the joined set must hand out the engine's own row
    // and not a second one of the same name.
    EXPECT_EQ(row, engine::engine_commands().find(side.name)) << side.name << " is an engine row";
    EXPECT_EQ(find_game_handler(side.name), side.run) << side.name;
  }
}

TEST(GameCommandTable, AllRowsReadAsOneSet) {
  const engine::CommandSet& commands = game_commands();
  // If two rows shared a name and one were dropped, the joined set would be smaller than the sum.
  EXPECT_EQ(commands.rows().size(), engine::engine_commands().rows().size() + GAME_COMMANDS.size())
      << "no game row is lost to an engine row of its name";
  EXPECT_TRUE(commands.check_order()) << commands.check_order().error().message;
  EXPECT_TRUE(commands.check_schemas()) << commands.check_schemas().error().message;
  for (const engine::CommandRow* row : commands.rows()) {
    for (const std::string& arg : commands.arg_names(*row)) {
      if (row->name == "set") continue;  // spawn's fields
      // An argument needs a schema unless its row checks its arguments itself.
      EXPECT_TRUE(commands.arg_schema(row->name, arg) || row->own_arg_check) << row->name << " " << arg;
    }
  }
}

TEST(GameCommandTable, SchemasOfGameRows) {
  struct Case {
    std::string_view command, arg;
    std::string text;
  };
  // An argument that takes more than one form has a description but no type, as with "cells" and
  // the "open" of "ui".
  const Case cases[] = {
      {"cells", "load", R"({"description":"A cell as [x, z]"})"},
      {"extension_add", "id", R"({"type":"string"})"},
      {"save_game", "slot", R"({"description":"A slot name of letters, digits, _ or -","type":"string"})"},
      {"generate_music", "bus", R"({"description":"Preview bus, default music","enum":["music","sfx","ui"],)"
                                R"("type":"string"})"},
      {"inventory", "add", R"({"description":"{ container, item, count? }","type":"object"})"},
      {"ui", "open", R"({"description":"See the usage line"})"},
      {"ui", "click", R"({"description":"{ screen, id, index? }","type":"object"})"},
  };
  for (const Case& c : cases) {
    // A missing schema becomes "none", so it fails the comparison with a readable text and is not
    // dereferenced.
    const json::Value* schema = game_commands().arg_schema(c.command, c.arg);
    EXPECT_EQ(schema ? json::to_text(*schema) : "none", c.text) << c.command << " " << c.arg;
  }
  // generate_procedural_model borrows model's parts, whose items require a shape.
  const json::Value* model = game_commands().arg_schema("model", "parts");
  const json::Value* proc = game_commands().arg_schema("generate_procedural_model", "parts");
  ASSERT_TRUE(model && proc);
  // The two are compared by value, so the borrowed parts must stay equal to model's in every
  // detail.
  EXPECT_EQ(*model, *proc);
  EXPECT_EQ(json::to_text(*model->find("items")->find("required")), R"(["shape"])");
  EXPECT_EQ(model->find("items")->find("properties")->find("seed")->find("description")->as_string(),
            "terrain and rock: variation");
}

}  // namespace
}  // namespace hv::play
