// Nothing the creator does is lost on the editor's side: every way of ending
// the editor asks while the scene, a Workshop document or the project tab is
// unsaved, and each answer does what it says; Save All ends only once every
// save is in and says why when one failed, and never saves the scene's file
// from the Workshop over the scene's unsaved changes; returning from play puts the
// history back with the world, and nothing play made is saved; the agent's
// changes count as the scene's, and a reverted one leaves nothing behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "code/workspace/kept_text.h"
#include "code/workspace/workspace.h"
#include "editor/actions/leave.h"
#include "editor/actions/run_actions.h"
#include "editor/chat/chat_session.h"
#include "editor/replies/agent_changes.h"
#include "editor/tests/fake_game.h"
#include "editor/tests/stub_agent_host.h"
#include "editor/values/edit_calls.h"
#include "platform/fs/files.h"
#include "shell/app/editor_link.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using testing::parse;
using Texts = std::vector<std::string>;
using Closes = std::vector<shell::WindowAction>;

const Closes kClose{shell::WindowAction::Close};

// One kind of unsaved work, made in a fresh editor.
struct Unsaved {
  const char* kind;
  std::function<void(EditorState&)> make;
  Texts named;
};

void unsaved_document(EditorState& s) {
  code::CodeDocument d = code::CodeDocument::from_file_text("scripts/door.luau", "-- door\n", 0, {});
  d.set_text("-- door, open\n", {});
  s.code->documents.push_back(std::move(d));
}

void unsaved_project_tab(EditorState& s) {
  Result<GameSettingsForm> form = game_settings_form_from_text(R"({"title": "Old"})", {});
  ASSERT_TRUE(form);
  s.project_settings = std::move(*form);
  s.project_settings->text("title") = "New";
}

const std::vector<Unsaved> kUnsaved = {
    {"scene", [](EditorState& s) { s.history.change_count = 1; }, {"scenes/main.json"}},
    {"document", unsaved_document, {"scripts/door.luau"}},
    {"project tab", unsaved_project_tab, {"game.json"}},
};

// The ways to end the editor, each answering whether it ended now.
struct Way {
  const char* name;
  std::function<bool(FakeGame&)> leave;
};
const std::vector<Way> kWays = {
    {"the title bar's Close or Ctrl+Q",
     [](FakeGame& g) {
       g.run(action::Window{uint8_t(shell::WindowAction::Close)});
       return std::exchange(g.state.window_actions, {}) == kClose;
     }},
    {"the palette's Close the Editor",
     [](FakeGame& g) {
       g.run(action::CloseEditor{});
       return std::exchange(g.state.window_actions, {}) == kClose;
     }},
    {"the window's close request, or a quit of the game's or an agent's",
     [](FakeGame& g) { return ask_before_leaving(g.state); }},
};

FakeGame shown_editor() {
  FakeGame g;
  g.state.editing = true;
  g.state.project.scene = "scenes/main.json";
  return g;
}

TEST(Leaving, EveryWayAsksWhileWorkIsUnsavedAndEachAnswerDoesWhatItSays) {
  for (const Way& way : kWays) {
    FakeGame clean = shown_editor();
    EXPECT_TRUE(way.leave(clean)) << way.name << ": nothing unsaved ends at once";
    EXPECT_FALSE(clean.state.leave_prompt);
    for (const Unsaved& u : kUnsaved) {
      SCOPED_TRACE(std::string(way.name) + ", unsaved " + u.kind);
      FakeGame g = shown_editor();
      u.make(g.state);
      EXPECT_FALSE(way.leave(g)) << "the editor asks first";
      ASSERT_TRUE(g.state.leave_prompt);
      EXPECT_EQ(unsaved_work(g.state), u.named);
      EXPECT_TRUE(g.take().empty()) << "nothing is saved or sent while it asks";
      // Asked again while the dialog is open: still one dialog.
      EXPECT_FALSE(way.leave(g));
      g.run(action::Leave{action::LeaveChoice::Cancel});
      EXPECT_FALSE(g.state.leave_prompt);
      EXPECT_EQ(unsaved_work(g.state), u.named) << "Cancel keeps everything as it was";
      EXPECT_TRUE(g.state.window_actions.empty());
      EXPECT_FALSE(way.leave(g));
      g.run(action::Leave{action::LeaveChoice::DontSave});
      EXPECT_EQ(std::exchange(g.state.window_actions, {}), kClose) << "Don't Save ends the editor";
      EXPECT_FALSE(g.state.leave_prompt);
      EXPECT_TRUE(way.leave(g)) << "the person agreed: the close goes through";
    }
  }
}

