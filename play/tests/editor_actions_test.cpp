// The editor's actions against the real simulation thread running a fresh
// 3d starter: what the game holds after each, as the editor reads it back.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "editor/host/editor_host.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/tests/scoped_env.h"
#include "play/entry/engine_options.h"
#include "play/entry/windowless_run.h"
#include "play/templates/new_game.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using editor::EditorAction;
using editor::EditorState;
namespace action = editor::action;

json::Value parse_or_null(std::string_view text) { return json::parse(text).value_or(json::Value()); }

class EditorOnRealGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hv-editor-actions-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    env_.set("XDG_CONFIG_HOME", (dir_ / "config").string());
    env_.set("XDG_DATA_HOME", (dir_ / "data").string());
    env_.set("HALVERN_MUTE", "1");
    game_ = dir_ / "game";
    ASSERT_TRUE(create_new_game(game_, "My Game", "3d"));
    EngineOptions options;
    options.title = "My Game";
    options.edit = true;
    const std::vector<std::string> none;
    engine::SimStart start = sim_start_for(game_, Args(none), options, false, windowless_game());
    to_sim_ = start.app;
    from_sim_ = start.sim;
    mailbox_ = start.mailbox;
    gate_ = start.debug_gate;
    sim_ = start_sim_thread(std::move(start), finished_);
    host_ = std::make_unique<editor::EditorHost>(shell::EditorLinkStart{to_sim_}, editor::EditorHostStart{});
    host_->toggle_play();
    ASSERT_TRUE(until([&] { return s().entity_list_received && s().project.root; }));
  }
  void TearDown() override {
    host_.reset();
    gate_->release();
    to_sim_->send(engine::app::Quit{});
    finish_sim_thread(sim_, *finished_);
    fs::remove_all(dir_);
  }

  EditorState& s() { return host_->state(); }

  // Frames of the editor's services until `done` holds, at most 60 s.
  template <class Done>
  bool until(Done done) {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < limit) {
      while (std::optional<engine::SimMessage> m = from_sim_->try_recv())
        if (auto* app = std::get_if<engine::sim::App>(&*m)) host_->answer_request(std::move(app->request));
      if (std::unique_ptr<engine::RenderFrame> frame = mailbox_->take_latest()) mailbox_->give_back(std::move(frame));
      host_->frame_services({});
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  // Waits for every command the editor sent to be answered.
  bool settled() { return until([&] { return s().pending_requests.empty(); }); }

  void act(EditorAction a) {
    host_->actions().push_back(std::move(a));
    host_->run_actions();
  }

  std::optional<uint64_t> id_named(std::string_view name) {
    for (const editor::EntitySummary& e : s().outliner_entities)
      if (e.name == name) return e.id;
    return std::nullopt;
  }

  // Selects the entity alone and waits for its values.
  void select(uint64_t id) {
    act(action::SelectOnly{id});
    ASSERT_TRUE(until([&] { return s().selected_json.has_value(); }));
  }

  uint64_t add_crate() {
    act(action::AddEntity{parse_or_null(R"({"name": "Crate", "mesh": "cube", "position": [2, 0, 5], "body": "static"})"),
                          "Add Cube"});
    EXPECT_TRUE(until([&] { return s().selected_json && json::string_member(*s().selected_json, "name") == "Crate"; }));
    EXPECT_TRUE(settled());
    return s().selected_id;
  }

  fs::path dir_, game_;
  ScopedEnv env_;
  std::shared_ptr<Channel<engine::AppMessage>> to_sim_;
  std::shared_ptr<Channel<engine::SimMessage>> from_sim_;
  std::shared_ptr<engine::FrameMailbox> mailbox_;
  std::shared_ptr<engine::DebugGate> gate_;
  std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
  std::thread sim_;
  std::unique_ptr<editor::EditorHost> host_;
};

TEST_F(EditorOnRealGame, DuplicateMakesACopyOneStepAlong) {
  add_crate();
  ASSERT_EQ(s().history.entries.back().label, "Add Cube");
  act(action::Duplicate{});
  ASSERT_TRUE(until([&] { return s().selected_json && json::string_member(*s().selected_json, "name") == "Crate copy"; }));
  EXPECT_EQ(json::to_text(*s().selected_json->find("position")), "[3.0,0.0,5.0]");
  EXPECT_EQ(s().history.entries.back().label, "Duplicate");
  ASSERT_TRUE(settled());
  ASSERT_TRUE(until([&] { return id_named("Crate copy").has_value(); }));
}

