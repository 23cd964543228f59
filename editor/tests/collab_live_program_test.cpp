// Live editing through the real halvern-collab on 127.0.0.1: an owner who
// hosts and two members, each an editor state with its own collaboration
// client child and a toy engine that answers its commands. Scene edits from
// every side reach every engine, a member who joins late gets the host's
// current scene, and three editors typing into one script end with one text.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <span>
#include <thread>

#include "code/workspace/document.h"
#include "code/workspace/workspace.h"
#include "editor/collab/collab_step.h"
#include "editor/collab/hosting.h"
#include "editor/host/live_step.h"
#include "editor/tests/collab_fixture.h"
#include "editor/tests/collab_toy_engine.h"
#include "editor/tests/fake_game.h"
#include "net/tests/free_ports.h"
#include "platform/tests/scoped_env.h"

namespace hv::editor {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::ToyEngine;
using Clock = std::chrono::steady_clock;

// One editor: its state (commands go to the toy engine), the folder it has
// open, and the copies it was asked to open.
struct LiveEditorProcess : testing::FakeGame {
  ToyEngine engine;
  std::optional<fs::path> game;
  bool resume_checked = false;
  std::vector<fs::path> opened;

  // With `record_ops`, the room's ops this editor received, batches unpacked.
  bool record_ops = false;
  std::vector<json::Value> ops;

  void frame() {
    clock = Clock::now();
    if (record_ops) read_and_record();
    CollabFrame f = poll_collab_client(*state.collab, game, resume_checked, [this](const fs::path& folder) -> Status {
      opened.push_back(folder);
      return {};
    });
    step_live_session(state, Clock::now());
    answer_commands();
  }
  // The member client's lines as the collaboration step takes them, each
  // op noted on its way.
  void read_and_record() {
    CollabClient& c = *state.collab;
    for (;;) {
      std::vector<CollabOutput> taken = drain_collab_output(c.member_client, c.last_child_error, 1);
      if (taken.empty()) return;
      for (CollabOutput& out : taken) {
        if (out.kind == CollabOutput::Kind::Stopped) return c.stop_with_message(out.text);
        if (out.ready && out.ready->message) note_ops(*out.ready->message);
        if (out.ready) apply_collab_line(c, *out.ready);
        else handle_collab_client_line(c, out.text);
        if (!c.member_client) return;
      }
    }
  }
  void note_ops(const json::Value& line) {
    const json::Value* live = line.find("line");
    const json::Value* data = live && live->is_object() ? live->find("data") : nullptr;
    if (!data || !data->is_object()) return;
    const json::Value* items = data->find("items");
    for (const json::Value& m : items && items->is_array() ? items->items() : std::span(data, 1))
      if (json::string_member(m, "kind") == "op") ops.push_back(m);
  }

