// The editor as the frame loop meets it, without a window: the play toggle
// and its first questions, the reads asked for at once, and the agent
// chat's poll.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "code/view/workshop_view.h"
#include "engine/sim/debug_gate.h"

#include "editor/actions/run_actions.h"
#include "code/workspace/workspace.h"
#include "editor/collab/collab_client.h"
#include "editor/collab/shared_projects.h"
#include "editor/host/editor_host.h"
#include "editor/tests/collab_fixture.h"
#include "editor/tests/fake_game.h"
#include "editor/tests/stub_agent_host.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
#include "platform/fs/project_changes.h"
#include "platform/tests/scoped_env.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using Texts = std::vector<std::string>;

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("hv-editor-host-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    env_.set("XDG_CONFIG_HOME", (dir_ / "config").string());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::vector<bool> pauses() {
    game_.take();
    std::vector<bool> out;
    for (engine::AppMessage& m : game_.others)
      if (auto* p = std::get_if<engine::app::Paused>(&m)) out.push_back(p->paused);
    game_.others.clear();
    return out;
  }

  // How many times the game was told to put its world back since the last call.
  int put_backs() {
    game_.take();
    int n = 0;
    for (engine::AppMessage& m : std::exchange(game_.others, {}))
      if (auto* p = std::get_if<engine::app::Paused>(&m)) n += p->paused && p->end_play;
    return n;
  }

  // The start of an editor whose Workshop reads the script debugger's stops.
  EditorHostStart with_debugger() {
    EditorHostStart start;
    start.debug_gate = gate_;
    return start;
  }

  std::filesystem::path dir_;
  ScopedEnv env_;
  FakeGame game_;
  std::shared_ptr<engine::DebugGate> gate_ = std::make_shared<engine::DebugGate>();
};

TEST_F(Host, ThePlayToggleAsksItsFirstQuestionsOnce) {
  EditorHost host({game_.channel}, {});
  EXPECT_FALSE(host.editing());
  host.toggle_play();
  EXPECT_TRUE(host.editing());
  EXPECT_EQ(game_.sent_texts(), (Texts{"project {}", R"(autosave {"action":"status"})"}));
  EXPECT_EQ(pauses(), (std::vector<bool>{true}));
  host.frame_services({});
  EXPECT_EQ(game_.sent_texts(),
            (Texts{R"(list {"limit":1000,"terra":false})", "lighting {}", "info {}", "materials {}"}))
      << "shown, the editor reads the world at once";
  host.toggle_play();
  EXPECT_FALSE(host.editing());
  EXPECT_EQ(pauses(), (std::vector<bool>{false}));
  EXPECT_TRUE(host.state().pending_requests.empty()) << "hidden, it waits for nothing";
  host.state().select_entity(true, 5);
  host.toggle_play();
  EXPECT_EQ(game_.take().size(), 0u) << "the first questions are asked once a run";
  host.frame_services({});
  EXPECT_EQ(game_.sent_texts(), (Texts{R"(list {"limit":1000,"terra":false})", R"(get {"id":5})", "files {}",
                                       "lighting {}"}));
}

// Delete pressed right after a click, then F2 before the clicked entity's
// values came: hiding drops what the editor waits for, so the delete goes
// to the edited world first, as the game is paused still, not later into
// the play that returning takes back.
TEST_F(Host, PlayBeginsAfterTheActionsThatWaited) {
  EditorHost host({game_.channel}, {});
  host.toggle_play();
  host.frame_services({});
  host.state().select_entity(true, 5);
  host.actions().push_back(action::Delete{});
  host.run_actions();
  game_.take();
  pauses();
  EXPECT_EQ(host.state().waiting_actions.size(), 1u);
  host.toggle_play();
  EXPECT_EQ(game_.sent_texts(), (Texts{R"(remove {"id":5})"}));
  EXPECT_EQ(pauses(), (std::vector<bool>{false}));
  EXPECT_TRUE(host.state().waiting_actions.empty());
  EXPECT_FALSE(host.state().has_selection);
}