// The clicks on the close button and on Cancel took the keys from the
// document; Cancel gives them back, so typing goes on where it was.
TEST(Leaving, CancelInTheWorkshopGivesTheKeysBackToTheDocument) {
  for (EditorView view : {EditorView::Workshop, EditorView::Scene}) {
    FakeGame g = shown_editor();
    g.state.view = view;
    g.state.history.change_count = 1;
    EXPECT_FALSE(ask_before_leaving(g.state));
    g.run(action::Leave{action::LeaveChoice::Cancel});
    EXPECT_EQ(g.state.code->focus_editor, view == EditorView::Workshop);
  }
}

TEST(Leaving, TheHiddenEditorShowsToAsk) {
  FakeGame g;
  g.state.history.change_count = 1;
  EXPECT_FALSE(ask_before_leaving(g.state));
  EXPECT_TRUE(g.state.editing) << "the dialog shows in the editor";
  EXPECT_TRUE(g.state.leave_prompt);
}

// Closing the window while the Workshop asks about one file (its tab
// closing, a new file's name): only the window's question stays, which
// answers for every file; the other would lie over it and take its clicks.
TEST(Leaving, TheWindowsQuestionTakesThePlaceOfTheWorkshops) {
  FakeGame g = shown_editor();
  code::CodeDocument d = code::CodeDocument::from_file_text("scripts/a.luau", "local a = 1\n", 0, {});
  d.set_text("local a = 2\n", {});
  g.state.code->documents.push_back(std::move(d));
  g.state.code->close_prompt = "scripts/a.luau";
  g.state.code->file_prompt = code::prompt::NewFile{"scripts/", true};
  EXPECT_FALSE(ask_before_leaving(g.state));
  ASSERT_TRUE(g.state.leave_prompt);
  EXPECT_FALSE(g.state.code->close_prompt);
  EXPECT_FALSE(g.state.code->file_prompt);
  EXPECT_TRUE(g.state.code->documents[0].dirty) << "the file is still the leave question's";
}

class SaveAll : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Unsaved& u : kUnsaved) u.make(g.state);
    ASSERT_FALSE(ask_before_leaving(g.state));
    g.run(action::Leave{action::LeaveChoice::SaveAll, "{\n  \"title\": \"New\"\n}\n"});
    sent = g.take();
  }
  // Every save answered, ok or with its error, and game.json read again as
  // the form read it; the editor's and the Workshop's replies applied, and
  // what they sent answered in turn; then the dialog's frame step.
  void answer(const std::function<std::optional<std::string>(const engine::AgentRequest&)>& error_of) {
    for (int round = 0; round < 3 && !sent.empty(); ++round) {
      for (engine::AgentRequest& r : sent) {
        if (const std::optional<std::string> error = error_of(r))
          g.fail(r, *error);
        else if (r.name == "read_file")
          g.answer(r, disk);
        else if (r.name == "write_file")
          written.push_back(std::string(json::string_member(r.args, "text"))), g.answer(r, "{}");
        else
          g.answer(r, r.name == "save_scene" ? R"({"path": "scenes/main.json"})" : "{}");
      }
      g.pump();
      g.state.code->pump(g.state.code_sender());
      sent = g.take();
    }
    step_leave_prompt(g.state);
  }
  // The saves among what went out (the Workshop's pump asks for its lists too).
  Texts names() const {
    Texts out;
    for (const engine::AgentRequest& r : sent)
      if (r.name == "save_scene" || r.name == "read_file" || r.name == "write_file" || r.name == "script")
        out.push_back(r.name);
    return out;
  }

  FakeGame g = shown_editor();
  std::vector<engine::AgentRequest> sent;
  // The answer to reading game.json again, and the game.json texts written.
  std::string disk = R"({"text": "{\"title\": \"Old\"}"})";
  std::vector<std::string> written;
};

