// The extension commands through the game's command routing: the listing
// of both places with pages and errors, the starter extension, running an
// extension's command, and copying a user's extension into the game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/text/reader.h"
#include "play/commands/extension_commands.h"
#include "play/game/game.h"
#include "play/game/project_watch.h"
#include "play/project_files/extension.h"
#include "play/project_files/extension_copy.h"
#include "play/project_files/extension_listing.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play {
namespace {

using testing::GameCommandTest;
namespace fs = std::filesystem;

// Runs the extension commands against real files in two places, the project's extensions folder
// and the user's folder under root_/config. A test writes manifests, pages and scripts to disk,
// sends a command through the fixture's ok, failed or run, then checks the JSON reply, the files
// left behind and often the game's watch snapshot. Files written straight to disk stay unknown to
// that snapshot until something refreshes it, which is how the tests see that a command did. Two
// tests call the copy, ordering and title functions directly, and one calls the add command
// without its routing.
class ExtensionCommands : public GameCommandTest {
 protected:
  // Has to be the same folder user_extensions_folder() gives, or entries written here would not be
  // listed as "user"; AddWithoutAUserFolder checks that the two agree.
  fs::path user_root() const { return root_ / "config" / "Halvern Engine" / "extensions"; }
  // A file of the user's extensions folder.
  void write_user(std::string_view relative, std::string_view text) {
    const fs::path path = user_root() / std::string(relative);
    // Makes the parents first so one call can write a nested path such as
    // tools/scripts/deep/lib.luau.
    fs::create_directories(path.parent_path());
    // A failed ASSERT leaves only this helper, not the calling test, which goes on without the
    // file.
    ASSERT_TRUE(write_file_atomic(path, text)) << relative;
  }
  // `extra` is pasted in raw after the version, so it must begin with a comma: manifest("big",
  // R"(, "docs": "pages")") gives {"id": "big", "name": "N", "version": "1", "docs": "pages"}.
  // Nothing is escaped, so ids must be plain text.
  static std::string manifest(std::string_view id, std::string_view extra = "") {
    return R"({"id": ")" + std::string(id) + R"(", "name": "N", "version": "1")" + std::string(extra) + "}";
  }
  // The one-command extension `id` whose command `name` runs `code`.
  static std::string command_manifest(std::string_view id, std::string_view name, std::string_view script) {
    // A second command, Other, always comes along. No test writes its other.luau, so it serves as
    // the missing-script case and as the second name in the refusal that lists the commands.
    return manifest(id, R"(, "commands": [{"name": ")" + std::string(name) + R"(", "script": ")" + std::string(script) +
                            R"("}, {"name": "Other", "script": "other.luau"}])");
  }
  json::Value listing() { return ok("extensions"); }
  // Keeps the order of the list, so comparing the result checks sorting as well as content. The
  // member must be present in each item, since the result of find is dereferenced unchecked.
  static std::vector<std::string> member_texts(const json::Value& list, std::string_view key) {
    std::vector<std::string> out;
    for (const json::Value& item : list.items()) out.push_back(std::string(item.find(key)->as_string()));
    return out;
  }
  // The watch snapshot takes in what is on disk only when it is refreshed.
  bool snapshot_has(std::string_view relative) { return hooks.game->watch.snapshot.contains(relative); }
};

TEST_F(ExtensionCommands, NothingAnywhereListsTwoEmptyLists) {
  // Neither extensions folder has been made here: a missing place counts as an empty one, not as
  // an error.
  EXPECT_EQ(text(listing()), R"({"errors":[],"extensions":[]})");
}