TEST_F(EditorOnRealGame, DeleteOneThenSeveralAndUndoBringsThemBack) {
  const uint64_t crate = add_crate();
  act(action::Delete{});
  ASSERT_TRUE(until([&] { return s().notice && s().notice->text == "Deleted"; }));
  EXPECT_EQ(s().history.entries.back().label, "Delete");
  ASSERT_TRUE(until([&] { return !id_named("Crate"); }));

  // Undo brings it back under a new id; redo removes that one.
  act(action::Undo{});
  ASSERT_TRUE(until([&] { return s().has_selection && s().selected_id != crate && !s().has_pending(editor::ReplyKind::Respawn); }));
  const uint64_t back = s().selected_id;
  ASSERT_TRUE(until([&] { return id_named("Crate") == back; }));
  act(action::Redo{});
  ASSERT_TRUE(until([&] { return !id_named("Crate"); }));

  // Several: the tree and the spinner, deleted together once both are read.
  const uint64_t tree = *id_named("tree"), spinner = *id_named("spinner");
  select(tree);
  act(action::ToggleSelected{spinner});
  act(action::Delete{});
  EXPECT_EQ(s().waiting_actions.size(), 1u) << "the delete waits for the spinner's values";
  ASSERT_TRUE(until([&] { return s().selection_values().has_value(); }));
  host_->run_actions();
  EXPECT_EQ(s().history.entries.back().label, "Delete 2 Entities");
  ASSERT_TRUE(until([&] { return !id_named("tree") && !id_named("spinner") && s().pending_requests.empty(); }));
  act(action::Undo{});
  ASSERT_TRUE(until([&] { return id_named("tree") && id_named("spinner"); }));
}

// The outliner's kinds come from the list: the starter's spinner runs a
// script, which the game's list carries as get does.
TEST_F(EditorOnRealGame, TheListSaysWhichEntitiesRunScripts) {
  std::map<std::string, editor::EntityKind> kinds;
  for (const editor::EntitySummary& e : s().outliner_entities) kinds[e.name] = e.kind;
  EXPECT_EQ(kinds["spinner"], editor::EntityKind::Scripted);
  EXPECT_EQ(kinds["tree"], editor::EntityKind::Plain);
  EXPECT_EQ(kinds["ground"], editor::EntityKind::Plain);
}

TEST_F(EditorOnRealGame, VisibilityReachesTheWorld) {
  const uint64_t crate = add_crate();
  act(action::SetVisibility{{{crate, false}}});
  ASSERT_TRUE(settled());
  s().refresh_selection_now = true;
  ASSERT_TRUE(until([&] {
    const json::Value* v = s().selected_json ? s().selected_json->find("visible") : nullptr;
    return v && v->is_bool() && !v->as_bool() && s().pending_requests.empty();
  }));
  EXPECT_EQ(s().history.entries.back().label, "Hide");
}

TEST_F(EditorOnRealGame, GameJsonIsWrittenOnlyWithTheSceneSaved) {
  add_crate();
  act(action::WriteGameJson{R"({"title": "Renamed"})"});
  EXPECT_EQ(s().notice->text, "Save the scene first");
  act(action::SaveScene{});
  const std::string saved = "Saved " + (game_ / "scenes" / "main.json").string();
  ASSERT_TRUE(until([&] { return s().notice && s().notice->text == saved; }));
  EXPECT_FALSE(s().scene_unsaved());
  act(action::WriteGameJson{R"({"title": "Renamed", "scene": "scenes/main.json"})"});
  ASSERT_TRUE(until([&] { return s().notice && s().notice->text == "Saved game.json"; })) << s().notice->text;
  EXPECT_NE(read_file(game_ / "game.json").value_or("").find("Renamed"), std::string::npos);
}

TEST_F(EditorOnRealGame, NewScriptWritesTheTemplate) {
  const uint64_t crate = add_crate();
  // The shown editor takes the made script in at once: the crate gets it.
  const auto made = [&](const std::string& path) {
    return until([&] { return s().notice && s().notice->text == "Made " + path && s().pending_requests.empty(); });
  };
  act(action::NewScript{crate});
  ASSERT_TRUE(made("scripts/crate.luau"));
  EXPECT_FALSE(s().pending_script);
  EXPECT_EQ(read_file(game_ / "scripts" / "crate.luau").value_or(""),
            "function start()\nend\n\nfunction update(dt)\nend\n");
  s().refresh_selection_now = true;
  ASSERT_TRUE(until([&] {
    return s().selected_json && json::string_member(*s().selected_json, "script") == "scripts/crate.luau";
  }));
  act(action::NewScript{crate});
  ASSERT_TRUE(made("scripts/crate_2.luau"));
}