TEST_F(SaveAll, SavesEverythingAndEndsOnceAllIsIn) {
  EXPECT_EQ(names(), (Texts{"save_scene", "read_file", "script"}))
      << "the scene first, game.json after it, read again before it is written";
  step_leave_prompt(g.state);
  EXPECT_TRUE(g.state.window_actions.empty()) << "the saves are on their way";
  ASSERT_TRUE(g.state.leave_prompt && g.state.leave_prompt->saving);
  answer([](const engine::AgentRequest&) { return std::nullopt; });
  EXPECT_EQ(g.state.window_actions, kClose);
  EXPECT_TRUE(unsaved_work(g.state).empty());
  EXPECT_TRUE(g.state.leave_agreed);
}

// Leaving, a game.json another program changed since the form read it gets
// the form's edit over the file's new values, at once.
TEST_F(SaveAll, WritesTheFormsEditOverAGameJsonChangedOnDisk) {
  disk = R"({"text": "{\"title\": \"Old\", \"version\": \"0.2\"}"})";
  answer([](const engine::AgentRequest&) { return std::nullopt; });
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(written[0].find("\"title\": \"New\""), std::string::npos) << written[0];
  EXPECT_NE(written[0].find("\"version\": \"0.2\""), std::string::npos) << written[0];
  EXPECT_EQ(g.state.window_actions, kClose);
}

TEST_F(SaveAll, RefusesToEndWhenASaveFailsAndSaysWhy) {
  answer([](const engine::AgentRequest& r) -> std::optional<std::string> {
    if (r.name == "save_scene") return "scenes/main.json: the disk is full";
    if (r.name == "script") return "scripts/door.luau:1: Expected identifier";
    return std::nullopt;
  });
  EXPECT_TRUE(g.state.window_actions.empty()) << "not ended";
  ASSERT_TRUE(g.state.leave_prompt);
  EXPECT_FALSE(g.state.leave_prompt->saving);
  EXPECT_EQ(g.state.leave_prompt->failures,
            (Texts{"scenes/main.json: the disk is full", "scripts/door.luau:1: Expected identifier"}));
  EXPECT_EQ(unsaved_work(g.state), (Texts{"scenes/main.json", "scripts/door.luau"}));
  // Save All again once the trouble is gone.
  g.run(action::Leave{action::LeaveChoice::SaveAll});
  sent = g.take();
  EXPECT_EQ(names(), (Texts{"save_scene", "script"}));
  answer([](const engine::AgentRequest&) { return std::nullopt; });
  EXPECT_EQ(g.state.window_actions, kClose);
}