TEST_F(ExtensionCommands, EntriesCarryEveryMemberSortedById) {
  // beta fills in the optional members, while tools below leaves them out and so shows the
  // defaults.
  write("extensions/beta/extension.json",
        manifest("beta", R"(, "description": "B.", "scripts": ["lib.luau"],
                      "commands": [{"name": "Go", "script": "go.luau", "about": "Goes."}, {"name": "Stop", "script": "stop.luau", "about": null}])"));
  write("extensions/beta/lib.luau", "function f() end");
  write("extensions/beta/go.luau", "return 1");
  write("extensions/beta/stop.luau", "return 2");
  write("extensions/tools/extension.json", manifest("tools"));
  // The same id in both places gives one entry, so the list has three members and not four.
  write_user("tools/extension.json", manifest("tools"));  // hidden by the game's
  write_user("alpha/extension.json", manifest("alpha"));
  const json::Value out = listing();
  EXPECT_EQ(text(*out.find("errors")), "[]");
  const json::Value& list = *out.find("extensions");
  EXPECT_EQ(member_texts(list, "id"), (std::vector<std::string>{"alpha", "beta", "tools"}));
  EXPECT_EQ(member_texts(list, "place"), (std::vector<std::string>{"user", "game", "game"}));
  // A user entry carries the full path of its folder; a game entry carries one relative to the
  // project, such as extensions/beta.
  EXPECT_EQ(list.items()[0].find("folder")->as_string(), (user_root() / "alpha").string());
  // Compares the whole text, which pins the alphabetical member order too. An "about" given as
  // null stays in the entry as null, and docs is an empty list when there is no docs folder.
  EXPECT_EQ(text(list.items()[1]),
            R"({"commands":[{"about":"Goes.","name":"Go","script":"go.luau"},{"about":null,"name":"Stop","script":"stop.luau"}],)"
            R"("description":"B.","docs":[],"folder":"extensions/beta","id":"beta","name":"N","place":"game",)"
            R"("scripts":["lib.luau"],"version":"1"})");
  EXPECT_TRUE(list.items()[2].find("description")->is_null());
}

TEST_F(ExtensionCommands, PagesAreMarkdownFilesInPageOrderWithTitles) {
  write("extensions/tools/extension.json", manifest("tools"));
  struct Page {
    std::string_view file, text, title;
  };
  // Each row is one title rule. The first line starting with "# " wins even when it isn't the
  // first line, "#Not a title" lacks the space, and the blanks and carriage return around a
  // heading are trimmed. Without a heading the file name serves: .md comes off, - and _ become
  // spaces. notes.MD is still a page, but its upper-case ending stays in the title.
  const Page pages[] = {
      {"README.md", "no heading here", "README"},
      {"index.md", "\nsome text\n# Getting started\n# Later", "Getting started"},
      {"guide.md", "#Not a title\r\n#  Spaced out  \r\n", "Spaced out"},
      {"my_first-page.md", "text", "my first page"},
      {"notes.MD", "x", "notes.MD"},
      {"twice.md.md", "x", "twice"},
  };
  for (const Page& p : pages) write("extensions/tools/docs/" + std::string(p.file), p.text);
  write("extensions/tools/docs/notes.md.txt", "not a page");
  // To std::filesystem a name that is just ".md" has no extension, so it is not taken for a page.
  write("extensions/tools/docs/.md", "no extension");
  write("extensions/tools/docs/extra.md/inner.md", "a folder is no page");
  write("outside.md", "# Linked");
  // The link points at a real markdown file inside the project and is still left out: links are
  // not followed for pages.
  fs::create_symlink(project / "outside.md", project / "extensions/tools/docs/linked.md");

  const json::Value out = listing();
  const json::Value& docs = *out.find("extensions")->items()[0].find("docs");
  // index.md comes first and the rest follow in byte order, which puts the capital R of README.md
  // ahead of guide.md.
  EXPECT_EQ(member_texts(docs, "file"),
            (std::vector<std::string>{"index.md", "README.md", "guide.md", "my_first-page.md", "notes.MD", "twice.md.md"}));
  for (const Page& p : pages) {
    // Looks pages up by file name because `pages` is not in page order. A missing page would pass
    // unnoticed here; the comparison of names above catches that. The text must come back
    // unchanged, line endings included.
    for (const json::Value& page : docs.items())
      if (page.find("file")->as_string() == p.file) {
        EXPECT_EQ(page.find("title")->as_string(), p.title) << p.file;
        EXPECT_EQ(page.find("text")->as_string(), p.text) << p.file;
      }
  }
}

TEST_F(ExtensionCommands, PageLimitsOfCountAndSize) {
  write("extensions/many/extension.json", manifest("many"));
  // Starting at 1000 keeps the numbers four digits wide, so name order is number order: p1000 to
  // p1249, of which the first 200 end at p1199.
  for (int i = 0; i < 250; ++i) write("extensions/many/docs/p" + std::to_string(1000 + i) + ".md", "x");
  write("extensions/big/extension.json", manifest("big", R"(, "docs": "pages")"));
  // 524288 is 512 * 1024, so this page is exactly at the limit and the next is one byte over it.
  write("extensions/big/pages/fits.md", std::string(524288, 'a'));
  write("extensions/big/pages/over.md", std::string(524289, 'a'));
  const json::Value out = listing();
  const json::Value& list = *out.find("extensions");
  ASSERT_EQ(list.size(), 2u);
  // big sorts before many, so it is item 0. Its oversized page is dropped and the smaller one
  // stays.
  EXPECT_EQ(member_texts(*list.items()[0].find("docs"), "file"), std::vector<std::string>{"fits.md"});
  const json::Value& many = *list.items()[1].find("docs");
  ASSERT_EQ(many.size(), 200u);
  EXPECT_EQ(many.items()[199].find("file")->as_string(), "p1199.md");
  // The one error is for the oversized page. The 50 pages beyond the 200th are left out without an
  // entry.
  EXPECT_EQ(text(*out.find("errors")),
            R"([{"error":"larger than 512 KB, not shown","path":"extensions/big/pages/over.md"}])");
}

TEST_F(ExtensionCommands, EveryFailureIsOneErrorEntryAndTheListingGoesOn) {
  write("extensions/abs/extension.json", manifest("abs", R"(, "docs": "/etc")"));
  write("extensions/empty/extension.json", manifest("empty", R"(, "docs": "")"));
  // The manifest's docs value is refused, and the default docs folder written next is not used in
  // its place: up is listed with no pages.
  write("extensions/up/extension.json", manifest("up", R"(, "docs": "../abs")"));
  write("extensions/up/docs/a.md", "never read");
  write("extensions/bad/extension.json", manifest("bad", R"(, "author": "me")"));
  // Two faults in one manifest: a script with the wrong ending and a command whose file does not
  // exist. Each gets its own error entry, and the extension is still listed.
  write("extensions/scripts/extension.json",
        manifest("scripts", R"(, "scripts": ["lib.LUAU", "fine.luau"], "commands": [{"name": "C", "script": "gone.luau"}])"));
  write("extensions/scripts/fine.luau", "-- fine");
  // A folder without extension.json is neither listed nor reported.
  write("extensions/nomanifest/readme.md", "no extension here");
  // No script runs while listing: this one would add an entity.
  write("extensions/scripts/docs/index.md", "# Scripts");
  write("extensions/spawner/extension.json",
        manifest("spawner", R"(, "scripts": ["s.luau"], "commands": [{"name": "S", "script": "s.luau"}])"));
  write("extensions/spawner/s.luau", "spawn({mesh = \"cube\", name = \"listed\"})");
  // Counted before the listing, so the comparison at the end shows whether s.luau ran.
  const std::size_t entities = world.engine.entities.size();

  const json::Value out = listing();
  // Only bad is missing: a manifest with an unknown member drops its extension, while a wrong docs
  // value or script costs an error and leaves the entry in place.
  EXPECT_EQ(member_texts(*out.find("extensions"), "id"),
            (std::vector<std::string>{"abs", "empty", "scripts", "spawner", "up"}));
  const json::Value& errors = *out.find("errors");
  // Errors are ordered by path, and the two of one manifest keep scripts before commands. The
  // indexes below depend on this order.
  EXPECT_EQ(member_texts(errors, "path"),
            (std::vector<std::string>{"extensions/abs/extension.json", "extensions/bad/extension.json",
                                      "extensions/empty/extension.json", "extensions/scripts/extension.json",
                                      "extensions/scripts/extension.json", "extensions/up/extension.json"}));
  const std::vector<std::string> texts = member_texts(errors, "error");
  // 0, 2 and 5 are abs, empty and up, whose docs values are an absolute path, an empty one and one
  // that climbs out of the folder.
  for (std::size_t i : {0u, 2u, 5u}) EXPECT_TRUE(texts[i].starts_with("docs: ")) << texts[i];
  EXPECT_NE(texts[1].find("author"), std::string::npos) << texts[1];
  EXPECT_EQ(texts[3], "\"lib.LUAU\" must be a .luau file");
  EXPECT_EQ(texts[4], "gone.luau: No such file or directory");
  for (const json::Value& entry : out.find("extensions")->items()) {
    // scripts has a real docs/index.md, so it is skipped; the other four must have no pages.
    if (entry.find("id")->as_string() != "scripts") {
      EXPECT_EQ(entry.find("docs")->size(), 0u);
    }
  }
  EXPECT_EQ(world.engine.entities.size(), entities);
}

TEST_F(ExtensionCommands, NewMakesTheFourStarterFiles) {
  // Serves as a probe: it gets into the snapshot only if the command refreshes it, as the check
  // before the command makes sure.
  write("scripts/outside.luau", "-- written behind the game's back");
  EXPECT_FALSE(snapshot_has("scripts/outside.luau"));
  const json::Value out = ok("extension_new", R"({"id": "tools", "name": "  Tools \n"})");
  EXPECT_TRUE(on_disk("extensions/tools/docs/index.md").starts_with("# Tools\n"));
  EXPECT_EQ(text(out), R"({"files":["extensions/tools/extension.json","extensions/tools/docs/index.md",)"
                       R"("extensions/tools/scripts/lib.luau","extensions/tools/commands/count.luau"],"id":"tools"})");
  // The name reaches each of the four files in its trimmed form; a "  Tools" anywhere would mean
  // the raw argument was used.
  for (const json::Value& file : out.find("files")->items()) {
    const std::string written = on_disk(file.as_string());
    EXPECT_NE(written.find("Tools"), std::string::npos) << file.as_string();
    EXPECT_EQ(written.find("  Tools"), std::string::npos) << file.as_string();
    EXPECT_TRUE(written.ends_with("\n")) << file.as_string();
  }
  EXPECT_TRUE(snapshot_has("scripts/outside.luau")) << "the snapshot was refreshed";

  Result<std::optional<ExtensionManifest>> loaded = load_extension(project / "extensions/tools");
  // The Result holds an optional, so both layers are tested before the double dereference.
  ASSERT_TRUE(loaded && *loaded);
  const ExtensionManifest& m = **loaded;
  EXPECT_EQ(m.name, "Tools");
  EXPECT_EQ(m.version, "0.1.0");
  EXPECT_EQ(m.description, "What Tools adds.");
  EXPECT_EQ(m.scripts, std::vector<std::string>{"scripts/lib.luau"});
  ASSERT_EQ(m.commands.size(), 1u);
  EXPECT_EQ(m.commands[0].name, "Count Entities");
  EXPECT_EQ(m.commands[0].script, "commands/count.luau");
  EXPECT_EQ(m.commands[0].about, "Logs how many entities the scene has.");
  const json::Value listed = listing();
  // An empty error list also means that the script and command files named by the new manifest
  // exist.
  EXPECT_EQ(text(*listed.find("errors")), "[]");
  EXPECT_EQ(listed.find("extensions")->items()[0].find("docs")->items()[0].find("title")->as_string(), "Tools");
}

TEST_F(ExtensionCommands, NewNamesAndRefusals) {
  ok("extension_new", R"({"id": "plain"})");
  EXPECT_EQ((*load_extension(project / "extensions/plain"))->name, "plain");
  // A name made of blanks is treated like a missing one: the id takes its place.
  ok("extension_new", R"({"id": "blank", "name": " \t"})");
  EXPECT_EQ((*load_extension(project / "extensions/blank"))->name, "blank");
  // Quotes, backslashes and line breaks keep the manifest valid and the
  // scripts whole.
  const std::string odd = "say \"hi\" \\ now\nerror('x')";
  // The raw string needs the j delimiter because the name ends in )" and would close a plain one
  // early. In JSON the \n is an escape, so the name really holds a line break.
  ok("extension_new", R"j({"id": "odd", "name": "say \"hi\" \\ now\nerror('x')"})j");
  Result<std::optional<ExtensionManifest>> loaded = load_extension(project / "extensions/odd");
  ASSERT_TRUE(loaded && *loaded) << (loaded ? "" : loaded.error().message);
  EXPECT_EQ((*loaded)->name, odd);
  // Running the command shows that the name stayed inert text. Had its line break ended a comment
  // or string in the script, error('x') would run as code or the script would not compile.
  EXPECT_EQ(text(ok("extension_run", R"({"id": "odd", "command": "Count Entities"})")), "1");

  struct Case {
    std::string_view args, error;
  };
  // com1 has only allowed characters but is a reserved device name on Windows, and it gets the
  // same message. A missing id and one that is not a string both read as "". The last case uses
  // the folder made at the start of this test.
  const Case cases[] = {
      {R"({"id": "My-Ext"})", R"(id "My-Ext" must be lowercase letters, digits and -)"},
      {R"({"id": "com1"})", R"(id "com1" must be lowercase letters, digits and -)"},
      {R"({})", R"(id "" must be lowercase letters, digits and -)"},
      {R"({"id": 5})", R"(id "" must be lowercase letters, digits and -)"},
      {R"({"id": "plain", "name": "again"})", "extensions/plain exists; pick another id"},
  };
  for (const Case& c : cases) {
    write("scripts/late.luau", std::string(c.args));
    EXPECT_EQ(failed("extension_new", c.args), c.error);
    EXPECT_TRUE(snapshot_has("scripts/late.luau")) << "refreshed after a refusal too: " << c.args;
    // Takes the probe out of both the disk and the snapshot. Otherwise the next round's check
    // would pass on the stale entry even if the command refreshed nothing.
    fs::remove(project / "scripts/late.luau");
    refresh_watch_snapshot(hooks.game->watch);
  }
  // The refused call asked for the name "again"; the first manifest must be untouched.
  EXPECT_EQ((*load_extension(project / "extensions/plain"))->name, "plain");
}