  // Every command the editor sent runs on its engine and is answered.
  void answer_commands() {
    for (engine::AgentRequest& r : take()) {
      json::Value args = r.args;
      args.erase("cmd");
      answer(r, json::to_text(engine.execute(r.name, args, game.value_or(fs::path()))));
    }
    pump();
  }
  LiveSession* live() { return state.collab->live ? &*state.collab->live : nullptr; }
  bool is_live() { return live() && live()->scene.state == SceneState::Live; }
  // The local id of the host's entity `host_id`.
  std::uint64_t local_of(std::uint64_t host_id) {
    if (live()->is_host) return host_id;
    return live()->host_to_local.at(host_id);
  }
  // The engine's entities as (name, position, colour), which ids aside every engine must agree on.
  std::multiset<std::string> scene() const {
    std::multiset<std::string> out;
    for (const auto& [id, e] : engine.entities) {
      out.insert(e.name + json::to_text(vec3_json(e.position)) + e.color);
    }
    return out;
  }
};

bool frames_until(std::initializer_list<LiveEditorProcess*> editors, const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    for (LiveEditorProcess* e : editors) e->frame();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class CollabLive : public ::testing::Test {
 protected:
  CollabLive() : root_("live") {
    env_.set("HOME", root_.path().string());
    env_.set("XDG_CONFIG_HOME", (root_.path() / "config").string());
    env_.set("XDG_DATA_HOME", (root_.path() / "data").string());
    port_ = net::testing::free_port_pair();
  }
  void SetUp() override { ASSERT_NE(port_, 0) << "no free pair of ports"; }

  void configure(CollabClient& c, std::string_view store, std::string_view projects) {
    c.program_path = HV_COLLAB_PROGRAM;
    c.store_folder = root_.path() / store;
    c.projects_folder = root_.path() / projects;
    c.host_data_folder = root_.path() / "server";
    c.bind_address = "127.0.0.1";
    c.port = port_;
  }

  // The owner hosts the game in `game` with these entities and is live.
  void host(LiveEditorProcess& owner, const fs::path& game, std::map<std::uint64_t, testing::ToyEntity> entities) {
    configure(*owner.state.collab, "owner-store", "Owner Projects");
    owner.game = game;
    owner.engine.next_id = entities.empty() ? 1 : entities.rbegin()->first + 1;
    owner.engine.entities = std::move(entities);
    // The members edit the host's script with it.
    owner.state.collab->set_allow_code_edits(true);
    ASSERT_EQ(start_hosting(*owner.state.collab, game, "Demo"), std::nullopt);
    ASSERT_TRUE(frames_until({&owner}, [&] { return owner.state.collab->phase == CollabPhase::Live; }))
        << owner.state.collab->failure;
    owner.state.collab->public_address = "127.0.0.1";
  }

  // A member: joins with a fresh code, gets its copy, and an editor opened
  // on the copy resumes and becomes live with the host's scene.
  void join(LiveEditorProcess& owner, LiveEditorProcess& member, const std::string& name, std::uint64_t first_id) {
    make_code(*owner.state.collab);
    owner.state.collab->invite.reset();
    ASSERT_TRUE(frames_until({&owner}, [&] { return owner.state.collab->invite.has_value(); }));
    LiveEditorProcess joiner;
    configure(*joiner.state.collab, name + "-store", name + " Projects");
    join_with_code(*joiner.state.collab, owner.state.collab->invite->code, name);
    ASSERT_TRUE(frames_until({&owner, &joiner}, [&] {
      return !joiner.opened.empty() || joiner.state.collab->phase == CollabPhase::Failed;
    })) << joiner.state.collab->failure;
    ASSERT_EQ(joiner.opened.size(), 1u) << joiner.state.collab->failure;
    joiner.state.collab->stop();
    configure(*member.state.collab, name + "-store", name + " Projects");
    member.game = joiner.opened[0];
    member.engine.next_id = first_id;
    ASSERT_TRUE(frames_until({&owner, &member}, [&] { return member.is_live(); })) << member.state.collab->failure;
  }

  TempFolder root_;
  ScopedEnv env_;
  std::uint16_t port_ = 0;
};

TEST_F(CollabLive, ThreeEditorsEditOneSceneAndOneScript) {
  const fs::path game = root_.path() / "owner" / "Demo";
  root_.write("owner/Demo/game.json", R"({"title":"Demo"})");
  root_.write("owner/Demo/scripts/main.luau", "function start()\nend\n");
  root_.write("owner/Demo/scenes/main.json", "{}");

  LiveEditorProcess owner;
  owner.state.collab->display_name = "Ann";
  ASSERT_NO_FATAL_FAILURE(
      host(owner, game, {{1, {"Tree", {0, 0, 0}, {}}}, {2, {"Tree", {1, 0, 0}, {}}}, {3, {"Rock", {4, 0, 2}, {}}}}));

  LiveEditorProcess bo;
  join(owner, bo, "Bo", 500);
  ASSERT_TRUE(bo.is_live());
  EXPECT_EQ(bo.scene(), owner.scene());

  // Bo adds a cube and moves it; Ann deletes a tree.
  bo.state.send_command({ReplyKind::Spawn}, "spawn", testing::parse(R"({"name":"Cube"})"));
  bo.answer_commands();
  const std::uint64_t cube = bo.engine.next_id - 1;
  bo.state.send_command({ReplyKind::Edit}, "set",
                        testing::parse("{\"id\":" + std::to_string(cube) + ",\"position\":[3,0,1]}"));
  bo.answer_commands();
  owner.state.send_command({ReplyKind::Remove}, "remove", testing::parse(R"({"ids":[2]})"));
  owner.answer_commands();
  const auto edited = Clock::now();
  ASSERT_TRUE(frames_until({&owner, &bo}, [&] { return owner.scene() == bo.scene() && owner.scene().size() == 3; }))
      << owner.scene().size() << " " << bo.scene().size();
  EXPECT_LT(Clock::now() - edited, std::chrono::seconds(1));
  EXPECT_TRUE(owner.scene().contains("Cube[3.0,0.0,1.0]"));

  // Cy joins late and gets the scene as it is now, then recolours the rock.
  LiveEditorProcess cy;
  join(owner, cy, "Cy", 900);
  ASSERT_TRUE(cy.is_live());
  EXPECT_EQ(cy.scene(), owner.scene());
  EXPECT_EQ(cy.live()->unmatched, 0u);
  cy.state.send_command({ReplyKind::Edit}, "set",
                        testing::parse("{\"id\":" + std::to_string(cy.local_of(3)) + ",\"color\":\"#ff0000\"}"));
  cy.answer_commands();
  const auto recoloured = Clock::now();
  ASSERT_TRUE(frames_until({&owner, &bo, &cy}, [&] {
    return owner.scene().contains("Rock[4.0,0.0,2.0]#ff0000") && bo.scene() == owner.scene() && cy.scene() == owner.scene();
  }));
  EXPECT_LT(Clock::now() - recoloured, std::chrono::seconds(1));

  // All three type into one open script at once.
  std::vector<LiveEditorProcess*> editors{&owner, &bo, &cy};
  for (LiveEditorProcess* e : editors) {
    e->state.code->documents.push_back(code::CodeDocument::from_file_text(
        "scripts/main.luau", *read_file(*e->game / "scripts/main.luau"), 0, Clock::now()));
  }
  ASSERT_TRUE(frames_until({&owner, &bo, &cy}, [&] {
    return bo.live()->documents["scripts/main.luau"].open && cy.live()->documents["scripts/main.luau"].open;
  }));
  std::mt19937 rng(11);
  std::vector<std::string> words;
  for (int step = 0; step < 60; ++step) {
    for (std::size_t i = 0; i < editors.size(); ++i) {
      code::CodeDocument& d = editors[i]->state.code->documents[0];
      const std::string word = std::string("-- ") + "abc"[i] + std::to_string(step) + "\n";
      // At a line's start, so that no one's line is cut by another's.
      const std::string text = d.text.str();
      std::size_t at = text.size() ? rng() % text.size() : 0;
      while (at > 0 && at < text.size() && text[at - 1] != '\n') ++at;
      d.set_text(text.substr(0, at) + word + text.substr(at), Clock::now());
      words.push_back(word);
    }
    for (LiveEditorProcess* e : editors) e->frame();
  }
  const auto typed = Clock::now();
  ASSERT_TRUE(frames_until({&owner, &bo, &cy}, [&] {
    const code::TextRope& t = owner.state.code->documents[0].text;
    return bo.state.code->documents[0].text == t && cy.state.code->documents[0].text == t;
  })) << owner.state.code->documents[0].text;
  EXPECT_LT(Clock::now() - typed, std::chrono::seconds(1));
  const std::string result = owner.state.code->documents[0].text.str();
  for (const std::string& w : words) EXPECT_NE(result.find(w), std::string::npos) << w;
  EXPECT_NE(result.find("function start()\n"), std::string::npos);
  EXPECT_NE(result.find("end\n"), std::string::npos);
  // Saved, the three files are byte-equal.
  for (LiveEditorProcess* e : editors) {
    std::ofstream(*e->game / "scripts/main.luau", std::ios::binary) << code::save_text(e->state.code->documents[0]);
  }
  EXPECT_EQ(read_file(game / "scripts/main.luau"), read_file(*bo.game / "scripts/main.luau"));
  EXPECT_EQ(read_file(game / "scripts/main.luau"), read_file(*cy.game / "scripts/main.luau"));

  // When the host stops, the members' rooms end and their cursors go with them.
  stop_session(*owner.state.collab);
  ASSERT_TRUE(frames_until({&bo, &cy}, [&] { return !bo.live() && !cy.live(); }));
}

TEST_F(CollabLive, TheRoomGetsEachEditAsItWasMadeAndNothingThatChangesNothing) {
  const fs::path game = root_.path() / "owner" / "Demo";
  root_.write("owner/Demo/game.json", R"({"title":"Demo"})");
  root_.write("owner/Demo/scenes/main.json", "{}");
  LiveEditorProcess owner;
  ASSERT_NO_FATAL_FAILURE(host(owner, game, {{1, {"Tree", {0, 0, 0}, {}}}, {2, {"Crate", {1, 0, 0}, {}}}}));
  LiveEditorProcess bo;
  join(owner, bo, "Bo", 500);
  ASSERT_TRUE(bo.is_live());
  bo.record_ops = true;

  // Both editors read the lighting, as their panels do every few seconds,
  // around a member's edit; then the owner changes the fog and deletes the
  // one selected crate from the inspector's Delete.
  const json::Value none = json::Value::object();
  owner.state.send_command({ReplyKind::Lighting}, "lighting", none);
  bo.state.send_command({ReplyKind::Lighting}, "lighting", none);
  bo.state.send_command({ReplyKind::Edit}, "set",
                        testing::parse("{\"id\":" + std::to_string(bo.local_of(1)) + ",\"color\":\"#00ff00\"}"));
  bo.state.send_command({ReplyKind::Lighting}, "lighting", none);
  ASSERT_TRUE(frames_until({&owner, &bo}, [&] { return owner.scene().contains("Tree[0.0,0.0,0.0]#00ff00"); }));
  owner.state.send_command({ReplyKind::Lighting}, "lighting", none);
  owner.state.send_command({ReplyKind::Edit}, "lighting", testing::parse(R"({"fog":0.5})"));
  owner.state.select_entity(true, 2);
  owner.state.selected_json = testing::parse(R"({"id":2,"name":"Crate","position":[1,0,0]})");
  owner.run(action::Delete{});
  ASSERT_TRUE(frames_until({&owner, &bo}, [&] {
    return bo.engine.entities.size() == 1 && std::any_of(bo.ops.begin(), bo.ops.end(), [](const json::Value& m) {
             return json::string_member(m, "cmd") == "lighting";
           });
  })) << bo.engine.entities.size();
  std::vector<std::string> seen;
  for (const json::Value& m : bo.ops)
    seen.push_back(std::string(json::string_member(m, "cmd")) + " " + json::to_text(*m.find("args")));
  EXPECT_EQ(seen, (std::vector<std::string>{R"(set {"color":"#00ff00","id":1})", R"(lighting {"fog":0.5})",
                                            R"(remove {"id":2})"}));
  EXPECT_EQ(bo.scene(), owner.scene());
}

// The host stops hosting and hosts again; a member clicks Reconnect (the
// session resumed). The host's scene replaces the member's, as the room's
// is the host's, and what the member would lose with it is kept first below
// the conflicts folder, where a saved file the host's replaced would be;
// the status line counts it with those:
// - edits made meanwhile, not saved;
// - edits made meanwhile and autosaved, when the member's editor was ended
//   and started again: its band offers the autosave, neither restored nor
//   discarded, and the host's scene takes that autosave's place;
// - edits that went through to the host, which lost them (it ended before
//   it saved them, and hosts again from an earlier autosave).
// One who changed nothing keeps nothing.
TEST_F(CollabLive, AMembersUnsavedEditsAreKeptWhenReconnectingBringsTheHostsScene) {
  enum class Meanwhile { Edited, Unchanged, EditedAutosavedAndRestarted, SharedEditTheHostLost };
  struct Case {
    const char* name;
    Meanwhile meanwhile;
    const char* kept;  // what the kept copy holds; null: nothing is kept
  };
  const Case cases[] = {
      {"edited", Meanwhile::Edited, "[44.0,0.0,0.0]"},
      {"unchanged", Meanwhile::Unchanged, nullptr},
      {"restarted", Meanwhile::EditedAutosavedAndRestarted, "[808.0,0.0,0.0]"},
      {"host lost", Meanwhile::SharedEditTheHostLost, "[2.0,0.0,0.0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case's server may still hold its ports as it ends.
    port_ = net::testing::free_port_pair();
    ASSERT_NE(port_, 0) << "no free pair of ports";
    const fs::path game = root_.path() / c.name / "owner" / "Demo";
    root_.write(std::string(c.name) + "/owner/Demo/game.json", R"({"title":"Demo"})");
    root_.write(std::string(c.name) + "/owner/Demo/scenes/main.json", "{}");
    LiveEditorProcess owner;
    ASSERT_NO_FATAL_FAILURE(host(owner, game, {{1, {"Tree", {14, 0, 0}, {}}}}));
    const std::string name = std::string("Bo-") + c.name;
    LiveEditorProcess bo;
    ASSERT_NO_FATAL_FAILURE(join(owner, bo, name, 500));
    ASSERT_TRUE(frames_until({&owner, &bo}, [&] { return bo.state.shared_change_count == bo.state.scene_change_count(); }));
    // Bo looks at the scene from elsewhere than the host: no edit of it.
    bo.engine.camera = {5, 6, 7};
    // Tree X = `x`, the edit the inspector makes, not saved.
    const auto move_tree = [&](float x) {
      const std::uint64_t tree = bo.engine.entities.begin()->first;
      bo.state.select_entity(true, tree);
      bo.state.selected_json = testing::parse("{\"id\":" + std::to_string(tree) + ",\"name\":\"Tree\",\"position\":" +
                                              json::to_text(vec3_json(bo.engine.entities.begin()->second.position)) + "}");
      bo.state.selection_snapshot = entity_snapshot_from_json(*bo.state.selected_json);
      bo.state.selection_base = bo.state.selection_snapshot;
      bo.state.selection_snapshot->position[0] = x;
      bo.run(action::EditEntity{*entity_changes_json(*bo.state.selection_base, *bo.state.selection_snapshot)});
      bo.answer_commands();
    };
    if (c.meanwhile == Meanwhile::SharedEditTheHostLost) {
      move_tree(2);
      ASSERT_TRUE(frames_until({&owner, &bo}, [&] {
        return owner.scene().contains("Tree[2.0,0.0,0.0]") &&
               bo.state.shared_change_count == bo.state.scene_change_count();
      }));
    }
    stop_session(*owner.state.collab);
    ASSERT_TRUE(frames_until({&bo}, [&] { return !bo.live(); }));
    ASSERT_EQ(bo.state.collab->phase, CollabPhase::Failed);
    // The host's world as its earlier autosave held it.
    if (c.meanwhile == Meanwhile::SharedEditTheHostLost) owner.engine.entities = {{1, {"Tree", {14, 0, 0}, {}}}};
    LiveEditorProcess again;
    LiveEditorProcess* member = &bo;
    if (c.meanwhile == Meanwhile::Edited) {
      move_tree(44);
      ASSERT_TRUE(bo.scene().contains("Tree[44.0,0.0,0.0]"));
    }
    if (c.meanwhile == Meanwhile::EditedAutosavedAndRestarted) {
      move_tree(808);
      bo.state.send_command({ReplyKind::AutosaveSave}, "autosave", testing::parse(R"({"action":"save"})"));
      bo.answer_commands();
      ASSERT_NE(read_file(*bo.game / ".halvern/autosave/live.json").value_or("").find("[808.0,0.0,0.0]"),
                std::string::npos);
      // The editor ends; started again on the copy, its world is the scene
      // file's and its band offers the autosave. It resumes on its own.
      bo.state.collab->stop();
      configure(*again.state.collab, name + "-store", name + " Projects");
      again.game = bo.game;
      again.engine.next_id = 700;
      again.engine.entities = {{700, {"Tree", {14, 0, 0}, {}}}};
      again.engine.camera = bo.engine.camera;
      again.state.autosave_offer = "2027-01-02 09:00:00 UTC";
      member = &again;
    }
    ASSERT_EQ(start_hosting(*owner.state.collab, game, "Demo"), std::nullopt);
    ASSERT_TRUE(frames_until({&owner}, [&] { return owner.state.collab->phase == CollabPhase::Live; }));
    if (member == &bo) bo.state.collab->resume(*bo.game);
    ASSERT_TRUE(frames_until({&owner, member}, [&] { return member->is_live() && member->scene() == owner.scene(); }))
        << member->state.collab->failure;
    frames_until({&owner, member}, [] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(member->scene().contains("Tree[14.0,0.0,0.0]")) << "the host's scene is the room's";
    ASSERT_TRUE(member->state.collab->status);
    EXPECT_EQ(member->state.collab->status->text,
              c.kept ? "Up to date: 0 files changed, 1 replaced copies kept in .halvern/collab-conflicts"
                     : "Up to date: 0 files changed");
    EXPECT_FALSE(member->state.collab->status->error);
    if (c.kept)
      EXPECT_TRUE(member->notice().starts_with(
          "The host's scene replaced yours; your changes are kept in .halvern/collab-conflicts/scene-"))
          << member->notice();
    std::vector<std::string> kept;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(*bo.game / ".halvern/collab-conflicts", ec);
         it != fs::recursive_directory_iterator(); ++it)
      if (it->is_regular_file()) kept.push_back(read_file(it->path()).value_or(""));
    ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
    if (c.kept) EXPECT_NE(kept[0].find(c.kept), std::string::npos) << kept[0];
    // The band no longer offers an autosave that holds the host's scene now.
    EXPECT_FALSE(member->state.autosave_offer);
    stop_session(*owner.state.collab);
  }
}

}  // namespace
}  // namespace hv::editor