// The scene's own file open and changed in the Workshop as well: two
// versions of one file. Save All saves the scene, and never writes the
// Workshop's text over it, however often it is pressed: the person keeps
// one version in the Workshop (Keep Mine or Reload), and then it goes.
TEST(Leaving, SaveAllNeverWritesTheWorkshopsCopyOverTheScenesSave) {
  FakeGame g = shown_editor();
  g.state.history.change_count = 1;
  code::CodeDocument d = code::CodeDocument::from_file_text("scenes/main.json", "{}\n", 0, {});
  d.set_text("{\"entities\": []}\n", {});
  g.state.code->documents.push_back(std::move(d));
  ASSERT_FALSE(ask_before_leaving(g.state));
  EXPECT_EQ(unsaved_work(g.state), (Texts{"scenes/main.json", "scenes/main.json (Workshop)"}));
  const auto save_all_sends = [&] {
    g.run(action::Leave{action::LeaveChoice::SaveAll});
    std::vector<engine::AgentRequest> sent = g.take();
    Texts names;
    for (engine::AgentRequest& r : sent) {
      names.push_back(r.name);
      g.answer(r, r.name == "save_scene" ? R"({"path": "scenes/main.json"})" : "{}");
    }
    g.pump();
    step_leave_prompt(g.state);
    return names;
  };
  const std::string why =
      "scenes/main.json changed on disk, and you have unsaved edits: choose Keep Mine or Reload in the Workshop";
  EXPECT_EQ(save_all_sends(), (Texts{"save_scene"})) << "the file does not go over the scene";
  ASSERT_TRUE(g.state.leave_prompt);
  EXPECT_TRUE(g.state.window_actions.empty()) << "not ended";
  EXPECT_EQ(g.state.leave_prompt->failures, (Texts{why}));
  EXPECT_TRUE(g.state.code->documents[0].changed_on_disk) << "the scene's save wrote the file";
  EXPECT_EQ(unsaved_work(g.state), (Texts{"scenes/main.json"})) << "the file, the scene is saved";
  // Again: still nothing written over the saved scene.
  EXPECT_EQ(save_all_sends(), Texts{});
  EXPECT_EQ(g.state.leave_prompt->failures, (Texts{why}));
  EXPECT_TRUE(g.state.window_actions.empty());
  // The person keeps the Workshop's text: now it is saved.
  g.state.code->requests.push_back(code::request::KeepMine{0});
  g.state.code->apply_requests({});
  EXPECT_EQ(save_all_sends(), (Texts{"write_file"}));
}

// A file another program changed while it had unsaved edits here waits
// for the person's choice as well.
TEST(Leaving, SaveAllLeavesAFileChangedOnDiskToThePerson) {
  FakeGame g = shown_editor();
  code::CodeDocument d = code::CodeDocument::from_file_text("scripts/a.luau", "local a = 1\n", 0, {});
  d.set_text("local a = 2\n", {});
  d.changed_on_disk = true;
  g.state.code->documents.push_back(std::move(d));
  ASSERT_FALSE(ask_before_leaving(g.state));
  g.run(action::Leave{action::LeaveChoice::SaveAll});
  EXPECT_TRUE(g.take().empty());
  step_leave_prompt(g.state);
  ASSERT_TRUE(g.state.leave_prompt);
  EXPECT_EQ(g.state.leave_prompt->failures,
            (Texts{"scripts/a.luau changed on disk, and you have unsaved edits: choose Keep Mine or Reload in the "
                   "Workshop"}));
}

TEST(PlaySession, ReturningPutsTheHistoryBackWithTheWorldAndPlayIsNeverSaved) {
  FakeGame g = shown_editor();
  g.state.history.change_count = 3;
  g.state.saved_change_count = 2;
  settle_play_session(g.state);
  EXPECT_FALSE(g.state.history_at_play) << "in edit mode nothing is kept";
  g.run(action::TogglePlaying{});
  settle_play_session(g.state);
  ASSERT_TRUE(g.state.history_at_play);
  g.state.history.push(HistoryEntry{.label = "Edit position"}, g.clock);
  g.run(action::SaveScene{});
  EXPECT_TRUE(g.take().empty()) << "what play made is not the scene";
  EXPECT_EQ(g.notice(), "Pause the game to save the scene");
  g.run(action::TogglePlaying{});
  g.take();
  g.others.clear();
  settle_play_session(g.state);
  g.take();
  ASSERT_EQ(g.others.size(), 1u);
  const auto& back = std::get<engine::app::Paused>(g.others[0]);
  EXPECT_TRUE(back.paused && back.end_play) << "the game puts its world back";
  EXPECT_FALSE(g.state.history_at_play);
  EXPECT_EQ(g.state.history.change_count, 3u);
  EXPECT_TRUE(g.state.history.entries.empty()) << "the edit made while playing went with the world";
  g.run(action::SaveScene{});
  EXPECT_EQ(g.sent_texts(), (Texts{"save_scene {}"}));
}