TEST_F(ExtensionCommands, TheStarterWorks) {
  ok("extension_new", R"({"id": "tools"})");
  // The fixture's world starts with one entity. The command gives the count as its reply and also
  // prints it, which the next line checks.
  EXPECT_EQ(text(ok("extension_run", R"({"id": "tools", "command": "Count Entities"})")), "1");
  EXPECT_EQ(hooks.game->script_host.state->read()->printed_lines.back(), "1 entities");
  ok("spawn", R"({"name": "second", "mesh": "cube"})");
  EXPECT_EQ(text(ok("extension_run", R"({"id": "tools", "command": "Count Entities"})")), "2");
  // The library loads with the project.
  EXPECT_NE(failed("eval", R"j({"code": "flat_distance(vec3(0, 5, 0), vec3(3, -9, 4))"})j"), "");
  hooks.game->load_project(world.engine, world.exchange);
  // The heights 5 and -9 are ignored: the distance comes from 3 and 4 alone, sqrt(9 + 16) = 5.
  EXPECT_EQ(text(ok("eval", R"j({"code": "flat_distance(vec3(0, 5, 0), vec3(3, -9, 4))"})j")), "5");
}

TEST_F(ExtensionCommands, RunFindsTheCommandInPlaceOrder) {
  write("extensions/both/extension.json", command_manifest("both", "Which", "which.luau"));
  write("extensions/both/which.luau", "return \"game\"");
  write_user("both/extension.json", command_manifest("both", "Which", "which.luau"));
  write_user("both/which.luau", "return \"user\"");
  write_user("mine/extension.json", command_manifest("mine", "Which", "which.luau"));
  write_user("mine/which.luau", "return \"user\"");
  write_user("broken/extension.json", "{");
  write("extensions/odd/extension.json", command_manifest("odd", "Upper", "x.LUAU"));
  write_user("linked/extension.json", command_manifest("linked", "Which", "which.luau"));
  write_user("linked/which.luau", "return \"user\"");
  fs::create_directories(root_ / "elsewhere");
  fs::create_directories(project / "extensions");
  // The game's "linked" is a link to an empty folder, while the user has a working extension of
  // that id. The run must stop with an error at the game's place and not fall through to the
  // user's.
  fs::create_directory_symlink(root_ / "elsewhere", project / "extensions/linked");

  EXPECT_EQ(text(ok("extension_run", R"({"id": "both", "command": "Which"})")), R"("game")");
  EXPECT_EQ(text(ok("extension_run", R"({"id": "mine", "command": "Which"})")), R"("user")");
  struct Case {
    std::string_view args;
    std::string error;
  };
  // Command names match case exactly, and the refusal lists the names in manifest order. A quote
  // inside an id is escaped in the message, and a missing id reads as "". The wrong script ending
  // is reported on running the command.
  const Case cases[] = {
      {R"({"id": "both", "command": "which"})", R"(both has no command "which"; it has ["Which", "Other"])"},
      {R"({"id": "nope", "command": "Which"})", R"(no extension "nope")"},
      {R"({"id": "No\"pe", "command": "Which"})", R"(no extension "No\"pe")"},
      {R"({"command": "Which"})", R"(no extension "")"},
      {R"({"id": "odd", "command": "Upper"})", R"("x.LUAU" must be a .luau file)"},
      {R"({"id": "both", "command": "Other"})", "other.luau: No such file or directory"},
      {R"({"id": "linked", "command": "Which"})",
       "extensions/linked: the extension folder is a link, which games may not use"},
      {R"({"id": "broken", "command": "Which"})", (user_root() / "broken").string() + ": "},
  };
  for (const Case& c : cases) {
    const std::string error = failed("extension_run", c.args);
    // An expected text ending in ": " is just a prefix, used for the broken manifest, where the
    // rest is the parser's own wording.
    if (c.error.ends_with(": "))
      EXPECT_TRUE(error.starts_with(c.error)) << error;
    else
      EXPECT_EQ(error, c.error) << c.args;
  }
}

