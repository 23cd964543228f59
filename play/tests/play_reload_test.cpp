// A change on disk while the editor lets the game play: play's world takes
// it at once, and when play ends the editor's world, put back, takes it as
// it would any change on disk while editing, its unsaved edits kept in the
// autosave first; a save after that writes the file's change, never over it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/project_changes.h"
#include "play/tests/peer_file_write.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play::testing {
namespace {

constexpr std::string_view kSpinnerAutosave = ".halvern/autosave/scenes/main.json";
constexpr std::string_view kSpinnerScene = R"({"entities": [{"name": "box", "mesh": "cube"},
  {"name": "spinner", "mesh": "torus", "color": "#9b7bff", "position": [0, 1, 0]}]})";
constexpr std::string_view kMagentaScene = R"({"entities": [{"name": "box", "mesh": "cube"},
  {"name": "spinner", "mesh": "torus", "color": "#ff00ff", "position": [0, 1, 0]}]})";

class PlayReload : public GameCommandTest {
 protected:
  void configure(engine::SimStart& start) override { start.start_paused = true; }
  void SetUp() override {
    GameCommandTest::SetUp();
    write("scenes/main.json", kSpinnerScene);
    ok("reload");
    // Each poll scans the folder itself, as in the kept-edits tests.
    hooks.game->watch.watcher.reset();
  }
  void change_on_disk(std::string_view text) {
    write("scenes/main.json", text);
    retime("scenes/main.json", -10 - changes_++);
    hooks.poll_file_changes(world.engine, world.exchange);
  }
  std::string field(std::string_view name, std::string_view key) {
    const json::Value e = ok("get", R"({"name": ")" + std::string(name) + "\"}");
    const json::Value* v = e.find(key);
    return v ? json::to_text(*v) : "<none>";
  }
  bool has_autosave() const { return fs::exists(project / std::string(kSpinnerAutosave)); }
  bool kept() {
    const json::Value status = ok("autosave", R"({"action": "status"})");
    return status.find("kept")->as_bool() && status.find("newer")->as_bool();
  }

  long changes_ = 0;
};

TEST_F(PlayReload, AChangeOnDiskDuringPlayIsTheEditorsWhenPlayEnds) {
  enum class Disk { Same, Magenta, Touched };
  struct Case {
    const char* what;
    bool unsaved_edit;      // the box moved before play, not saved
    Disk disk;              // what happened to the scene file during play
    bool reload_in_play;    // the game reloaded itself in play (no file changed)
    std::string spinner;    // its colour once play ended
    std::string box;        // the box's place then
    bool kept_in_autosave;  // the box's edit kept there, on offer
    bool same_ids;          // the world put back was not loaded again
  };
  const Case cases[] = {
      {"a saved scene changed on disk", false, Disk::Magenta, false, R"("#ff00ff")", "[0.0,0.0,0.0]", false, false},
      {"unsaved edits and a change on disk", true, Disk::Magenta, false, R"("#ff00ff")", "[0.0,0.0,0.0]", true,
       false},
      {"nothing changed on disk", true, Disk::Same, false, R"("#9b7bff")", "[5.0,0.0,0.0]", false, true},
      {"a reload in play, nothing changed on disk", true, Disk::Same, true, R"("#9b7bff")", "[5.0,0.0,0.0]", false,
       true},
      {"the saved file written again as it was", false, Disk::Touched, false, R"("#9b7bff")", "[0.0,0.0,0.0]",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.disk == Disk::Touched) ok("save_scene");
    if (c.unsaved_edit) ok("set", R"({"name": "box", "position": [5, 0, 0]})");
    const std::string box_id = field("box", "id");
    hooks.begin_play(world.engine);
    if (c.disk == Disk::Magenta) {
      change_on_disk(kMagentaScene);
      EXPECT_EQ(field("spinner", "color"), R"("#ff00ff")") << "play's world takes the change at once";
    }
    if (c.disk == Disk::Touched) change_on_disk(on_disk("scenes/main.json"));
    if (c.reload_in_play) ok("reload");
    ok("set", R"({"name": "spinner", "position": [0, 7, 0]})");  // what play did
    hooks.end_play(world.engine, world.exchange);
    EXPECT_EQ(field("spinner", "color"), c.spinner);
    EXPECT_EQ(field("spinner", "position"), "[0.0,1.0,0.0]") << "play's own changes are gone";
    EXPECT_EQ(field("box", "position"), c.box);
    EXPECT_EQ(field("box", "id") == box_id, c.same_ids);
    EXPECT_EQ(has_autosave(), c.kept_in_autosave);
    if (c.kept_in_autosave) {
      EXPECT_TRUE(kept());
      EXPECT_NE(on_disk(kSpinnerAutosave).find("5.0"), std::string::npos) << on_disk(kSpinnerAutosave);
    }
    // An edit and a save keep what the file gained on disk.
    ok("set", R"({"name": "spinner", "position": [3, 1, 0]})");
    ok("save_scene");
    const std::string saved = on_disk("scenes/main.json");
    EXPECT_NE(saved.find(c.disk == Disk::Magenta ? "#ff00ff" : "#9b7bff"), std::string::npos) << saved;
    EXPECT_NE(saved.find("3.0"), std::string::npos) << saved;
  }
}

// A peer's save of the scene shared live, written by file sync while this
// editor's game plays: play's world takes it, but as when editing, the
// world put back when play ends loads nothing of it; it stays the one
// edited here, under its ids, and nothing is kept aside.
class PlayReloadWithPeers : public PlayReload {
 protected:
  void configure(engine::SimStart& start) override {
    PlayReload::configure(start);
    changes_ = std::make_shared<ProjectChanges>(project);
    start.project_changes = changes_;
  }
  void peer_writes(const std::string& path, std::string_view bytes) { write_as_peer(project, changes_, path, bytes); }

  std::shared_ptr<ProjectChanges> changes_;
};

TEST_F(PlayReloadWithPeers, APeersSaveDuringPlayLeavesTheEditorsWorld) {
  ok("set", R"({"name": "box", "position": [5, 0, 0]})");
  const std::string box_id = field("box", "id");
  hooks.begin_play(world.engine);
  peer_writes("scenes/main.json", kMagentaScene);
  hooks.poll_file_changes(world.engine, world.exchange);
  EXPECT_EQ(field("spinner", "color"), R"("#ff00ff")") << "play's world takes it";
  hooks.end_play(world.engine, world.exchange);
  EXPECT_EQ(field("spinner", "color"), R"("#9b7bff")");
  EXPECT_EQ(field("box", "position"), "[5.0,0.0,0.0]");
  EXPECT_EQ(field("box", "id"), box_id);
  EXPECT_FALSE(has_autosave());
}

}  // namespace
}  // namespace hv::play::testing