// A save asked for in the frame that stops play, before the frame's end
// settles the stop, saves the world the stop puts back: the game is told to
// put it back before it is asked to save, the save counts the edit-time
// changes, and nothing says the game still plays.
TEST(PlaySession, ASaveInTheFrameThatStopsPlaySavesTheEditedWorld) {
  struct Stop {
    const char* name;
    std::function<void(EditorState&)> begin;  // play begins
    // Play is asked to stop: what the frame did before its actions, and
    // its actions before the save.
    std::function<ActionQueue(EditorState&)> end;
  };
  const std::vector<Stop> stops = {
      {"F2 hides the editor and shows it again", [](EditorState& s) { s.toggle_play(); },
       [](EditorState& s) {
         s.toggle_play();
         return ActionQueue{};
       }},
      {"the title bar's Play and Pause",
       [](EditorState& s) {
         ActionQueue q{action::TogglePlaying{}};
         run_editor_actions(s, q);
       },
       [](EditorState&) { return ActionQueue{action::TogglePlaying{}}; }},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.name);
    FakeGame g = shown_editor();
    g.state.project_asked = g.state.autosave_asked = true;  // at the editor's first showing
    g.state.history.change_count = 3;
    g.state.saved_change_count = 2;
    stop.begin(g.state);
    settle_play_session(g.state);
    ASSERT_TRUE(g.state.history_at_play);
    g.state.history.push(HistoryEntry{.label = "Edit position"}, g.clock);
    g.take();
    g.others.clear();
    // The stop, then Ctrl+S, in one frame: nothing settles between them.
    ActionQueue frame = stop.end(g.state);
    frame.push_back(action::SaveScene{});
    run_editor_actions(g.state, frame);
    std::vector<std::string> order;
    while (std::optional<engine::AppMessage> m = g.channel->try_recv()) {
      if (const auto* c = std::get_if<engine::app::Command>(&*m))
        order.push_back(c->request.name);
      else if (const auto* p = std::get_if<engine::app::Paused>(&*m); p && p->end_play)
        order.push_back("world put back");
    }
    EXPECT_EQ(order, (Texts{"world put back", "save_scene"}));
    EXPECT_NE(g.notice(), "Pause the game to save the scene");
    EXPECT_FALSE(g.state.history_at_play);
    EXPECT_TRUE(g.state.history.entries.empty()) << "the edit made while playing went with the world";
    EXPECT_TRUE(g.state.has_pending_tag({ReplyKind::SaveScene, 0, 3})) << "the save counts the edit-time changes";
    settle_play_session(g.state);
    EXPECT_TRUE(g.take().empty()) << "the frame's end has nothing left to settle";
  }
}

TEST(PlaySession, LeavingDuringPlayAutosavesTheEditedWorld) {
  FakeGame g = shown_editor();
  g.state.history.change_count = 1;
  g.state.editing = false;
  settle_play_session(g.state);
  autosave_before_leaving(g.state, std::chrono::milliseconds(50));
  std::vector<engine::AppMessage> order;
  while (std::optional<engine::AppMessage> m = g.channel->try_recv()) order.push_back(std::move(*m));
  ASSERT_EQ(order.size(), 2u);
  EXPECT_TRUE(std::get<engine::app::Paused>(order[0]).end_play) << "the world comes back first";
  EXPECT_EQ(std::get<engine::app::Command>(order[1]).request.name, "autosave");
}

// A program ended from outside (a signal) cannot ask: the Workshop's unsaved
// text is kept for the file's next opening; after the person's Don't Save,
// what was kept aside meanwhile goes too.
TEST(Leaving, EndedFromOutsideTheWorkshopKeepsItsUnsavedText) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("hv-leave-kept-" + std::to_string(::getpid()));
  const std::filesystem::path kept = root / ".halvern" / "unsaved" / "scripts" / "door.luau";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  {
    FakeGame g = shown_editor();
    g.state.project.root = root.string();
    unsaved_document(g.state);
    autosave_before_leaving(g.state, std::chrono::milliseconds(50));
    const Result<std::string> text = read_file(kept);
    EXPECT_EQ(text ? *text : "(none)", "-- door, open\n");
  }
  std::filesystem::remove(kept);
  {
    FakeGame g = shown_editor();
    g.state.project.root = root.string();
    unsaved_document(g.state);
    // Kept aside while the program ran.
    EXPECT_TRUE(code::keep_unsaved_text(g.state.code->documents, root).empty());
    ASSERT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(ask_before_leaving(g.state));
    g.run(action::Leave{action::LeaveChoice::DontSave});
    autosave_before_leaving(g.state, std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(kept)) << "kept what the person chose not to save";
  }
  std::filesystem::remove_all(root);
}