TEST_F(ExtensionCommands, RunsAsEvalRunsInAFreshEnvironment) {
  write("extensions/tools/extension.json",
        manifest("tools", R"(, "commands": [{"name": "Five", "script": "five.luau"}, {"name": "Once", "script": "once.luau"},
                        {"name": "Count Entities", "script": "fail.luau"}, {"name": "Spin", "script": "spin.luau"}])"));
  write("extensions/tools/five.luau", "local x = 2\nreturn x + 3");
  // Reading a name nothing defines is an error in scripts, hence the pcall.
  write("extensions/tools/once.luau",
        "local known, value = pcall(function() return seen end)\n"
        "if known and value then return \"again\" end\nseen = true\nreturn \"first\"");
  // Spawns first and fails afterwards, to show what becomes of changes made before an error.
  write("extensions/tools/fail.luau", "spawn({name = \"made\", mesh = \"cube\"})\nerror(\"went wrong\")");
  // Never ends by itself. The call returns only because the script host cuts it off; without that
  // the test would hang, not fail.
  write("extensions/tools/spin.luau", "while true do end");
  EXPECT_EQ(text(ok("extension_run", R"({"id": "tools", "command": "Five"})")), "5");
  EXPECT_EQ(text(ok("extension_run", R"({"id": "tools", "command": "Once"})")), R"("first")");
  EXPECT_EQ(text(ok("extension_run", R"({"id": "tools", "command": "Once"})")), R"("first")");
  EXPECT_NE(failed("eval", R"({"code": "seen"})").find("unknown variable seen"), std::string::npos)
      << "nothing leaks into the game's names";

  const std::string error = failed("extension_run", R"({"id": "tools", "command": "Count Entities"})");
  EXPECT_TRUE(error.starts_with("tools/Count Entities: ")) << error;
  EXPECT_NE(error.find("went wrong"), std::string::npos) << error;
  // The failed run is not rolled back: the entity it spawned before the error is in the scene.
  EXPECT_EQ(text(ok("eval", R"({"code": "find(\"made\") ~= nil"})")), "true") << "applied after the failure";

  const std::string spun = failed("extension_run", R"({"id": "tools", "command": "Spin"})");
  EXPECT_TRUE(spun.starts_with("tools/Spin: ")) << spun;
}

TEST_F(ExtensionCommands, AddCopiesTheUsersExtension) {
  write_user("tools/extension.json", manifest("tools"));
  write_user("tools/.gitignore", "*.tmp");
  write_user("tools/docs/index.md", "# Tools");
  write_user("tools/scripts/deep/lib.luau", "-- lib");
  fs::create_directories(user_root() / "tools/empty/inner");
  write_user("outside.txt", "not part of it");
  // One link leads out of the extension and the other, below, to a folder inside it. Neither may
  // be copied, wherever it points.
  fs::create_symlink(user_root() / "outside.txt", user_root() / "tools/link.txt");
  fs::create_directory_symlink(user_root() / "tools/docs", user_root() / "tools/docs-link");
  write("scripts/outside.luau", "-- written behind the game's back");

  // The four files are extension.json, .gitignore, docs/index.md and scripts/deep/lib.luau. Links
  // and empty folders are not counted.
  EXPECT_EQ(text(ok("extension_add", R"({"id": "tools"})")), R"({"files":4,"folder":"extensions/tools","id":"tools"})");
  EXPECT_EQ(on_disk("extensions/tools/.gitignore"), "*.tmp");
  EXPECT_EQ(on_disk("extensions/tools/scripts/deep/lib.luau"), "-- lib");
  EXPECT_EQ(on_disk("extensions/tools/docs/index.md"), "# Tools");
  // symlink_status looks at the link itself. Plain fs::exists follows links, so a copied link with
  // a missing target would look absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(project / "extensions/tools/link.txt")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(project / "extensions/tools/docs-link")));
  // Folders without files in them are not recreated in the game.
  EXPECT_FALSE(fs::exists(project / "extensions/tools/empty"));
  EXPECT_TRUE(snapshot_has("scripts/outside.luau"));
  // The user's copy is still there, but the game's now hides it.
  EXPECT_EQ(listing().find("extensions")->items()[0].find("place")->as_string(), "game");

  write_user("tools/new.md", "changed");
  // An existing folder refuses the whole copy; new files are not merged into it.
  EXPECT_EQ(failed("extension_add", R"({"id": "tools"})"), "extensions/tools exists in the game");
  EXPECT_FALSE(fs::exists(project / "extensions/tools/new.md"));
}

TEST_F(ExtensionCommands, AddRefusals) {
  write_user("bad/extension.json", manifest("other"));
  struct Case {
    std::string_view args;
    std::string error;
  };
  // An id that breaks the naming rule is refused without naming a folder, while a valid id that
  // isn't found names the user's folder. The last case has a folder called bad whose manifest says
  // "other".
  const Case cases[] = {
      {R"({"id": "Bad"})", R"(no extension "Bad")"},
      {R"({})", R"(no extension "")"},
      {R"({"id": "none"})", R"(no extension "none" in )" + user_root().string()},
      {R"({"id": "bad"})", R"(id "other" must match its folder name "bad")"},
  };
  for (const Case& c : cases) {
    write("scripts/late.luau", std::string(c.args));
    EXPECT_EQ(failed("extension_add", c.args), c.error);
    EXPECT_TRUE(snapshot_has("scripts/late.luau")) << "refreshed after a refusal too: " << c.args;
    fs::remove(project / "scripts/late.luau");
    refresh_watch_snapshot(hooks.game->watch);
  }
  EXPECT_FALSE(fs::exists(project / "extensions/none"));

  // The game's extensions folder may not be a link.
  write_user("tools/extension.json", manifest("tools"));
  fs::create_directories(root_ / "elsewhere");
  // Clears whatever is at the path, since a link can't be created over an existing folder.
  fs::remove_all(project / "extensions");
  fs::create_directory_symlink(root_ / "elsewhere", project / "extensions");
  EXPECT_EQ(failed("extension_add", R"({"id": "tools"})"),
            R"("extensions/tools" goes through a link, which games may not use)");
  // The refusal has to come before the first write, or files would land in the link's target
  // outside the project.
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

TEST_F(ExtensionCommands, AddWithoutAUserFolder) {
  write_user("tools/extension.json", manifest("tools"));
  // Called directly so that the user folder can be given as absent. The extension does exist at
  // user_root(), so the refusal can only come from the nullopt.
  Result<json::Value> added =
      run_extension_add_command(*hooks.game, std::nullopt, *json::parse(R"({"id": "tools"})"));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message, "this computer has no user extensions folder");
  EXPECT_FALSE(fs::exists(project / "extensions"));
  // The user's place is the roaming folder's "Halvern Engine/extensions".
  EXPECT_EQ(user_extensions_folder(), user_root());
  // The order matters: with the game first, its extension is the one listed and run when both
  // places have the id.
  const std::vector<ExtensionRoot> roots = extension_roots(project);
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0].place, "game");
  EXPECT_EQ(roots[0].folder, project / "extensions");
  EXPECT_EQ(roots[1].place, "user");
  EXPECT_EQ(roots[1].folder, user_root());
}