TEST_F(EditorOnRealGame, ExportThroughThePickerToARealChild) {
  // The picker stands in for zenity: it says its arguments, and chooses a
  // folder once the test lets it, as a person takes their time; after 20 s
  // it gives up as a cancel.
  const fs::path bin = dir_ / "bin", chosen = dir_ / "out", go = dir_ / "go";
  fs::create_directories(bin);
  fs::create_directories(chosen);
  const auto picker = [&](const std::string& answer) {
    // The arguments come whole into their file, as the test may read it at once.
    const std::string args = (dir_ / "picker-args").string();
    ASSERT_TRUE(write_file_atomic(bin / "zenity", "#!/bin/sh\necho \"$@\" > '" + args + ".part' && mv '" + args +
                                                      ".part' '" + args + "'\nfor i in $(seq 400); do [ -e '" +
                                                      go.string() +
                                                      "' ] && break; sleep 0.05; done\n[ -e '" + go.string() +
                                                      "' ] || exit 1\n" + answer + "\n"));
    fs::permissions(bin / "zenity", fs::perms::owner_all);
  };
  picker("echo '" + chosen.string() + "'");
  env_.set("PATH", bin.string() + ":" + std::string(std::getenv("PATH")));
  s().engine_program = HV_PLAY_PROGRAM;
  s().project_settings = editor::GameSettingsForm{};
  s().project_settings->texts[0] = "My Game: Part 2.";
  editor::mark_project_settings_saved(*s().project_settings);
  act(action::ExportGame{});
  // The editor goes on while the picker is open.
  ASSERT_TRUE(until([&] { return fs::exists(dir_ / "picker-args"); }));
  EXPECT_EQ(read_file(dir_ / "picker-args").value_or(""), "--file-selection --directory --title Export Game To\n");
  ASSERT_TRUE(s().export_picker);
  act(action::ExportGame{});  // one picker, one export at a time
  ASSERT_TRUE(write_file_atomic(go, ""));
  ASSERT_TRUE(until([&] { return s().export_result; }));
  EXPECT_FALSE(s().export_picker);
  act(action::ExportGame{});
  EXPECT_FALSE(s().export_picker);
  ASSERT_TRUE(until([&] { return !s().export_result; }));
  ASSERT_TRUE(s().export_report);
  EXPECT_FALSE(s().export_report->failed) << s().export_report->text;
  EXPECT_TRUE(s().notice->text.starts_with("Exported 11 files to " + (chosen / "My Game Part 2").string() + " ("))
      << s().notice->text;
  EXPECT_EQ(s().export_output, (chosen / "My Game Part 2").string());
  EXPECT_TRUE(fs::exists(chosen / "My Game Part 2" / "export.json"));

  // A cancelled picker exports nothing and says nothing.
  picker("exit 1");
  s().notice.reset();
  act(action::ExportGame{});
  ASSERT_TRUE(s().export_picker);
  ASSERT_TRUE(write_file_atomic(go, ""));
  ASSERT_TRUE(until([&] { return !s().export_picker; }));
  EXPECT_FALSE(s().export_result);
  EXPECT_FALSE(s().notice);

  // A picker still open when the editor goes closes with it.
  fs::remove(go);
  fs::remove(dir_ / "picker-args");
  act(action::ExportGame{});
  ASSERT_TRUE(until([&] { return fs::exists(dir_ / "picker-args"); }));
  const pid_t picker_pid = s().export_picker->pid();
  host_.reset();
  EXPECT_NE(::kill(picker_pid, 0), 0) << "the picker outlived the editor";
}

// F2 back from play and Ctrl+S in one frame: the save writes the edited
// world that the stop puts back, byte for byte as the autosave of it just
// before play wrote it, not the world the spinner's script turned.
TEST_F(EditorOnRealGame, ASaveInTheFrameThatStopsPlayWritesTheEditedWorld) {
  add_crate();
  ASSERT_TRUE(s().scene_unsaved());
  json::Value args = json::Value::object();
  args.set("action", "save");
  auto [request, reply] = engine::CommandRequest::make("autosave", std::move(args));
  to_sim_->send(engine::app::Command{std::move(request)});
  ASSERT_TRUE(reply.recv_until(std::chrono::steady_clock::now() + 30s));
  const std::string edited = read_file(game_ / ".halvern" / "autosave" / "scenes" / "main.json").value_or("");
  ASSERT_NE(edited.find("Crate"), std::string::npos) << edited;

  host_->toggle_play();
  host_->run_actions();  // the end of the frame that began play
  const auto played_until = std::chrono::steady_clock::now() + 1s;
  ASSERT_TRUE(until([&] { return std::chrono::steady_clock::now() > played_until; }));
  s().notice.reset();
  host_->toggle_play();
  act(action::SaveScene{});
  ASSERT_TRUE(until([&] { return s().notice.has_value(); }));
  EXPECT_EQ(s().notice->text, "Saved " + (game_ / "scenes" / "main.json").string());
  ASSERT_TRUE(settled());
  EXPECT_EQ(read_file(game_ / "scenes" / "main.json").value_or(""), edited);
  EXPECT_FALSE(s().scene_unsaved());
}

}  // namespace
}  // namespace hv::play