// The project tab's unsaved form goes where a Workshop document's unsaved
// text goes, as unsaved edits of game.json: the next start's Workshop opens
// it with them, as a document whose file changed on disk when game.json
// changed since the form read it. After Don't Save nothing is kept, and
// the Workshop's own edits of game.json are kept rather than the form's.
TEST(Leaving, EndedFromOutsideTheProjectTabKeepsItsUnsavedForm) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("hv-leave-form-" + std::to_string(::getpid()));
  const std::filesystem::path kept = root / ".halvern" / "unsaved" / "game.json";
  const std::string form_text = "{\n  \"title\": \"New\"\n}\n";
  struct Case {
    const char* name;
    std::function<void(FakeGame&)> before;  // after the form is edited, before the program ends
    const char* on_disk;                    // game.json at the next start
    std::optional<std::string> comes_back;  // the document's text then; none: nothing kept
    bool changed_on_disk;
  };
  const std::vector<Case> cases = {
      {"ended by a signal", [](FakeGame&) {}, R"({"title": "Old"})", form_text, false},
      {"game.json changed since the form read it", [](FakeGame&) {}, R"({"title": "Other"})", form_text, true},
      {"after Don't Save",
       [](FakeGame& g) {
         EXPECT_FALSE(ask_before_leaving(g.state));
         g.run(action::Leave{action::LeaveChoice::DontSave});
       },
       R"({"title": "Old"})", std::nullopt, false},
      {"the Workshop's own edits of game.json",
       [](FakeGame& g) {
         code::CodeDocument d = code::CodeDocument::from_file_text("game.json", R"({"title": "Old"})", 0, {});
         d.set_text(R"({"title": "Typed"})", {});
         g.state.code->documents.push_back(std::move(d));
       },
       R"({"title": "Old"})", R"({"title": "Typed"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    ASSERT_TRUE(write_file_atomic(root / "game.json", R"({"title": "Old"})"));
    {
      FakeGame g = shown_editor();
      g.state.project.root = root.string();
      unsaved_project_tab(g.state);
      c.before(g);
      autosave_before_leaving(g.state, std::chrono::milliseconds(50));
    }
    EXPECT_EQ(std::filesystem::exists(kept), c.comes_back.has_value());
    ASSERT_TRUE(write_file_atomic(root / "game.json", c.on_disk));
    FakeGame next = shown_editor();
    next.state.project.root = root.string();
    next.state.code->root = root.string();
    EXPECT_EQ(code::kept_text_paths(root), c.comes_back ? Texts{"game.json"} : Texts{})
        << "what the Workshop opens when it first shows";
    next.state.code->documents.push_back(code::CodeDocument::from_file_text("game.json", c.on_disk, 0, {}));
    next.state.code->take_back_kept_text();
    const code::CodeDocument& d = next.state.code->documents.back();
    EXPECT_EQ(d.text.str(), c.comes_back.value_or(c.on_disk));
    EXPECT_EQ(d.dirty, c.comes_back.has_value());
    EXPECT_EQ(d.changed_on_disk, c.changed_on_disk);
  }
  std::filesystem::remove_all(root);
}

class AgentChanges : public ::testing::Test {
 protected:
  AgentChanges() {
    g.state.chat = std::make_unique<ChatSession>(std::make_shared<testing::StubAgentHost>());
  }
  ChangeRecord& change(std::string_view command, std::string_view args, std::string_view result = "{}",
                       std::optional<std::string_view> earlier = std::nullopt) {
    const json::Value before = earlier ? parse(*earlier) : json::Value();
    chat().changes.push_back(make_change_record(0, command, edit_row(command), parse(args), parse(result),
                                                earlier ? &before : nullptr));
    return chat().changes.back();
  }
  ChatSession& chat() { return *g.state.chat; }
  History& history() { return g.state.history; }