TEST_F(ExtensionCommands, AddLimitsOfFilesAndBytes) {
  struct Case {
    std::string_view id;
    int files;              // besides extension.json
    std::uintmax_t extra;   // bytes of one more file
    bool copies;
  };
  // The ids below have four characters like "xxxx", so this size holds for each of their
  // manifests.
  const std::uintmax_t manifest_bytes = manifest("xxxx").size();
  // Each pair sits on a limit and one past it. f500 has 499 files plus the manifest, which is 500,
  // and f501 has one more. 32 MB is 32 * 1024 * 1024 = 33,554,432 bytes, manifest included, so
  // b32m fits exactly and b32n is one byte over.
  const Case cases[] = {
      {"f500", 499, 0, true},
      {"f501", 500, 0, false},
      {"b32m", 0, 33'554'432 - manifest_bytes, true},
      {"b32n", 0, 33'554'433 - manifest_bytes, false},
  };
  for (const Case& c : cases) {
    write_user(std::string(c.id) + "/extension.json", manifest(c.id));
    for (int i = 0; i < c.files; ++i) write_user(std::string(c.id) + "/f/" + std::to_string(i) + ".txt", "");
    if (c.extra) {
      write_user(std::string(c.id) + "/big.bin", "");
      // Grows the empty file to size without building a 32 MB string. resize_file needs the file
      // to exist, hence the write before it.
      fs::resize_file(user_root() / std::string(c.id) / "big.bin", c.extra);
    }
    // Uses run and not ok or failed, because the same call must succeed for some cases and be
    // refused for others.
    const engine::EngineCommandResult r = run("extension_add", R"({"id": ")" + std::string(c.id) + "\"}");
    if (c.copies) {
      EXPECT_EQ(r.kind, engine::EngineCommandResult::Kind::Reply) << c.id << ": " << r.text;
      // Manifest, small files and the big one if there is one: 1 + 499 + 0 for f500, 1 + 0 + 1 for
      // b32m.
      EXPECT_EQ(r.value.find("files")->as_double(), 1 + c.files + (c.extra ? 1 : 0)) << c.id;
    } else {
      EXPECT_EQ(r.text, std::string(c.id) + " is larger than 500 files or 32 MB");
      EXPECT_FALSE(fs::exists(project / "extensions" / std::string(c.id))) << c.id;
    }
    fs::remove_all(user_root() / std::string(c.id));
    fs::remove_all(project / "extensions" / std::string(c.id));
  }
}

