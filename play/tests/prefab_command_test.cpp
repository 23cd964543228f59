// The prefab command on a small game: prefab files and a root prefabs.json,
// instances with and without overrides, checked in replies and on disk.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/fs/files.h"
#include "play/files/prefab_file.h"
#include "platform/fs/project_backup.h"
#include "play/tests/headless_game_fixture.h"

namespace hv::play::testing {
namespace {

// Sends prefab commands as JSON to a headless game and compares the replies with the files they
// leave behind. The project has prefabs from two sources, a file under prefabs and entries in the
// root prefabs.json, because writes must go back to the source that holds the prefab. The scene
// gives tree one instance with an override and one without, rock a single instance and bush none,
// next to two entities that belong to no prefab. Make, apply, revert and unlink change the running
// game as well as what later commands see, so the order within a test matters.
class PrefabCommand : public HeadlessGameTest {
 protected:
  void SetUp() override {
    // This calls ProjectTest's SetUp by name, and open() comes last so that the game loads the
    // files written in between.
    ProjectTest::SetUp();
    write("game.json", R"({"title": "Prefabs", "scene": "scenes/main.json"})");
    // The two vars let the tests tell a merge from a replacement: t1 overrides hp alone and should
    // go on using this speed.
    write("prefabs/tree.json", R"({"mesh": "cone", "color": [0, 1, 0], "vars": {"hp": 10, "speed": 2}})");
    write("prefabs.json", R"({"rock": {"mesh": "sphere"}, "bush": {"mesh": "dome"}})");
    write("scenes/main.json", R"({"entities": [
      {"name": "t1", "prefab": "tree", "position": [1, 0, 0], "vars": {"hp": 30}},
      {"name": "t2", "prefab": "tree", "position": [2, 0, 0]},
      {"name": "Big Tree #2", "mesh": "cube", "position": [3, 0, 0], "color": [1, 0, 0]},
      {"name": "plain", "mesh": "cube"},
      {"name": "r1", "prefab": "rock"}
    ]})");
    open();
  }
  std::string id_of(std::string_view name) {
    // The name is pasted into the JSON without escaping, so it must not contain quotes or
    // backslashes.
    Result<json::Value> got = json::parse(command(R"({"cmd": "get", "name": ")" + std::string(name) + R"("})"));
    const json::Value* id = got ? got->find("id") : nullptr;
    // A reply without an id gives "?", which makes the comparison with a real id fail instead of
    // crashing.
    return id ? json::to_text(*id) : "?";
  }
};

TEST_F(PrefabCommand, ListCountsLiveInstancesOnly) {
  // The list is sorted by name and includes prefabs with no instances, such as bush.
  const std::string counts = R"({"prefabs":[{"instances":0,"name":"bush"},{"instances":1,"name":"rock"},)"
                             R"({"instances":2,"name":"tree"}]})";
  EXPECT_EQ(command(R"({"cmd": "prefab"})"), counts);
  EXPECT_EQ(command(R"({"cmd": "prefab", "action": "list"})"), counts);
  EXPECT_EQ(command(R"({"cmd": "prefab", "action": 3})"), counts) << "an action that is no text lists";
  command(R"({"cmd": "remove", "name": "t2"})");
  // The count follows the entities now in the game: removing t2 takes tree from 2 to 1.
  EXPECT_NE(command(R"({"cmd": "prefab"})").find(R"({"instances":1,"name":"tree"})"), std::string::npos);
}

TEST(PrefabNames, DerivedAndExplicit) {
  const struct {
    std::string_view entity, derived;
  } derived[] = {
      {"Big Tree #2", "big_tree__2"}, {"  #!  ", "prefab"}, {"", "prefab"},   {"__Crate__", "crate"},
      {"ÄBC-9", "bc-9"},           {"a/b.c", "a_b_c"},   {"Tree", "tree"},
  };
  // ASCII letters become small, digits and '-' stay, other bytes turn into '_', and then '_' is
  // trimmed from both ends. "Big Tree #2" gets two in a row from the space and the '#', giving
  // "big_tree__2"; when nothing is left the name is "prefab".
  for (const auto& c : derived) EXPECT_EQ(default_prefab_name(c.entity), c.derived) << c.entity;
  // An accented letter is not ASCII: each of its bytes becomes '_', then the
  // leading ones are trimmed.
  EXPECT_EQ(default_prefab_name("Ä"), "prefab");

  const struct {
    std::string name;
    bool valid;
  } names[] = {
      {"Tree", true},      {"enemies/guard", true}, {"a-b_c", true},         {"", false},
      {"/tree", false},    {"tree/", false},         {"a/../b", false},      {"a..b", false},
      {"a b", false},      {"tree.json", false},     {std::string(64, 'x'), true},
      {std::string(65, 'x'), false},
  };
  // Each part between slashes must be non-empty, and dots are refused altogether, which rules out
  // both ".." and a typed ".json". The limit is inclusive: 64 characters pass and 65 do not.
  for (const auto& c : names) EXPECT_EQ(is_valid_prefab_name(c.name), c.valid) << c.name;
}

