// The editor as the frame loop meets it, without a window: the play toggle
// and its first questions, the reads asked for at once, and the agent
// chat's poll.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "editor/collab/shared_projects.h"
#include "editor/host/editor_host.h"
#include "editor/tests/fake_game.h"
#include "editor/tests/stub_agent_host.h"
#include "json/text/writer.h"
#include "platform/fs/files.h"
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

  std::filesystem::path dir_;
  ScopedEnv env_;
  FakeGame game_;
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

}  // namespace
}  // namespace hv::editor