  FakeGame g = shown_editor();
};

TEST_F(AgentChanges, AKeptChangeIsUnsavedAndUndoneLikeTheUsersOwn) {
  change("set", R"({"id": 5, "position": [4, 0, 1]})", "{}", R"({"id": 5, "name": "tree", "position": [1, 2, 3]})");
  take_agent_changes(g.state);
  EXPECT_TRUE(g.state.scene_unsaved());
  ASSERT_EQ(history().entries.size(), 1u);
  EXPECT_EQ(history().entries[0].label, "Agent: Edit tree");
  chat().changes[0].state = ReviewState::Kept;
  take_agent_changes(g.state);
  EXPECT_EQ(history().entries.size(), 1u) << "kept, it stays";
  g.run(action::Undo{});
  EXPECT_EQ(g.sent_texts(), (Texts{R"(set {"id":5,"position":[1,2,3]})"}));
  g.run(action::Redo{});
  EXPECT_EQ(g.sent_texts(), (Texts{R"(set {"id":5,"position":[4,0,1]})"}));

  // An entity the agent added comes back under the history's id on redo.
  change("spawn", R"({"name": "coin", "mesh": "cylinder"})", R"({"id": 9})");
  take_agent_changes(g.state);
  ASSERT_EQ(history().entries.size(), 2u);
  EXPECT_EQ(history().entries[1].before[0].call.command, "remove");
  EXPECT_EQ(history().entries[1].after[0].brings_back, std::optional<uint64_t>(9));
}

// A removal of several entities by a list of ids is one step: undone, each
// comes back and is known by its old id again; redone, they go together.
TEST_F(AgentChanges, ARemovalOfSeveralIsOneStepThatBringsEachBack) {
  ChangeRecord& c = change("remove", R"({"ids": [3, 4]})", R"({"removed": 2})",
                           R"({"results": [{"cmd": "get", "ok": true, "result": {"id": 3, "name": "rock"}},)"
                           R"({"cmd": "get", "ok": true, "result": {"id": 4, "name": "pebble", "tag": 5}}]})");
  ASSERT_TRUE(c.undo);
  take_agent_changes(g.state);
  ASSERT_EQ(history().entries.size(), 1u);
  g.run(action::Undo{});
  std::vector<engine::AgentRequest> sent = g.take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name + " " + args_text(sent[0]), R"(spawn {"name":"rock"})");
  EXPECT_EQ(sent[1].name + " " + args_text(sent[1]), R"(spawn {"name":"pebble","tag":5})");
  g.answer(sent[0], R"({"id": 10})");
  g.answer(sent[1], R"({"id": 11})");
  g.pump();
  g.take();
  g.run(action::Redo{});
  EXPECT_EQ(g.sent_texts(), (Texts{R"(remove {"ids":[10,11]})"}));
}

// The review follows the editor's undo and redo of an agent's change: undone,
// the change is reverted and offers no Revert; redone, it waits for a
// decision again, and its Revert names the entity by the id it has now.
TEST_F(AgentChanges, TheReviewFollowsTheEditorsUndoAndRedo) {
  ChangeRecord& c = change("spawn", R"({"name": "coin"})", R"({"id": 4})");
  take_agent_changes(g.state);
  g.run(action::Undo{});
  EXPECT_EQ(g.sent_texts(), (Texts{R"(remove {"id":4})"}));
  take_agent_changes(g.state);
  EXPECT_EQ(c.state, ReviewState::Reverted);
  EXPECT_EQ(history().redo.size(), 1u) << "the step can still be redone";

  g.run(action::Redo{});
  engine::AgentRequest spawn = g.take_one();
  take_agent_changes(g.state);
  EXPECT_EQ(c.state, ReviewState::Reverted) << "until the game says which entity it made again";
  g.answer(spawn, R"({"id": 7})");
  g.pump();
  g.take();
  take_agent_changes(g.state);
  EXPECT_EQ(c.state, ReviewState::Pending);
  ASSERT_TRUE(c.undo);
  EXPECT_EQ(*c.undo, (engine::CommandCall{"remove", parse(R"({"id":7})")}));
  EXPECT_EQ(c.entity_id, std::optional<uint64_t>(7));
  EXPECT_EQ(history().entries.size(), 1u);

  // Undone, then left behind by a new edit, it stays reverted for good.
  g.run(action::Undo{});
  g.take();
  take_agent_changes(g.state);
  history().push(HistoryEntry{.label = "Edit position"}, g.clock);
  take_agent_changes(g.state);
  EXPECT_EQ(c.state, ReviewState::Reverted);
  EXPECT_FALSE(c.in_history);
  EXPECT_EQ(history().entries.size(), 1u) << "the new edit stays";
}