TEST_F(PrefabCommand, MakeWritesAPrefabWithoutPlacementAndLinksTheEntity) {
  // The entity's position is left out of the fields, since placement belongs to the instance and
  // not to the prefab.
  EXPECT_EQ(command(R"({"cmd": "prefab", "action": "make", "name": "Big Tree #2"})"),
            R"({"fields":["color","mesh"],"path":"prefabs/big_tree__2.json","prefab":"big_tree__2"})");
  // The color is written as hex text, so the scene's [1, 0, 0] becomes "#ff0000".
  EXPECT_EQ(on_disk("prefabs/big_tree__2.json"), "{\n  \"color\": \"#ff0000\",\n  \"mesh\": \"cube\"\n}\n");
  EXPECT_NE(command(R"({"cmd": "prefab"})").find(R"({"instances":1,"name":"big_tree__2"})"), std::string::npos)
      << "the entity is its first instance, and the table has the new prefab";
  // An explicit name keeps its capitals.
  EXPECT_NE(command(R"({"cmd": "prefab", "action": "make", "name": "plain", "prefab": "props/Crate"})")
                .find(R"("path":"prefabs/props/Crate.json")"),
            std::string::npos);
  // on_disk gives "<missing>" for a file that is not there, so this shows that the file was made
  // inside its props folder.
  EXPECT_NE(on_disk("prefabs/props/Crate.json"), "<missing>");
}

TEST_F(PrefabCommand, MakeRefusals) {
  // Two cases share this text, because only a boolean true allows replacing: "yes" is refused just
  // as if replace were not given. A prefab from the root prefabs.json, such as rock, blocks its
  // name too.
  const std::string exists =
      R"(prefabs/tree.json exists; give "replace": true to write over it, or another "prefab" name)";
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({"action": "make", "name": "plain", "prefab": "a/../b"})",
       R"(prefab name "a/../b": use letters, digits, - and _, with / for folders, up to 64 characters)"},
      {R"({"action": "make", "name": "plain", "prefab": ""})",
       R"(prefab name "": use letters, digits, - and _, with / for folders, up to 64 characters)"},
      {R"({"action": "make", "name": "plain", "prefab": "tree"})", exists},
      {R"({"action": "make", "name": "plain", "prefab": "tree", "replace": "yes"})", exists},
      {R"({"action": "make", "name": "plain", "prefab": "rock"})",
       R"(prefabs/rock.json exists; give "replace": true to write over it, or another "prefab" name)"},
      {R"({"action": "make", "name": "nobody"})", R"(no entity named "nobody")"},
      {R"({"action": "jump"})", R"(unknown action "jump"; use list, make, apply, revert or unlink)"},
  };
  for (const auto& c : cases) {
    Result<json::Value> args = json::parse(c.args);
    ASSERT_TRUE(args);
    // The cases leave out the cmd that they all share, so it is added before sending.
    args->set("cmd", "prefab");
    EXPECT_EQ(command(json::to_text(*args)), failure(c.error)) << c.args;
  }
  EXPECT_EQ(on_disk("prefabs/tree.json"), R"({"mesh": "cone", "color": [0, 1, 0], "vars": {"hp": 10, "speed": 2}})")
      << "a refused make writes nothing";
  EXPECT_EQ(on_disk("prefabs/a.json"), "<missing>");
}

