// A collaborator's save of the scene an editor edits with them, written
// into the project by file sync while the world goes on being edited: the
// world stays as edited here, its entities keep their ids, and nothing is
// set aside as unsaved edits.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fs/project_changes.h"
#include "play/tests/peer_file_write.h"
#include "play/game/game.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play::testing {
namespace {

constexpr std::string_view kScene = R"({"entities": [
  {"name": "oakH", "mesh": "cube", "position": [1, 0, 0]},
  {"name": "ringM", "mesh": "cube", "position": [0, 5, 0]}]})";

class PeerSceneSave : public GameCommandTest {
 protected:
  void configure(engine::SimStart& start) override {
    write("scenes/main.json", kScene);
    // As the editor starts the game: paused, its edits kept.
    start.start_paused = true;
    changes_ = std::make_shared<ProjectChanges>(project);
    start.project_changes = changes_;
  }
  // A peer's file through file sync, as a live session writes it.
  void peer_writes(const std::string& path, std::string_view bytes) { write_as_peer(project, changes_, path, bytes); }
  void peer_deletes(const std::string& path) {
    editor::FileSyncState sync(project, "1", changes_);
    json::Value message = json::Value::object();
    message.set("kind", "delete");
    message.set("path", path);
    ASSERT_EQ(sync.receive_delete(7, message), editor::SyncOutcome::nothing());
    sync.wait_idle();
    ASSERT_EQ(sync.take_finished(), (std::vector<editor::SyncOutcome>{editor::SyncOutcome::done(path)}));
  }
  std::string poll() {
    ::testing::internal::CaptureStdout();
    hooks.game->poll_file_changes(world.engine, world.exchange);
    return ::testing::internal::GetCapturedStdout();
  }
  uint64_t id_of(std::string_view name) {
    const json::Value got = ok("get", std::string(R"({"name": ")") + std::string(name) + "\"}");
    const json::Value* id = got.find("id");
    EXPECT_TRUE(id && id->is_number()) << text(got);
    return id && id->is_number() ? id->number().u : 0;
  }
  std::string position_of(uint64_t id) {
    const json::Value got = ok("get", R"({"id": )" + std::to_string(id) + "}");
    const json::Value* position = got.find("position");
    return position ? text(*position) : "<none>";
  }

  std::shared_ptr<ProjectChanges> changes_;
};

// The peer saved after an edit of oakH that both sides have, or deleted
// the file; this editor moved ringM before the peer's change arrived. The
// world is the one edited here.
TEST_F(PeerSceneSave, TheSharedWorldStaysAsEditedHere) {
  struct Case {
    const char* what;
    bool deletes;
    const char* oak_x;
    const char* ring_y;
  };
  const Case cases[] = {
      {"the peer's save, older than an edit made here", false, "4", "18"},
      {"another save of the peer's", false, "6", "19"},
      {"the peer deleted the file", true, "6", "20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t oak = id_of("oakH"), ring = id_of("ringM");
    ok("set", std::string(R"({"name": "oakH", "position": [)") + c.oak_x + ", 0, 0]}");
    std::string theirs(kScene);
    theirs.replace(theirs.find("[1, 0, 0]"), 9, std::string("[") + c.oak_x + ", 0, 0]");
    ok("set", std::string(R"({"name": "ringM", "position": [0, )") + c.ring_y + ", 0]}");
    if (c.deletes) {
      peer_deletes("scenes/main.json");
    } else {
      peer_writes("scenes/main.json", theirs);
    }
    EXPECT_EQ(poll(), "") << "nothing reloads";
    EXPECT_EQ(id_of("oakH"), oak);
    EXPECT_EQ(id_of("ringM"), ring) << "the editor's undo steps name these ids";
    EXPECT_EQ(position_of(ring), std::string("[0.0,") + c.ring_y + ".0,0.0]") << "the edit made after the peer's stays";
    EXPECT_EQ(on_disk("scenes/main.json"), c.deletes ? "<missing>" : theirs) << "the peer's change is on disk";
    EXPECT_FALSE(fs::exists(project / ".halvern/autosave/scenes/main.json")) << "no unsaved edits set aside";
    EXPECT_EQ(poll(), "");
  }
  // The game's own save of the world takes the place of the peer's.
  ok("save_scene");
  EXPECT_NE(on_disk("scenes/main.json").find("20"), std::string::npos);
  EXPECT_EQ(poll(), "");
}

}  // namespace
}  // namespace hv::play::testing