TEST_F(Host, OtherSelectedEntitiesAreReadOnce) {
  EditorHost host({game_.channel}, {});
  host.toggle_play();
  host.frame_services({});
  game_.take();
  host.state().select_entity(true, 1);
  host.state().refresh_selection_now = host.state().refresh_files_now = false;
  host.state().multi_selection = {{2, std::nullopt}, {3, testing::parse("{}")}};
  host.frame_services({});
  std::vector<engine::AgentRequest> asked = game_.take();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(testing::args_text(asked[0]), R"({"id":2})");
  host.frame_services({});
  EXPECT_TRUE(game_.take().empty()) << "asked already";
  asked.clear();  // unanswered, it is asked again
  host.frame_services({});
  EXPECT_EQ(game_.take().size(), 1u);
}

TEST_F(Host, TheChatIsPolledWhileItsAgentProgramRuns) {
  const std::filesystem::path helper = dir_ / "agent.sh";
  ASSERT_TRUE(write_file_atomic(helper, "#!/bin/sh\nsleep 30\n"));
  std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
  env_.set("HALVERN_AGENT_HELPER", helper.string());
  EditorHost host({game_.channel}, {std::make_shared<testing::StubAgentHost>(), {}});
  ChatSession& chat = *host.state().chat;
  host.frame_services({});
  EXPECT_FALSE(host.state().refresh_list_now);
  chat.start_agent_helper();
  ASSERT_TRUE(chat.helper_running());
  host.frame_services({});
  EXPECT_FALSE(host.state().refresh_list_now);
  // A tool call of the agent finished: the editor reads the world again.
  ++chat.finished_calls;
  host.frame_services({});
  EXPECT_TRUE(host.state().refresh_list_now && host.state().refresh_selection_now && host.state().refresh_lighting_now);
  host.state().refresh_list_now = false;
  host.frame_services({});
  EXPECT_FALSE(host.state().refresh_list_now) << "once a change";
}

// The file dialog's answer is taken every frame, the Agent tab shown or
// not; the frame's dropped files wait in the state for the tab.
TEST_F(Host, TheFileDialogIsAnsweredAndDropsAreHandedOn) {
  EditorHost host({game_.channel}, {std::make_shared<testing::StubAgentHost>(), {}});
  ChatSession& chat = *host.state().chat;
  auto [sender, receiver] = make_channel<FileDialogAnswer>();
  chat.file_dialog.emplace(std::move(receiver));
  host.frame_services({});
  EXPECT_TRUE(chat.file_dialog.has_value()) << "no answer yet";
  ASSERT_TRUE(sender.send({{"/tmp/a.glb", "/tmp/b.png"}, {}}));
  shell::EditorFrame frame;
  frame.dropped_files = {"/tmp/c.wav"};
  host.frame_services(frame);
  EXPECT_FALSE(chat.file_dialog.has_value());
  ASSERT_EQ(chat.attachments.size(), 2u);
  EXPECT_EQ(chat.attachments[1].path, "/tmp/b.png");
  EXPECT_EQ(host.state().dropped_files, (std::vector<std::string>{"/tmp/c.wav"}));
  host.frame_services({});
  EXPECT_TRUE(host.state().dropped_files.empty());
}

TEST_F(Host, AnswersAreTakenAlsoWhileTheEditorIsHidden) {
  EditorHost host({game_.channel}, {});
  host.state().send_command({ReplyKind::Log}, "log", json::Value::object());
  engine::AgentRequest log = game_.take_one();
  game_.answer(log, R"(["while playing"])");
  host.frame_services({});
  EXPECT_EQ(host.state().log_lines, (Texts{"while playing"}));
  EXPECT_TRUE(game_.take().empty()) << "hidden, it asks nothing of its own";
}