TEST_F(PrefabCommand, MakeReplacesAFileOrARootEntryKeepingBackups) {
  EXPECT_EQ(command(R"({"cmd": "prefab", "action": "make", "name": "plain", "prefab": "tree", "replace": true})"),
            R"({"fields":["color","mesh"],"path":"prefabs/tree.json","prefab":"tree"})");
  // The file is replaced as a whole, not merged: the old vars are gone. The color is written
  // although the scene gives plain none.
  EXPECT_EQ(on_disk("prefabs/tree.json"), "{\n  \"color\": \"#dadada\",\n  \"mesh\": \"cube\"\n}\n");
  EXPECT_EQ(list_backups(project, "prefabs/tree.json").size(), 1u) << "the replaced version is kept";
  // The instances of tree follow the new file at once.
  EXPECT_NE(command(R"({"cmd": "get", "name": "t2"})").find(R"("mesh":"cube")"), std::string::npos);

  EXPECT_EQ(command(R"({"cmd": "prefab", "action": "make", "name": "plain", "prefab": "rock", "replace": true})"),
            R"({"fields":["color","mesh"],"path":"prefabs.json","prefab":"rock"})");
  // Only the rock entry changes; bush keeps its content and its place after it.
  EXPECT_EQ(on_disk("prefabs.json"),
            "{\n  \"rock\": {\n    \"color\": \"#dadada\",\n    \"mesh\": \"cube\"\n  },\n  \"bush\": {\n    \"mesh\": \"dome\"\n  }\n}\n");
  // A prefab from the root file is written back there, and no separate file is made that would
  // define it twice.
  EXPECT_EQ(on_disk("prefabs/rock.json"), "<missing>");
  EXPECT_EQ(list_backups(project, "prefabs.json").size(), 1u);
}

TEST_F(PrefabCommand, ApplyMergesVarsAndRebuildsEveryInstance) {
  // t2 matches its prefab: nothing to copy, nothing written.
  EXPECT_EQ(command(R"({"cmd": "prefab", "action": "apply", "name": "t2"})"), R"({"changed":[],"prefab":"tree"})");
  // A write over the file would have left a backup, so an empty list shows that nothing was
  // written.
  EXPECT_TRUE(list_backups(project, "prefabs/tree.json").empty());
  // Taken before the apply, so the later comparison can show that t2 was updated and not replaced
  // by a new entity.
  const std::string t2 = id_of("t2");
  EXPECT_EQ(command(R"({"cmd": "prefab", "action": "apply", "name": "t1"})"),
            R"({"changed":["vars"],"path":"prefabs/tree.json","prefab":"tree"})");
  Result<json::Value> written = json::parse(on_disk("prefabs/tree.json"));
  ASSERT_TRUE(written);
  // Vars are merged key by key: hp takes t1's 30, and speed keeps the 2 that t1 never overrode.
  EXPECT_EQ(json::to_text(*written->find("vars")), R"({"hp":30,"speed":2})");
  // t1 has a position of its own, but applying it would move placement into the prefab.
  EXPECT_EQ(written->find("position"), nullptr);
  // The other instance takes the new value in place.
  EXPECT_EQ(id_of("t2"), t2);
  // t2 has no hp of its own, so it goes from the prefab's old 10 to 30.
  EXPECT_NE(command(R"({"cmd": "get", "name": "t2"})").find(R"("hp":30)"), std::string::npos);
}

TEST_F(PrefabCommand, RevertUnlinkAndTheInstanceCheck) {
  // Gives t2 a blue override, so that the revert has something to undo.
  command(R"({"cmd": "set", "name": "t2", "color": [0, 0, 1]})");
  const std::string reverted = command(R"({"cmd": "prefab", "action": "revert", "name": "t2"})");
  EXPECT_NE(reverted.find(R"("kept":[],"prefab":"tree")"), std::string::npos) << reverted;
  // The color is the prefab's [0, 1, 0] again, written as hex.
  EXPECT_NE(reverted.find(R"("color":"#00ff00")"), std::string::npos) << reverted;
  EXPECT_NE(reverted.find(R"("position":[2.0,0.0,0.0])"), std::string::npos) << "the placement stays: " << reverted;

  EXPECT_NE(command(R"({"cmd": "prefab", "action": "unlink", "name": "t2"})").find(R"("unlinked":"tree")"),
            std::string::npos);
  // The refusals name an entity by its id, so the ids are needed to build the expected text.
  const std::string plain = id_of("plain"), t2 = id_of("t2");
  for (std::string_view action : {"apply", "revert", "unlink"}) {
    EXPECT_EQ(command(R"({"cmd": "prefab", "action": ")" + std::string(action) + R"(", "name": "plain"})"),
              failure("entity " + plain + " is not a prefab instance"))
        << action;
    // Once unlinked, t2 gets the same refusal as an entity that never had a prefab.
    EXPECT_EQ(command(R"({"cmd": "prefab", "action": ")" + std::string(action) + R"(", "name": "t2"})"),
              failure("entity " + t2 + " is not a prefab instance"))
        << action << " after unlink";
  }
  // Unlinking lowers the count while t2 itself stays in the game, leaving t1 as the only instance.
  EXPECT_NE(command(R"({"cmd": "prefab"})").find(R"({"instances":1,"name":"tree"})"), std::string::npos);
}

}  // namespace
}  // namespace hv::play::testing