TEST_F(AgentChanges, ARevertedChangeLeavesNothingBehind) {
  g.state.autosaved_change_count = 0;
  ChangeRecord& c = change("set", R"({"id": 5, "position": [4, 0, 1]})", "{}", R"({"id": 5, "position": [1, 2, 3]})");
  take_agent_changes(g.state);
  // The timed autosave wrote the change, its answer naming the file.
  g.take();
  g.state.send_command({ReplyKind::AutosaveSave}, "autosave", parse(R"({"action": "save"})"));
  engine::AgentRequest saved = g.take_one();
  g.answer(saved, R"({"path": ".halvern/autosave/scenes/main.json", "time": 1})");
  g.pump();
  g.state.autosaved_change_count = history().change_count;
  c.state = ReviewState::Reverted;
  take_agent_changes(g.state);
  EXPECT_TRUE(history().entries.empty());
  EXPECT_FALSE(g.state.scene_unsaved()) << "the scene is as it was saved";
  // That autosave by its path: an earlier session's offer it set aside stays.
  EXPECT_EQ(g.sent_texts(), (Texts{R"(autosave {"action":"discard","path":".halvern/autosave/scenes/main.json"})"}))
      << "and no autosave holds the change";

  // A change with later edits on top leaves the scene unsaved, its entry gone.
  ChangeRecord& second = change("set", R"({"id": 5, "scale": [2, 2, 2]})", "{}", R"({"id": 5, "scale": [1, 1, 1]})");
  take_agent_changes(g.state);
  history().push(HistoryEntry{.label = "Edit position"}, g.clock);
  second.state = ReviewState::Reverted;
  take_agent_changes(g.state);
  ASSERT_EQ(history().entries.size(), 1u);
  EXPECT_EQ(history().entries[0].label, "Edit position");
  EXPECT_TRUE(g.state.scene_unsaved());
}

TEST_F(AgentChanges, WhatCountsAsTheScenes) {
  change("lighting", R"({"exposure": 2})");
  take_agent_changes(g.state);
  EXPECT_TRUE(g.state.scene_unsaved()) << "unsaved even without an undo";
  EXPECT_TRUE(history().entries.empty());
  const uint64_t count = history().change_count;
  change("write_file", R"({"path": "notes.txt", "text": "hi"})");
  change("batch", R"({"commands": [{"cmd": "camera", "yaw": 3}]})");
  take_agent_changes(g.state);
  EXPECT_EQ(history().change_count, count) << "a file and a camera move are not the scene's";
  change("batch", R"({"commands": [{"cmd": "camera", "yaw": 3}, {"cmd": "set", "id": 2, "visible": false}]})");
  take_agent_changes(g.state);
  EXPECT_EQ(history().change_count, count + 1);
  // While the game plays, the agent's changes go with the play session.
  g.state.playing = true;
  change("set", R"({"id": 5, "position": [4, 0, 1]})", "{}", R"({"id": 5, "position": [1, 2, 3]})");
  take_agent_changes(g.state);
  EXPECT_EQ(history().change_count, count + 1);
  EXPECT_TRUE(history().entries.empty());
}

}  // namespace
}  // namespace hv::editor