// An editor opened on a folder whose member session the collaboration
// program saved reconnects by itself, once the game has told it its folder.
TEST_F(Host, AFolderWithASavedMemberSessionResumesByItself) {
  namespace fs = std::filesystem;
  const fs::path game = dir_ / "Shared Game";
  fs::create_directories(game);
  json::Value saved = json::Value::object();
  saved.set("role", "member");
  json::Value keys = json::Value::object();
  keys.set(session_key(game), std::move(saved));
  json::Value sessions = json::Value::object();
  sessions.set("sessions", std::move(keys));
  ASSERT_TRUE(write_file_atomic(dir_ / "config" / "HalvernEngine" / "collab-client" / "sessions.json",
                                json::to_text(sessions)));
  // A stand-in member client that keeps what it is told.
  const fs::path told = dir_ / "told";
  ASSERT_TRUE(write_file_atomic(dir_ / "collab.sh", "#!/bin/sh\ncat > '" + told.string() + "'\n"));
  fs::permissions(dir_ / "collab.sh", fs::perms::owner_all);
  env_.set("HALVERN_COLLAB_EXE", (dir_ / "collab.sh").string());

  EditorHost host({game_.channel}, {});
  host.frame_services({});
  EXPECT_EQ(host.state().collab->phase, CollabPhase::Idle) << "the folder is not known yet";
  host.toggle_play();
  for (engine::AgentRequest& r : game_.take()) {
    if (r.name == "project") game_.answer(r, R"({"root":")" + game.string() + R"(","title":"Shared Game"})");
  }
  host.frame_services({});
  EXPECT_EQ(host.state().collab->phase, CollabPhase::Connecting);
  EXPECT_EQ(host.state().collab->mode, CollabMode::Resume);
  EXPECT_EQ(host.state().collab->project_folder, game);
  const std::string resume = R"({"id":1,"key":")" + session_key(game) + R"(","op":"resume"})" "\n";
  std::string said;
  for (int i = 0; i < 500 && said != resume; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    said = read_file(told).value_or("");
  }
  EXPECT_EQ(said, resume);
  host.state().collab->stop_with_message("gone");
  host.frame_services({});
  EXPECT_EQ(host.state().collab->phase, CollabPhase::Failed) << "once a run";
}

TEST_F(Host, WithoutAnAgentHostThereIsNoChat) {
  EditorHost host({game_.channel}, {});
  EXPECT_FALSE(host.state().chat);
  host.state().right_dock_tab = 3;
  EXPECT_FALSE(host.state().chat) << "the Agent tab falls back without one";
}

// A finished copy opens in its own editor; the Join dialog closes only when
// that editor started, and a failed start says why and keeps the dialog.
TEST_F(Host, TheJoinDialogClosesOnceTheCopyOpened) {
  EditorHost host({game_.channel}, {});
  EditorState& s = host.state();
  std::vector<std::filesystem::path> opened;
  bool starts = false;
  s.open_project = [&](const std::filesystem::path& folder) -> Status {
    if (!starts) return fail("halvern-play did not start");
    opened.push_back(folder);
    return {};
  };
  s.pending_join = JoinRequest{"code", "Bo"};
  s.collab->copied_project = dir_ / "Halvern Projects" / "Demo";
  host.frame_services({});
  EXPECT_TRUE(s.pending_join) << "the copy did not open";
  ASSERT_TRUE(s.notice);
  EXPECT_EQ(s.notice->text, "halvern-play did not start");
  EXPECT_EQ(s.notice->kind, NoticeKind::Error);
  starts = true;
  s.collab->copied_project = dir_ / "Halvern Projects" / "Demo";
  host.frame_services({});
  EXPECT_FALSE(s.pending_join);
  EXPECT_EQ(opened, (std::vector<std::filesystem::path>{dir_ / "Halvern Projects" / "Demo"}));
  EXPECT_EQ(s.notice->text, "Opened " + (dir_ / "Halvern Projects" / "Demo").string());
}