TEST_F(ExtensionCommands, AFailedCopyRemovesTheNewFolder) {
  write_user("a.txt", "a");
  const fs::path destination = project / "extensions/tools";
  // The first source exists and the second does not, so the copy fails with work already begun.
  // The sub folder belongs to the file that can't be copied.
  const std::vector<ExtensionCopyFile> files{{user_root() / "a.txt", destination / "a.txt"},
                                             {user_root() / "gone.txt", destination / "sub/gone.txt"}};
  Status copied = copy_extension_files(files, destination);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message, (user_root() / "gone.txt").string() + ": No such file or directory");
  // Cleaning up takes away the new extension's folder and stops there: the extensions folder above
  // it stays.
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_TRUE(fs::exists(project / "extensions"));
}

TEST(ExtensionPages, OrderAndTitleRules) {
  struct Order {
    std::string_view a, b;
    bool before;
  };
  // index.md goes first although README.md is smaller in byte order. The last row compares a name
  // with itself and must give false, as std::sort requires of its comparison.
  const Order orders[] = {
      {"index.md", "README.md", true}, {"README.md", "index.md", false}, {"Index.md", "a.md", true},
      {"a.md", "index.md", false},     {"a.md", "b.md", true},          {"index.md", "index.md", false},
  };
  for (const Order& o : orders) EXPECT_EQ(doc_page_before(o.a, o.b), o.before) << o.a << " " << o.b;
  struct Title {
    std::string_view file, text, title;
  };
  // An indented # or one followed by a tab is no heading, so the file name is used. "# " with
  // nothing after it is a heading, and its empty title is kept without falling back to the name.
  const Title titles[] = {
      {"a.md", "# One\n# Two", "One"},
      {"a.md", "  # Indented\n", "a"},
      {"a.md", "#\tTab", "a"},
      {"a.md", "# \n", ""},
      {"a-b_c.MD", "", "a b c.MD"},
      {"x.md", "text\r\n# Windows line\r\n", "Windows line"},
  };
  for (const Title& t : titles) EXPECT_EQ(doc_page_title(t.file, t.text), t.title) << t.file << " " << t.text;
}

}  // namespace
}  // namespace hv::play