// A script a peer sends is written through the project file service: the
// game's record of changes beside its commands hears of it, and the open
// document in the Workshop is read again as after the agent's writes, with
// the peer as its writer. A file that arrives equal to the one on disk
// changes nothing and tells no one.
TEST_F(Host, APeersFileReachesTheGameAndTheWorkshopsOpenDocument) {
  testing::TempFolder project("host-peer-file");
  project.write("scripts/a.luau", "local speed = 4\n");
  EditorHostStart start;
  start.project_changes = std::make_shared<ProjectChanges>(project.path());
  EditorHost host({game_.channel}, start);
  EditorState& s = host.state();
  s.code->documents.push_back(code::CodeDocument::from_file_text("scripts/a.luau", "local speed = 4\n", 1, s.code->now()));
  CollabClient& c = *s.collab;
  c.project_folder = project.path();
  c.role = SelfRole::Owner;
  c.allow_code_edits = true;
  c.peers[7] = RoomPeer{"m7", "Ann", false};
  handle_collab_client_line(c, R"({"type":"connected"})");
  ASSERT_TRUE(c.file_sync);
  auto from_ann = [&](json::Value data) {
    json::Value inner = json::Value::object();
    inner.set("data", std::move(data));
    inner.set("from", 7);
    inner.set("type", "msg");
    json::Value outer = json::Value::object();
    outer.set("line", std::move(inner));
    outer.set("type", "live");
    handle_collab_client_line(c, json::to_text(outer));
  };
  auto frames_until_written = [&] {
    for (int i = 0; i < 500 && (c.file_sync->pending_files() > 0 || !c.file_sync->idle()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    host.frame_services({});
  };

  from_ann(testing::file_part("scripts/a.luau", 0, 16, "local speed = 6\n"));
  frames_until_written();
  EXPECT_EQ(project.read("scripts/a.luau"), "local speed = 6\n");
  EXPECT_EQ(start.project_changes->take(), (Texts{"scripts/a.luau"}));
  ASSERT_EQ(s.code->recent_writes.size(), 1u);
  EXPECT_EQ(s.code->recent_writes[0].who.writer, "peer:7");
  EXPECT_EQ(s.code->recent_writes[0].who.writer_name, "Ann");
  EXPECT_EQ(s.code->recent_writes[0].path, "scripts/a.luau");
  EXPECT_EQ(s.code->changed_paths, (Texts{"scripts/a.luau"})) << "the open, untouched document is read again";

  s.code->changed_paths.clear();
  from_ann(testing::file_part("scripts/a.luau", 0, 16, "local speed = 6\n"));
  frames_until_written();
  EXPECT_TRUE(start.project_changes->take().empty());
  EXPECT_EQ(s.code->recent_writes.size(), 1u);
  EXPECT_TRUE(s.code->changed_paths.empty());

  // Shown, the Workshop asks the game for the file at once.
  host.toggle_play();
  s.view = EditorView::Workshop;
  from_ann(testing::file_part("scripts/a.luau", 0, 16, "local speed = 8\n"));
  frames_until_written();
  Texts sent = game_.sent_texts();
  EXPECT_NE(std::find(sent.begin(), sent.end(), R"(read_file {"path":"scripts/a.luau"})"), sent.end());
  EXPECT_EQ(start.project_changes->take(), (Texts{"scripts/a.luau"}));

  // A delete reaches the game; the open document stays as it is, as for
  // any file gone from the disk.
  from_ann(testing::delete_message("scripts/a.luau"));
  frames_until_written();
  EXPECT_FALSE(project.read("scripts/a.luau"));
  EXPECT_EQ(start.project_changes->take(), (Texts{"scripts/a.luau"}));
  sent = game_.sent_texts();
  EXPECT_EQ(std::find(sent.begin(), sent.end(), R"(read_file {"path":"scripts/a.luau"})"), sent.end());
  c.stop();
}

// The collaboration pop-up and the Join dialog take Escape from the window
// while the editor is shown, so that it closes them rather than the program.
TEST_F(Host, ThePopUpAndTheJoinDialogHoldEscape) {
  EditorHost host({game_.channel}, {});
  host.toggle_play();
  EXPECT_FALSE(host.holds_escape());
  host.state().collab_invite_open = true;
  EXPECT_TRUE(host.holds_escape());
  host.state().collab_invite_open = false;
  host.state().pending_join = JoinRequest{};
  EXPECT_TRUE(host.holds_escape());
  host.toggle_play();
  EXPECT_FALSE(host.holds_escape()) << "hidden, the editor holds nothing";
}

// A script parked at a breakpoint on a thread of its own, as the
// simulation thread parks; it goes on with the action handed to it, or when
// the gate lets it go.
class ParkedScript {
 public:
  ParkedScript(std::shared_ptr<engine::DebugGate> gate, std::string file, uint32_t line) : gate_(std::move(gate)) {
    engine::DebugStop stop;
    stop.file = std::move(file);
    stop.line = line;
    stop.reason = "breakpoint";
    const uint64_t before = gate_->stops();
    thread_ = std::thread([this, stop] { action_ = gate_->take_debug_pause(stop); });
    EXPECT_TRUE(gate_->wait_for_next_pause(before, std::chrono::seconds(10)));
  }
  ~ParkedScript() {
    gate_->resume_debug_pause(engine::kResumeContinue);
    thread_.join();
  }
  // The action it went on with; none while it is parked.
  std::optional<uint8_t> gone_on() {
    if (gate_->current_stop()) return std::nullopt;
    thread_.join();
    thread_ = std::thread([] {});
    return action_.load();
  }
  // The action it went on with, waiting up to 5 s for it to go on.
  std::optional<uint8_t> wait_gone_on() {
    std::optional<uint8_t> action = gone_on();
    for (int i = 0; i < 500 && !action; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      action = gone_on();
    }
    return action;
  }

 private:
  std::shared_ptr<engine::DebugGate> gate_;
  std::atomic<uint8_t> action_{engine::kResumeNone};
  std::thread thread_;
};

// Where the stopped script brought the editor.
struct Followed {
  bool editing = false, playing = false;
  EditorView view = EditorView::Scene;
  std::vector<bool> pauses;
  std::vector<std::pair<std::string, std::optional<uint64_t>>> opened;
  bool operator==(const Followed&) const = default;
};

// A stop of the script debugger in any view, or while playing, brings up
// the Workshop on the stopped file and line, once a stop; from play the
// editor shows with the game left live under the debugger.
TEST_F(Host, AScriptStoppedAtABreakpointIsFollowedIntoTheWorkshopOnce) {
  struct Case {
    const char* name;
    bool editing, playing;
    EditorView view;
    Followed followed;
  };
  const Case cases[] = {
      {"playing, the editor hidden", false, false, EditorView::Scene,
       {true, true, EditorView::Workshop, {true, false}, {{"scripts/spin.luau", 5}}}},
      {"the Scene view, playing in it", true, true, EditorView::Scene,
       {true, true, EditorView::Workshop, {}, {{"scripts/spin.luau", 5}}}},
      {"the Docs view", true, true, EditorView::Docs,
       {true, true, EditorView::Workshop, {}, {{"scripts/spin.luau", 5}}}},
      {"the Scene view, paused", true, false, EditorView::Scene,
       {true, false, EditorView::Workshop, {}, {{"scripts/spin.luau", 5}}}},
      {"the Workshop", true, true, EditorView::Workshop,
       {true, true, EditorView::Workshop, {}, {{"scripts/spin.luau", 5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate_ = std::make_shared<engine::DebugGate>();
    EditorHost host({game_.channel}, with_debugger());
    EditorState& s = host.state();
    if (c.editing) host.toggle_play();
    s.playing = c.playing;
    s.view = c.view;
    game_.take();
    pauses();
    auto followed = [&] {
      Followed f{s.editing, s.playing, s.view, pauses(), {}};
      for (const EditorAction& a : host.actions())
        if (auto* open = std::get_if<action::OpenInWorkshop>(&a)) f.opened.emplace_back(open->path, open->line);
      host.actions().clear();
      return f;
    };
    host.frame_services({});
    EXPECT_EQ(followed(), (Followed{c.editing, c.playing, c.view, {}, {}})) << "nothing stopped yet";
    {
      ParkedScript parked(gate_, "scripts/spin.luau", 5);
      host.frame_services({});
      EXPECT_EQ(followed(), c.followed);
      // The person looks elsewhere while the script waits: that stop is not followed again.
      s.view = EditorView::Scene;
      host.frame_services({});
      host.frame_services({});
      EXPECT_EQ(followed(), (Followed{true, c.followed.playing, EditorView::Scene, {}, {}}));
    }
    // The next stop is a new one, even at the same line.
    ParkedScript again(gate_, "scripts/spin.luau", 5);
    host.frame_services({});
    EXPECT_EQ(followed(), (Followed{true, c.followed.playing, EditorView::Workshop, {}, {{"scripts/spin.luau", 5}}}));
  }
}

// The opening action the stop queued opens the stopped file at its line.
TEST_F(Host, TheFollowedStopOpensTheStoppedFileAtItsLine) {
  EditorHost host({game_.channel}, with_debugger());
  host.toggle_play();
  game_.take();
  ParkedScript parked(gate_, "scripts/game.luau", 12);
  host.frame_services({});
  host.run_actions();
  Texts reads;
  for (const engine::AgentRequest& r : game_.take())
    if (r.name == "read_file") reads.push_back(testing::args_text(r));
  EXPECT_EQ(reads, (Texts{R"({"path":"scripts/game.luau"})"}));
}

// A stop that brings the editor up from play leaves the play session going:
// nothing is put back while the game stays live under the debugger, and the
// world and the history come back only when the person leaves the session.
TEST_F(Host, AStopFromPlayKeepsThePlaySessionUntilThePersonLeavesIt) {
  EditorHost host({game_.channel}, with_debugger());
  EditorState& s = host.state();
  host.toggle_play();
  s.history.push(HistoryEntry{.label = "Edit position"}, s.now());
  host.run_actions();
  host.toggle_play();
  host.run_actions();
  put_backs();
  ParkedScript parked(gate_, "scripts/spin.luau", 5);
  host.frame_services({});
  host.run_actions();
  ASSERT_TRUE(s.editing && s.playing) << "the editor shows with the game live";
  EXPECT_EQ(put_backs(), 0) << "the world play made stays while the debugger holds the game";
  ASSERT_TRUE(s.history_at_play);
  s.history.push(HistoryEntry{.label = "Edit scale"}, s.now());
  host.frame_services({});
  host.run_actions();
  EXPECT_EQ(put_backs(), 0) << "a stop is followed once";
  // The person pauses: the play session ends.
  host.actions().push_back(action::TogglePlaying{});
  host.run_actions();
  EXPECT_EQ(put_backs(), 1);
  EXPECT_FALSE(s.history_at_play);
  ASSERT_EQ(s.history.entries.size(), 1u);
  EXPECT_EQ(s.history.entries[0].label, "Edit position") << "the history as play began";
}

// A script stopped at a breakpoint holds the game, which answers nothing:
// Save All lets it go on so that the saves are answered, and the way out
// lets it go for good so that the autosave is.
TEST_F(Host, LeavingLetsAStoppedScriptGoSoThatTheGameSaves) {
  EditorHost host({game_.channel}, with_debugger());
  EditorState& s = host.state();
  host.toggle_play();
  s.history.change_count = 1;
  {
    ParkedScript parked(gate_, "scripts/spin.luau", 5);
    host.frame_services({});
    ASSERT_FALSE(host.may_leave());
    host.actions().push_back(action::Leave{action::LeaveChoice::SaveAll});
    host.run_actions();
    EXPECT_EQ(parked.wait_gone_on(), engine::kResumeContinue);
  }
  host.actions().push_back(action::Leave{action::LeaveChoice::DontSave});
  host.run_actions();
  EXPECT_TRUE(host.may_leave());
  ParkedScript parked(gate_, "scripts/spin.luau", 5);
  autosave_before_leaving(s, std::chrono::milliseconds(50));
  EXPECT_TRUE(gate_->released()) << "nothing parks on the way out";
  // The script wakes on its own thread and then clears its stop.
  EXPECT_EQ(parked.wait_gone_on(), engine::kResumeContinue);
  EXPECT_FALSE(gate_->current_stop());
}

// The person goes back to editing while the script waits at a breakpoint
// that stopped it in play: the stop ends, the script going on from it, and
// the game puts its world back as at any end of play, which it could not do
// while the script held it. A stop met while editing waits on.
TEST_F(Host, LeavingPlayEndsAStopAndPutsTheWorldBack) {
  struct Case {
    const char* name;
    bool play_first, leave_play;
    std::optional<uint8_t> gone_on;
    int put_backs;
  };
  const Case cases[] = {
      {"the title bar's Pause while the game played in the editor", true, true, engine::kResumeContinue, 1},
      {"a stop met while editing", false, false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate_ = std::make_shared<engine::DebugGate>();
    EditorHost host({game_.channel}, with_debugger());
    EditorState& s = host.state();
    host.toggle_play();
    if (c.play_first) host.actions().push_back(action::TogglePlaying{});
    host.run_actions();
    put_backs();
    ParkedScript parked(gate_, "scripts/game.luau", 21);
    host.frame_services({});
    host.run_actions();
    ASSERT_EQ(s.view, EditorView::Workshop);
    EXPECT_EQ(put_backs(), 0);
    if (c.leave_play) host.actions().push_back(action::TogglePlaying{});
    host.run_actions();
    host.frame_services({});
    host.run_actions();
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(c.gone_on ? parked.wait_gone_on() : parked.gone_on(), c.gone_on);
    EXPECT_EQ(put_backs(), c.put_backs);
  }
}

// Play begins with the game going on from a breakpoint it waited at.
TEST_F(Host, EnteringPlayResumesAScriptStoppedAtABreakpoint) {
  EditorHost host({game_.channel}, with_debugger());
  host.toggle_play();
  ParkedScript parked(gate_, "scripts/spin.luau", 5);
  host.frame_services({});
  EXPECT_FALSE(parked.gone_on().has_value()) << "the stop waits while the editor shows";
  host.toggle_play();
  EXPECT_FALSE(host.editing());
  EXPECT_EQ(parked.wait_gone_on(), engine::kResumeContinue);
}

// An edit and then at once F2, or the title bar's Play, on slow frames:
// the edit is made in the edited world before play begins, and its answer,
// which comes after, still makes its step, so that the edit can be taken
// back and the scene reads unsaved once play is over.
TEST_F(Host, AnEditAnsweredAfterPlayBeganKeepsItsStep) {
  struct Edit {
    const char* name;
    EditorAction action;
    const char* sent;
    const char* answer;
    const char* step;
  };
  const Edit edits[] = {
      {"Ctrl+D", action::Duplicate{}, "spawn", R"({"id": 9})", "Duplicate"},
      {"a stroke", action::TerrainStroke{"sculpt", testing::parse(R"({"apply": true, "stroke": 4})")}, "sculpt",
       R"({"applied": true})", "Sculpt"},
  };
  for (const Edit& edit : edits) {
    for (const bool title_bar : {false, true}) {
      SCOPED_TRACE(std::string(edit.name) + (title_bar ? ", the title bar's Play" : ", F2"));
      EditorHost host({game_.channel}, {});
      EditorState& s = host.state();
      host.toggle_play();
      host.frame_services({});
      game_.take();
      s.select_entity(true, 3);
      s.selected_json = testing::parse(R"({"id": 3, "name": "Crate", "position": [2, 0, 5], "mesh": "cube"})");
      s.selection_snapshot = entity_snapshot_from_json(*s.selected_json);
      s.selection_base = s.selection_snapshot;
      game_.take();
      host.actions().push_back(edit.action);
      host.run_actions();
      std::vector<engine::AgentRequest> sent = game_.take();
      ASSERT_EQ(sent.size(), 1u);
      ASSERT_EQ(sent[0].name, edit.sent);
      const auto toggle = [&] {
        if (title_bar)
          host.actions().push_back(action::TogglePlaying{});
        else
          host.toggle_play();
      };
      toggle();
      host.run_actions();
      game_.answer(sent[0], edit.answer);
      host.frame_services({});
      host.run_actions();
      toggle();
      host.frame_services({});
      host.run_actions();
      ASSERT_TRUE(s.world_in_edit_mode());
      std::vector<std::string> labels;
      for (const HistoryEntry& e : s.history.entries) labels.push_back(e.label);
      EXPECT_EQ(labels, (Texts{edit.step}));
      EXPECT_TRUE(s.scene_unsaved());
      EXPECT_FALSE(s.pending_spawn || s.terrain.pending_stroke) << "nothing is left waiting";
    }
  }
}

}  // namespace
}  // namespace hv::editor
