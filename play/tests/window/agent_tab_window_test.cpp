// The Agent tab of `halvern-play <3d starter> --edit` driven as a user
// drives it, with the real agent program behind it and a stand-in Messages
// API on loopback: the key form when the program reports no key, then a
// conversation typed into the composer whose `set` on the spinner asks for
// an OK, is allowed, reviewed and reverted; files dropped on the tab from a
// folder outside the game, through the X server as a file manager drops
// them, sent along with the next message. Pictures by the game's screenshot
// of the editor, checked region by region in the theme's slots.

#include <chrono>
#include <thread>
#include <map>
#include <numeric>
#include <memory>

#include "asset/load/png_write.h"
#include "editor/agent_panel/panel_view.h"
#include "editor/chat/chat_session.h"
#include "editor/outliner/outliner_rows.h"
#include "json/text/reader.h"
#include "net/tests/fake_http_server.h"
#include "play/tests/fake_messages.h"
#include "play/tests/window/editor_window.h"
#include "play/tests/window/x_repeat.h"
#include "shell/tests/xdnd_source.h"
#include "ui/theme/theme.h"
#include "ui/widgets/text_layout.h"

namespace hv::play::testing {
namespace {

using namespace std::chrono_literals;
using editor::ChatSession;
using editor::EditorState;
using editor::HelperState;
using editor::PanelView;
using shell::testing::XdndSource;

Rgba rgba(ui::Rgba c) { return {c.r, c.g, c.b, c.a}; }

constexpr std::string_view kTyped = "move the spinner";
constexpr int kWidth = 1280, kHeight = 800;

class AgentTabWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    // Slow frames would let a held key repeat.
    set_x_auto_repeat(false);
    w_.make_game(fs::temp_directory_path() / ("hv-agent-tab-" + std::to_string(::getpid())));
    // The agent program keeps its sealed keys under the test's folders and
    // reads no key of the machine's user.
    env_.set("HOME", w_.root().string());
    env_.set("HALVERN_AGENT_HELPER", HV_AGENT_PROGRAM);
    env_.set("ANTHROPIC_BASE_URL", provider_.url());
    env_.set("ANTHROPIC_API_KEY", std::nullopt);
    env_.set("CURSOR_API_KEY", std::nullopt);
    // The agent program starts and answers on a loaded machine too.
    w_.set_step_limit(120s);
    // What the kit painted in the pass before each step.
    ui::trace_painted_texts(&painting_);
    w_.every_pass([this] { painted_ = std::exchange(painting_, {}); });
  }
  void TearDown() override {
    ui::trace_painted_texts(nullptr);
    set_x_auto_repeat(true);
    w_.keep_pictures_and_remove();
  }

  EditorState& s() { return w_.state(); }
  ChatSession& chat() { return *s().chat; }
  bool ready(PanelView view) {
    return s().chat && chat().state.kind == HelperState::Kind::Ready && editor::panel_view(chat()) == view;
  }

  void add(std::vector<Step> more) {
    for (Step& st : more) script_.push_back(std::move(st));
  }
  void add(Step st) { script_.push_back(std::move(st)); }

  const ui::PaintedText* painted(std::string_view text) const {
    for (const ui::PaintedText& t : painted_)
      if (t.text == text) return &t;
    return nullptr;
  }
  const ui::PaintedText* painted_with(std::string_view part) const {
    for (const ui::PaintedText& t : painted_)
      if (t.text.find(part) != std::string::npos) return &t;
    return nullptr;
  }
  std::string painted_list() const {
    std::string out;
    for (const ui::PaintedText& t : painted_) out += "[" + t.text + "] ";
    return out;
  }
  // Keeps where texts were painted when a picture is taken, for its checks.
  void note(const std::string& key, const ui::PaintedText* t) {
    EXPECT_TRUE(t) << "nothing painted for " << key << ": " << painted_list();
    if (t) rects_[key] = t->rect;
  }

  void opened() {
    add([this] {
      return s().editing && s().entity_list_received && s().view_camera && s().scene_rect && s().project.root &&
             s().pending_requests.empty() && s().outliner_entities.size() >= 3;
    });
    add(passes(5));
  }
  void press(std::function<std::pair<float, float>()> where) { add(w_.click_at(std::move(where))); }
  // A click into the composer's text, above the row with its model label.
  void press_into_composer() {
    press([this] {
      const ui::PaintedText* model = painted_with("Opus");
      return model ? std::pair{model->rect.min.x + 60, model->rect.min.y - 36} : std::pair{0.0f, 0.0f};
    });
  }
  void click_spot(const std::string& name) {
    add([this, name] { return s().control_spots.contains(name); });
    press([this, name] {
      const editor::ScreenRect& r = s().control_spots.at(name);
      return std::pair{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    });
  }
  // A click on a text the tab painted, once it is painted.
  void click_text(const std::string& text) {
    add([this, text] { return painted(text) != nullptr; });
    press([this, text] {
      const ui::PaintedText* t = painted(text);
      EXPECT_TRUE(t) << text << " went: " << painted_list();
      return t ? std::pair{t->rect.centre().x, t->rect.centre().y} : std::pair{0.0f, 0.0f};
    });
  }
  // The tree selected by a click on its outliner row.
  void select_tree_by_its_row() {
    press([this] {
      const std::vector<editor::OutlinerRowItem> rows = editor::outliner_rows(s());
      size_t i = 0;
      while (i < rows.size() && (rows[i].group || s().outliner_entities[rows[i].entity].name != "tree")) ++i;
      EXPECT_LT(i, rows.size());
      return std::pair{100.0f, 34 + 30 + 32 + 8 + 30 * float(i) + 15};
    });
    add([this] { return s().has_selection && s().selected_id == w_.id_named("tree") && s().selection_snapshot; });
    add(passes(3));
  }
  bool visible(std::string_view name) {
    for (const editor::EntitySummary& e : s().outliner_entities)
      if (e.name == name) return e.visible;
    return false;
  }
  void open_agent_tab() {
    click_spot("Agent");
    add([this] { return s().right_dock_tab == 3; });
  }
  void picture(const std::string& name) {
    add(once([this, name] { w_.picture("shots/" + name + ".png"); }));
    add([this] { return w_.picture_done(); });
  }
  std::optional<asset::PngRgba> shot(const std::string& name) {
    return read_picture(w_.game() / "shots" / (name + ".png"));
  }

  // The spinner's position as the game answers `get` through the editor's
  // command path; waits until it passes `test`.
  void wait_spinner(std::function<bool(const json::Value&)> test) {
    auto reply = std::make_shared<std::optional<engine::OneShotReceiver<json::Value>>>();
    add([this, reply, test] {
      if (!*reply) {
        json::Value args = json::Value::object();
        args.set("name", "spinner");
        auto [request, r] = engine::CommandRequest::make("get", std::move(args));
        s().to_sim->send(engine::app::Command{std::move(request)});
        *reply = std::move(r);
        return false;
      }
      std::optional<json::Value> answer;
      if ((*reply)->poll(answer) != engine::OneShotReceiver<json::Value>::State::Ready) return false;
      reply->reset();
      const json::Value* result = answer->find("result");
      const json::Value* position = result ? result->find("position") : nullptr;
      spinner_seen_ = position ? json::to_text(*position) : json::to_text(*answer);
      return position && test(*position);
    });
  }
  static float x_of(const json::Value& position) {
    return position.is_array() && !position.items().empty() ? float(position.items()[0].number().as_double()) : -99;
  }

  // Box of a painted text grown by `pad` points, in whole pixels.
  struct Box {
    int x0, y0, x1, y1;
  };
  Box box(const std::string& key, int pad = 0) const {
    const ui::Rect& r = rects_.at(key);
    return {int(r.min.x) - pad, int(r.min.y) - pad, int(r.max.x) + 1 + pad, int(r.max.y) + 1 + pad};
  }
  // The key field: from the help line's foot to the top of Save Key's
  // 26-point button, across the dock's content.
  Box field() const {
    const ui::Rect& stored = rects_.at("stored");
    const ui::Rect& save = rects_.at("empty-save");
    return {int(stored.min.x) + 2, int(stored.max.y) + 4, kWidth - 24, int(save.centre().y) - 13 - 4};
  }
  static int count(const asset::PngRgba& p, Box b, ui::Rgba c, int tolerance) {
    return count_near(p, b.x0, b.y0, b.x1, b.y1, rgba(c), tolerance);
  }

  // Drags `files` onto the window where the pointer is, as a file manager
  // does, until the window finishes the drop.
  void drop(std::vector<fs::path> files) {
    add(once([this, files] { EXPECT_TRUE(drag_.drag(files)) << drag_.error(); }));
    add([this] { return !drag_.step(); });
    add(once([this] {
      EXPECT_EQ(drag_.stage(), XdndSource::Stage::Finished) << drag_.error();
      EXPECT_TRUE(drag_.accepted()) << "the window said it did not take the files";
    }));
  }

  EditorWindow w_;
  XdndSource drag_;
  ScopedEnv env_;
  net::testing::FakeHttpServer provider_;
  std::vector<Step> script_;
  std::vector<ui::PaintedText> painting_, painted_;
  std::map<std::string, ui::Rect> rects_;
  std::string spinner_seen_;
  const ui::Theme theme_ = ui::dark_theme();
};


// The composer as a person types into it, with the window's frames as they
// come and slowed to about 250 ms: Return on the empty composer sends
// nothing and the composer keeps the keyboard, so what is typed next lands
// in it; Shift+Return makes a line break there.
class AgentComposerWindow : public AgentTabWindow, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    AgentTabWindow::SetUp();
    env_.set("ANTHROPIC_API_KEY", "sk-ant-window");
    if (GetParam()) env_.set("HALVERN_TEST_FRAME_MS", "250");
  }
  // The editor opened, and the Agent tab with the conversation ready.
  void conversation_shown() {
    opened();
    open_agent_tab();
    add([this] { return ready(PanelView::Conversation) && painted_with("Opus") != nullptr; });
  }
  void run_editor() {
    ASSERT_EQ(w_.run({"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}, std::move(script_)),
              0);
    EXPECT_FALSE(w_.failed());
  }
};

TEST_P(AgentComposerWindow, ReturnOnTheEmptyComposerKeepsTheKeyboard) {
  conversation_shown();
  press_into_composer();
  add([] { return editor::composer_field_id() && ImGui::GetActiveID() == *editor::composer_field_id(); });
  add(once([this] { w_.x().tap("Return"); }));
  add(passes(4));
  add(once([this] {
    EXPECT_FALSE(chat().turn_running) << "an empty composer sent a message";
    EXPECT_EQ(ImGui::GetActiveID(), editor::composer_field_id().value_or(0)) << "the composer let go of the keyboard";
  }));
  add(w_.type("hi"));
  add([this] { return chat().composer == "hi"; });
  add(w_.chord({"Shift_L", "Return"}));
  add(w_.type("yo"));
  add([this] { return chat().composer == "hi\nyo"; });
  add(once([this] { EXPECT_FALSE(chat().turn_running); }));
  run_editor();
}

// Quick taps of Backspace and of Delete, as a hand mends a word, each erase
// one character where the caret is: none is put back, and the caret stays.
TEST_P(AgentComposerWindow, QuickBackspacesAndDeletesEachEraseOne) {
  conversation_shown();
  press_into_composer();
  add(w_.type("abcdefgh"));
  add([this] { return chat().composer == "abcdefgh"; });
  const auto taps = [this](const char* key, int times, std::string want) {
    // 40 ms apart, within one slowed frame: taps with no time between
    // them would be the X server's own repeat.
    add(once([this, key, times] {
      for (int i = 0; i < times; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(40));
        w_.x().tap(key);
      }
    }));
    add([this, want, n = std::make_shared<int>(0)] { return chat().composer == want || ++*n > 40; });
    add(passes(3));
    add(once([this, want, key] { EXPECT_EQ(chat().composer, want) << key; }));
  };
  taps("BackSpace", 3, "abcde");
  add(once([this] { w_.x().tap("Home"); }));
  add(passes(3));
  add(once([this] { w_.x().tap("Right"); }));
  add(passes(3));
  taps("Delete", 2, "ade");
  add(w_.type("z"));
  add([this, n = std::make_shared<int>(0)] { return chat().composer.size() == 4 || ++*n > 40; });
  add(once([this] { EXPECT_EQ(chat().composer, "azde") << "the caret moved"; }));
  run_editor();
}

// Ctrl+L and a message typed in one go, as a quick hand does: the Agent tab
// opens with the composer holding the keyboard, and every key lands there,
// none taken as the Scene view's shortcuts (E would turn the gizmo to
// Rotate, H hide the selection).
TEST_P(AgentComposerWindow, CtrlLAndTypingInOneGoLandInTheComposer) {
  conversation_shown();
  click_spot("Inspector");
  add([this] { return s().right_dock_tab == 0; });
  add(passes(3));
  add(once([this] {
    w_.x().tap_chord({"Control_L", "l"});
    for (const char* key : {"h", "e", "l", "l", "o", "space", "t", "h", "e", "r", "e"}) w_.x().tap(key);
  }));
  // Forty passes at most: the typing lands within a few.
  add([this, n = std::make_shared<int>(0)] { return chat().composer == "hello there" || ++*n > 40; });
  add(passes(3));
  add(once([this] {
    EXPECT_EQ(s().right_dock_tab, 3);
    EXPECT_EQ(chat().composer, "hello there");
    EXPECT_EQ(s().gizmo_mode, editor::GizmoMode::Move) << "typing reached the Scene view's shortcuts";
    EXPECT_EQ(ImGui::GetActiveID(), editor::composer_field_id().value_or(0));
  }));
  run_editor();
}

// A message sent with Return and the next one typed straight after, before
// the window has drawn the sent one: every key lands in the composer, which
// keeps the keyboard.
TEST_P(AgentComposerWindow, TypingStraightAfterReturnLandsInTheComposer) {
  add(once([this] {
    net::testing::FakeReply reply;
    reply.pieces = {message_start(), text_block(0, "Noted.") + message_end("end_turn")};
    provider_.push(reply);
  }));
  conversation_shown();
  press_into_composer();
  add(w_.type("first"));
  add([this] { return chat().composer == "first"; });
  add(once([this] {
    w_.x().tap("Return");
    for (const char* key : {"n", "e", "x", "t", "space", "o", "n", "e"}) w_.x().tap(key);
  }));
  add([this, n = std::make_shared<int>(0)] { return chat().composer == "next one" || ++*n > 40; });
  add(passes(3));
  add(once([this] {
    EXPECT_EQ(chat().composer, "next one") << "typing after Return was lost";
    EXPECT_TRUE(std::ranges::any_of(chat().transcript, [](const editor::ChatEntry& e) { return e.text == "first"; }))
        << "the first message was not sent";
    EXPECT_EQ(ImGui::GetActiveID(), editor::composer_field_id().value_or(0)) << "the composer let go of the keyboard";
  }));
  run_editor();
}

// Escape lets go of the composer and keeps the draft, with what was typed
// just before it; clicked again, the composer goes on from the draft.
TEST_P(AgentComposerWindow, EscapeKeepsTheDraft) {
  conversation_shown();
  const auto composer = [this] {
    const ui::PaintedText* model = painted_with("Opus");
    return model ? std::pair{model->rect.min.x + 60, model->rect.min.y - 36} : std::pair{0.0f, 0.0f};
  };
  press(composer);
  add(w_.type("idle draft"));
  add([this] { return chat().composer == "idle draft"; });
  add(once([this] {
    for (const char* key : {"space", "m", "o", "r", "e", "Escape"}) w_.x().tap(key);
  }));
  add([this, n = std::make_shared<int>(0)] {
    return (chat().composer == "idle draft more" && ImGui::GetActiveID() == 0) || ++*n > 40;
  });
  add(passes(3));
  add(once([this] {
    EXPECT_EQ(chat().composer, "idle draft more") << "Escape threw the draft away";
    EXPECT_NE(ImGui::GetActiveID(), editor::composer_field_id().value_or(0)) << "the composer kept the keyboard";
  }));
  // Past the draft's end, far from the first click: no double click.
  press([composer] {
    auto [x, y] = composer();
    return std::pair{x + 200, y};
  });
  add(w_.type("x"));
  add([this, n = std::make_shared<int>(0)] { return chat().composer == "idle draft morex" || ++*n > 40; });
  add(once([this] { EXPECT_EQ(chat().composer, "idle draft morex"); }));
  run_editor();
}

INSTANTIATE_TEST_SUITE_P(FrameRates, AgentComposerWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

// Ctrl+L and a message typed in one go with an entity selected, while the
// Agent tab shows a view other than the conversation: the key form takes
// the typing into its key field; a tab with no field to type into (the
// agent program starting, or missing) takes it and drops it. In no case
// do the letters reach the Scene view's shortcuts: H would hide the
// selected entity, E turn the gizmo to Rotate. Escape gives them back.
enum class TabShows { KeyForm, Starting, Failed };
struct TypingCase {
  TabShows shows;
  bool slowed;
};

class AgentTabTypingWindow : public AgentTabWindow, public ::testing::WithParamInterface<TypingCase> {
 protected:
  void SetUp() override {
    AgentTabWindow::SetUp();
    if (GetParam().slowed) env_.set("HALVERN_TEST_FRAME_MS", "250");
    if (GetParam().shows == TabShows::Starting) {
      // A helper that never says it is ready.
      const fs::path silent = w_.root() / "silent-helper";
      ASSERT_TRUE(write_file_atomic(silent, "#!/bin/sh\nexec sleep 120\n"));
      fs::permissions(silent, fs::perms::owner_all);
      env_.set("HALVERN_AGENT_HELPER", silent.string());
    } else if (GetParam().shows == TabShows::Failed) {
      env_.set("HALVERN_AGENT_HELPER", (w_.root() / "no-such-helper").string());
    }
  }
  bool shown() {
    if (!s().chat) return false;
    switch (GetParam().shows) {
      case TabShows::KeyForm: return ready(PanelView::KeyForm) && painted("Save Key");
      case TabShows::Starting: return editor::panel_view(chat()) == PanelView::Starting && painted_with("Starting");
      case TabShows::Failed: return editor::panel_view(chat()) == PanelView::Failed && painted("Try Again");
    }
    return false;
  }
};

TEST_P(AgentTabTypingWindow, CtrlLAndTypingNeverReachTheSceneShortcuts) {
  constexpr std::string_view typed = "hello agent quick";
  opened();
  open_agent_tab();
  add([this] { return shown(); });
  click_spot("Inspector");
  add([this] { return s().right_dock_tab == 0; });
  select_tree_by_its_row();
  auto changes = std::make_shared<uint64_t>();
  add(once([this, changes, typed] {
    *changes = s().scene_change_count();
    w_.x().tap_chord({"Control_L", "l"});
    for (char c : typed) w_.x().tap(c == ' ' ? "space" : std::string(1, c));
  }));
  // Forty passes at most: the typing lands within a few.
  add([this, typed, n = std::make_shared<int>(0)] {
    return (GetParam().shows == TabShows::KeyForm && chat().key_text == typed) || ++*n > 40;
  });
  add(passes(5));
  add(once([this, changes, typed] {
    EXPECT_EQ(s().right_dock_tab, 3);
    EXPECT_EQ(s().gizmo_mode, editor::GizmoMode::Move) << "E reached the Scene view's tools";
    EXPECT_TRUE(visible("tree")) << "H hid the selected entity";
    EXPECT_EQ(s().scene_change_count(), *changes) << "typing changed the scene";
    EXPECT_TRUE(s().has_selection && s().selected_id == w_.id_named("tree"));
    if (GetParam().shows == TabShows::KeyForm) {
      EXPECT_EQ(chat().key_text, typed) << "the key field missed the typing";
    }
  }));
  // Escape lets go of the keyboard: the Scene view's keys act again.
  add(w_.chord({"Escape"}));
  add(passes(3));
  add(w_.chord({"e"}));
  add([this, n = std::make_shared<int>(0)] { return s().gizmo_mode == editor::GizmoMode::Rotate || ++*n > 40; });
  add(once([this] { EXPECT_EQ(s().gizmo_mode, editor::GizmoMode::Rotate) << "the tab kept the keyboard after Escape"; }));
  ASSERT_EQ(w_.run({"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}, std::move(script_)),
            0);
  EXPECT_FALSE(w_.failed());
}

INSTANTIATE_TEST_SUITE_P(
    Views, AgentTabTypingWindow,
    ::testing::Values(TypingCase{TabShows::KeyForm, false}, TypingCase{TabShows::KeyForm, true},
                      TypingCase{TabShows::Starting, false}, TypingCase{TabShows::Failed, false},
                      TypingCase{TabShows::Failed, true}),
    [](const ::testing::TestParamInfo<TypingCase>& info) {
      const char* view = info.param.shows == TabShows::KeyForm    ? "KeyForm"
                         : info.param.shows == TabShows::Starting ? "Starting"
                                                                  : "Failed";
      return std::string(view) + (info.param.slowed ? "Slowed" : "AsTheyCome");
    });

// The Agent tab opened by a click, as the Inspector's was: Ctrl+Z in the
// Scene view still undoes. The click on the tab held no inspector field,
// yet the inspector went on counting one as held while the tab showed, and
// undo and redo did nothing.
TEST_F(AgentTabWindow, UndoStillUndoesWhenTheAgentTabWasOpenedByAClick) {
  env_.set("HALVERN_AGENT_HELPER", (w_.root() / "no-such-helper").string());
  opened();
  // The tree selected by a click on its outliner row, and hidden by H.
  select_tree_by_its_row();
  add(w_.chord({"h"}));
  add([this] { return !visible("tree"); });
  open_agent_tab();
  add(passes(3));
  // A click on the sky, then Ctrl+Z.
  press([this] { return std::pair{s().scene_rect->x0 + 40, s().scene_rect->y0 + 40}; });
  add(passes(3));
  add(w_.chord({"Control_L", "z"}));
  add([this, n = std::make_shared<int>(0)] { return visible("tree") || ++*n > 40; });
  add(once([this] {
    EXPECT_TRUE(visible("tree")) << "Ctrl+Z did not undo the hide";
    EXPECT_EQ(s().right_dock_tab, 3);
  }));
  ASSERT_EQ(w_.run({"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}, std::move(script_)),
            0);
  EXPECT_FALSE(w_.failed());
}

// The transcript as a person reads a long reply while it streams, with the
// window's frames as they come and slowed to about 250 ms: it follows the
// reply while its end is in view; the wheel turned up keeps what it shows
// while the rest arrives; a message sent brings the end back into view, and
// the next reply is followed again.
class AgentTranscriptWindow : public AgentTabWindow, public ::testing::WithParamInterface<bool> {
 protected:
  static const ImGuiWindow* transcript() {
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(window->Name).find("halvern-agent-transcript") != std::string_view::npos) return window;
    return nullptr;
  }
  // Where the text was painted, when wholly inside the transcript's visible part.
  std::optional<ui::Rect> in_view(std::string_view text) const {
    const ui::PaintedText* t = painted_with(text);
    const ImGuiWindow* w = transcript();
    if (!t || !w || t->rect.min.y < w->InnerClipRect.Min.y || t->rect.max.y > w->InnerClipRect.Max.y) return {};
    return t->rect;
  }
  static std::string rows(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "Row " + std::to_string(i) + " ends here.\n\n";
    return text;
  }
  // Whether the transcript holds the text, seen or not: the kit paints only
  // what shows.
  bool received(std::string_view text) {
    for (const editor::ChatEntry& e : chat().transcript)
      if (e.text.find(text) != std::string::npos) return true;
    return false;
  }
  void send(const std::string& text) {
    press_into_composer();
    add(w_.type(text));
    add([this, text] { return chat().composer == text; });
    add(w_.chord({"Return"}));
    add([this] { return chat().turn_running; });
  }
};

TEST_P(AgentTranscriptWindow, ItFollowsAStreamingReplyWhileItsEndIsInView) {
  env_.set("ANTHROPIC_API_KEY", "sk-ant-window");
  if (GetParam()) env_.set("HALVERN_TEST_FRAME_MS", "250");
  opened();
  add(once([this] {
    // Each reply streams in pieces longer apart than a slow frame; the first
    // piece alone overflows the transcript.
    net::testing::FakeReply first;
    first.gap = 4000ms;
    const auto more = [](int from, int to) {
      return delta(0, R"({"type":"text_delta","text":)" + hv::play::testing::quoted(rows(from, to)) + "}");
    };
    first.pieces = {message_start() + block_start(0, R"({"type":"text","text":""})") + more(1, 40), more(41, 60),
                    more(61, 100),
                    delta(0, R"({"type":"text_delta","text":"The first reply ends."})") + block_stop(0) +
                        message_end("end_turn")};
    provider_.push(first);
    net::testing::FakeReply second;
    second.gap = 3000ms;
    second.pieces = {message_start(),
                     text_block(0, rows(101, 140) + "The second reply ends.") + message_end("end_turn")};
    provider_.push(second);
  }));
  open_agent_tab();
  add([this] { return ready(PanelView::Conversation) && painted_with("Opus") != nullptr; });
  send("first");
  add([this] { return received("Row 40 ends here."); });
  add(passes(3));
  add(once([this] {
    EXPECT_TRUE(in_view("Row 40 ends here.")) << "the first piece's end is out of view";
    EXPECT_FALSE(in_view("first")) << "the message sent is still in view: the reply does not overflow";
  }));
  add([this] { return received("Row 60 ends here."); });
  add(passes(3));
  add(once([this] { EXPECT_TRUE(in_view("Row 60 ends here.")) << "the view stopped following the reply"; }));
  // The wheel turned up over the transcript, before the last pieces come.
  add(once([this] {
    const ImGuiWindow* w = transcript();
    ASSERT_TRUE(w);
    w_.move_to(w->InnerClipRect.GetCenter().x, w->InnerClipRect.GetCenter().y);
  }));
  add(passes(2));
  for (int i = 0; i < 3; ++i) {
    add(once([this] { w_.x().tap_button(4); }));
    add(passes(2));
  }
  auto kept = std::make_shared<std::pair<std::string, float>>();
  add(once([this, kept] {
    EXPECT_FALSE(in_view("Row 60 ends here.")) << "the wheel did not scroll the transcript up";
    for (int i = 1; i <= 60 && kept->first.empty(); ++i)
      if (const std::optional<ui::Rect> r = in_view("Row " + std::to_string(i) + " ends here."))
        *kept = {"Row " + std::to_string(i) + " ends here.", r->min.y - transcript()->InnerClipRect.Min.y};
    EXPECT_FALSE(kept->first.empty()) << "no row of the reply in view: " << painted_list();
  }));
  add([this] { return !chat().turn_running && received("The first reply ends."); });
  add(passes(3));
  add(once([this, kept] {
    EXPECT_FALSE(in_view("The first reply ends.")) << "the rest of the reply pulled the view down";
    const std::optional<ui::Rect> r = in_view(kept->first);
    const ui::PaintedText* now = painted_with(kept->first);
    const float top = transcript()->InnerClipRect.Min.y;
    EXPECT_TRUE(r && std::abs(r->min.y - top - kept->second) < 1)
        << kept->first << " moved from " << kept->second << " to " << (now ? now->rect.min.y - top : -1.0f)
        << " below the transcript's top";
  }));
  send("second");
  add(passes(3));
  add(once([this] { EXPECT_TRUE(in_view("second")) << "the message sent is out of view"; }));
  add([this] { return !chat().turn_running && received("The second reply ends."); });
  add(passes(3));
  add(once([this] { note("end", in_view("The second reply ends.") ? painted_with("The second reply ends.") : nullptr); }));
  picture("followed");
  ASSERT_EQ(w_.run({"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}, std::move(script_)),
            0);
  EXPECT_FALSE(w_.failed());
  const std::optional<asset::PngRgba> followed = shot("followed");
  ASSERT_TRUE(followed && rects_.contains("end"));
  EXPECT_GT(count(*followed, box("end"), theme_.text, 30), 5) << "the reply's last line is not drawn";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, AgentTranscriptWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

// The ink of a field's text cut into `n` equal cells from its first inked
// column to its last: a masked field shows one glyph over and over, so the
// cells hold about the same ink, where a key's own letters and dashes differ.
std::vector<int> ink_cells(const asset::PngRgba& p, int x0, int y0, int x1, int y1, Rgba ground, int n) {
  std::vector<int> columns;
  for (int x = x0; x < x1; ++x) {
    int column = 0;
    for (int y = y0; y < y1; ++y) {
      const Rgba c = pixel_of(p, x, y);
      column += std::abs(c[0] - ground[0]) + std::abs(c[1] - ground[1]) + std::abs(c[2] - ground[2]) > 60;
    }
    columns.push_back(column);
  }
  const auto first = std::find_if(columns.begin(), columns.end(), [](int c) { return c > 0; });
  const auto last = std::find_if(columns.rbegin(), columns.rend(), [](int c) { return c > 0; }).base();
  if (first >= last) return {};
  const std::vector<int> ink(first, last);
  std::vector<int> cells;
  for (int i = 0; i < n; ++i)
    cells.push_back(std::accumulate(ink.begin() + ptrdiff_t(ink.size() * size_t(i) / size_t(n)),
                                    ink.begin() + ptrdiff_t(ink.size() * size_t(i + 1) / size_t(n)), 0));
  return cells;
}

TEST_F(AgentTabWindow, TheKeyFormWhenTheAgentProgramReportsNoKey) {
  opened();
  open_agent_tab();
  add([this] { return ready(PanelView::KeyForm) && painted("Save Key"); });
  add(passes(5));
  add(once([this] {
    EXPECT_EQ(chat().api_key_source, "none");
    note("empty-save", painted("Save Key"));
    note("stored", painted("Stored sealed on this computer, or set ANTHROPIC_API_KEY"));
    note("title", painted("Anthropic API Key"));
  }));
  picture("key-form-empty");
  // Into the masked field, a key typed as a user types it.
  press([this] {
    const Box f = field();
    return std::pair{float(f.x0 + f.x1) / 2, float(f.y0 + f.y1) / 2};
  });
  add(w_.type("sk-ant-window-key"));
  add([this] { return chat().key_text == "sk-ant-window-key"; });
  // Out of the field, so that its blinking caret is not in the picture.
  click_text("Anthropic API Key");
  add(passes(5));
  add(once([this] {
    note("typed-save", painted("Save Key"));
    EXPECT_FALSE(painted_with("window-key")) << "the key is never painted as text";
  }));
  picture("key-form-typed");
  // Save Key hands it to the agent program, which keeps it sealed and
  // reports it; the form gives way to the conversation and the editor keeps
  // no copy.
  click_text("Save Key");
  add([this] { return ready(PanelView::Conversation) && chat().api_key_source == "keyring"; });
  add(once([this] { EXPECT_EQ(chat().key_text, ""); }));

  ASSERT_EQ(w_.run({"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}, std::move(script_)),
            0);
  ASSERT_FALSE(w_.failed());

  const std::optional<asset::PngRgba> empty = shot("key-form-empty"), typed = shot("key-form-typed");
  ASSERT_TRUE(empty && typed);
  ASSERT_EQ(empty->width, unsigned(kWidth));
  // The form stands in the right dock.
  EXPECT_GT(rects_.at("title").min.x, kWidth / 2);
  // The field between the help line and Save Key: its dark fill across the
  // dock, the hint in the muted text after the lock.
  const Box f = field();
  ASSERT_GT(f.y1 - f.y0, 16);
  const int mid = (f.y0 + f.y1) / 2;
  EXPECT_GT(count(*empty, {f.x0, mid - 2, f.x1, mid + 2}, theme_.field_bg, 2), (f.x1 - f.x0) * 4 / 2)
      << "the field's fill";
  const Box hint{f.x0 + 28, mid - 7, f.x0 + 110, mid + 7};
  EXPECT_GT(count(*empty, hint, theme_.faint, 50), 3) << "the hint, faint";
  // Typed, the hint goes and the field shows one masking glyph a character.
  constexpr std::string_view key = "sk-ant-window-key";
  const std::vector<int> cells =
      ink_cells(*typed, f.x0 + 28, hint.y0, f.x1 - 8, hint.y1, rgba(theme_.field_bg), int(key.size()));
  ASSERT_EQ(cells.size(), key.size()) << "nothing typed shows";
  const int most = *std::max_element(cells.begin(), cells.end()), least = *std::min_element(cells.begin(), cells.end());
  EXPECT_GT(least, 0);
  EXPECT_LE(most - least, std::max(4, most / 3)) << "the same glyph for every character";
  // Save Key: faint while the field is empty, in the text colour once a key is typed.
  EXPECT_EQ(count(*empty, box("empty-save"), theme_.text, 24), 0);
  EXPECT_GT(count(*empty, box("empty-save"), theme_.faint, 40), 3);
  EXPECT_GT(count(*typed, box("typed-save"), theme_.text, 24), 3);
  // The key lives in the agent program's sealed store, not in the editor's
  // settings.
  Result<std::string> prefs = read_file(w_.root() / "config" / "Halvern Engine" / "config" / "editor.json");
  if (prefs) { EXPECT_EQ(prefs->find("window-key"), std::string::npos); }
}

// A conversation as a user has it: a message typed into the composer and
// sent with Enter, a streamed reply whose batch of calls ends in a `set` on
// the spinner that asks for an OK; Allow runs it (the spinner moves), the
// review lists the change with its marker and the usage line counts the
// turn; Revert puts the spinner back.
TEST_F(AgentTabWindow, AMessageAnAllowedSetAndItsRevert) {
  env_.set("ANTHROPIC_API_KEY", "sk-ant-window");
  opened();
  // The model's replies name the spinner by its id, known once the editor lists it.
  add(once([this] {
    const std::optional<uint64_t> spinner = w_.id_named("spinner");
    const std::optional<uint64_t> tree = w_.id_named("tree");
    ASSERT_TRUE(spinner && tree);
    const std::string id = std::to_string(*spinner);
    net::testing::FakeReply turn;
    // The reply arrives in pieces, a while apart, as a stream does: longer
    // apart than a frame of a loaded machine.
    turn.gap = 2500ms;
    turn.pieces = {message_start() + block_start(0, R"({"type":"text","text":""})") +
                       delta(0, R"({"type":"text_delta","text":"Moving the spinner"})"),
                   delta(0, R"({"type":"text_delta","text":" two metres right."})") + block_stop(0),
                   tool_use(1, "t1", "get", R"({"id":)" + std::to_string(*tree) + "}") +
                       tool_use(2, "t2", "get", R"({"id":)" + id + "}") +
                       tool_use(3, "t3", "set", R"({"id":)" + id + R"(,"position":[2,1.5,0]})") +
                       message_end("tool_use")};
    provider_.push(turn);
    net::testing::FakeReply done;
    done.pieces = {message_start() + text_block(0, "The spinner stands two metres right now.") +
                   message_end("end_turn")};
    provider_.push(done);
  }));
  open_agent_tab();
  add([this] { return ready(PanelView::Conversation) && painted("Ready"); });
  // Into the composer's text, above the row with its model label.
  add([this] { return painted_with("Opus") != nullptr; });
  press_into_composer();
  add(w_.type(kTyped));
  add([this] { return chat().composer == kTyped; });
  add(w_.chord({"Return"}));
  add([this] { return chat().turn_running && chat().composer.empty(); });
  // The reply streams: its first piece shows before the rest.
  add([this] { return painted_with("Moving the spinner") != nullptr; });
  add(once([this] { EXPECT_FALSE(painted_with("two metres right.")) << "the whole reply came at once"; }));
  add([this] { return chat().first_asking_call().has_value() && painted("Needs Your OK") && painted("Waiting for You"); });
  add(passes(5));
  add(once([this] {
    note("bubble", painted(std::string(kTyped)));
    note("reply", painted_with("two metres right."));
    note("card", painted("Needs Your OK"));
    note("waiting", painted("Waiting for You"));
    // Two gets done, the set waiting.
    note("calls", painted("Call 2 of 3"));
    note("allow", painted("Allow"));
  }));
  picture("asking");
  click_text("Allow");
  add([this] { return !chat().turn_running && chat().changes.size() == 1 && painted("Revert"); });
  wait_spinner([](const json::Value& p) { return x_of(p) == 2; });
  add(passes(5));
  add(once([this] {
    note("marker", painted("M"));
    note("revert", painted("Revert"));
    note("usage", painted_with(" in, "));
    note("done-reply", painted_with("two metres right now."));
  }));
  picture("review");
  click_text("Revert");
  add([this] { return chat().changes.size() == 1 && chat().changes[0].state != editor::ReviewState::Pending; });
  wait_spinner([](const json::Value& p) { return x_of(p) == 0; });

  ASSERT_EQ(w_.run({"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}, std::move(script_)),
            0);
  ASSERT_FALSE(w_.failed()) << "the spinner: " << spinner_seen_;
  const std::vector<net::testing::SeenRequest> sent = provider_.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].body.find(kTyped), std::string::npos) << "the typed message went to the model";

  const std::optional<asset::PngRgba> asking = shot("asking"), review = shot("review");
  ASSERT_TRUE(asking && review);
  // The dock's content ends 16 points in from the window's right.
  const int right = kWidth - 16;
  // (2) The user's bubble at the dock's right in the control slot, the reply
  // in the text colour, the card in the surface slot within its strong
  // border, the header's state and the progress line under it: a third
  // of the batch done in the progress slot, the rest on the border track.
  const Box bubble = box("bubble");
  EXPECT_GT(count(*asking, {bubble.x1 + 2, bubble.y0, right - 4, bubble.y1}, theme_.control, 2),
            3 * (right - 4 - bubble.x1 - 2))
      << "the bubble's fill to its right";
  EXPECT_GT(count(*asking, {right - 3, bubble.y0, right, bubble.y1}, theme_.control, 2), 0)
      << "the bubble reaches the right";
  EXPECT_GT(bubble.x0, rects_.at("card").min.x + 60) << "the bubble sits at the right";
  EXPECT_GT(count(*asking, box("reply"), theme_.text, 30), 5);
  const Box card = box("card");
  EXPECT_GT(count(*asking, {card.x0 - 6, card.y0 - 6, card.x0, card.y1}, theme_.surface, 2), 6) << "the card's fill";
  EXPECT_GT(count(*asking, {card.x0 - 34, card.y0, card.x0 - 20, card.y1}, theme_.border_strong, 6), 2)
      << "its border";
  const Box waiting = box("waiting");
  EXPECT_GT(count(*asking, waiting, theme_.text, 30), 5);
  // The progress line: two points, a few points under the header row.
  int line = -1;
  for (int y = waiting.y1; y < waiting.y1 + 20 && line < 0; ++y) {
    const Box row{waiting.x0, y, right - 20, y + 1};
    if (count(*asking, row, theme_.border, 2) + count(*asking, row, theme_.progress, 2) > 150) line = y;
  }
  ASSERT_GE(line, 0) << "no progress line under the header";
  const int lit = count(*asking, {0, line, kWidth, line + 1}, theme_.progress, 4);
  const int track = count(*asking, {0, line, kWidth, line + 1}, theme_.border, 2);
  EXPECT_GT(lit, 40) << "two of three calls started";
  EXPECT_GT(track, lit) << "the third still waits";

  // (3) After Allow: the done row's M marker in the modified blue, the
  // review's Revert, the usage line.
  // The small letter's strongest pixels are the modified colour's blue, not a grey.
  int blue = 0;
  const Box marker = box("marker");
  for (int y = marker.y0; y < marker.y1; ++y)
    for (int x = marker.x0; x < marker.x1; ++x) {
      const Rgba c = pixel_of(*review, x, y);
      blue += c[2] >= 150 && c[2] - c[0] >= 40;
    }
  EXPECT_GT(blue, 0) << "the M marker in the modified colour";
  EXPECT_GT(count(*review, box("revert"), theme_.text, 40), 3);
  EXPECT_GT(count(*review, box("usage"), theme_.faint, 40) + count(*review, box("usage"), theme_.muted, 40), 3);
  EXPECT_TRUE(rects_.at("usage").min.y > rects_.at("revert").max.y) << "the usage line at the tab's foot";
}

// The grey of the brightest pixel in a box: small text never reaches its
// colour at every pixel, but its brightest pixel tells a light text from a
// faint one.
int brightest(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  int most = 0;
  for (int y = std::max(0, y0); y < std::min<int>(int(p.height), y1); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(int(p.width), x1); ++x) {
      const Rgba c = pixel_of(p, x, y);
      most = std::max(most, (c[0] + c[1] + c[2]) / 3);
    }
  return most;
}
int grey(ui::Rgba c) { return (c.r + c.g + c.b) / 3; }

// The text of the last user message of a Messages API request.
std::string last_user_text(const std::string& body) {
  Result<json::Value> request = json::parse(body);
  if (!request) return "unreadable request: " + request.error().message;
  std::string text;
  if (const json::Value* messages = request->find("messages"))
    for (const json::Value& m : messages->items()) {
      if (json::string_member(m, "role") != "user") continue;
      text.clear();
      const json::Value* content = m.find("content");
      if (content && content->is_string()) text = content->as_string();
      if (content && content->is_array())
        for (const json::Value& block : content->items())
          if (json::string_member(block, "type") == "text") text += json::string_member(block, "text");
    }
  return text;
}

// Files a person drags from a folder outside the game onto the Agent tab:
// a small PNG and Lua notes whose name has a space. Each becomes a chip of
// the composer, a second drop of the same file adds nothing, and the next
// message carries them to the model: the texture copied into the game's
// textures, the notes quoted. The chips show under the sent message.
TEST_F(AgentTabWindow, FilesDroppedOnTheTabGoWithTheNextMessage) {
  env_.set("ANTHROPIC_API_KEY", "sk-ant-window");
  ASSERT_TRUE(drag_.open()) << drag_.error();
  const fs::path drops = w_.root() / "drops";
  fs::create_directories(drops);
  const fs::path png = drops / "badge.png", lua = drops / "spin notes.lua";
  std::string pixels;
  for (int i = 0; i < 16; ++i) pixels += std::string{char(200), char(40 + 10 * i), char(30), char(255)};
  const Result<std::string> png_bytes = asset::encode_png(pixels, 4, 4);
  ASSERT_TRUE(png_bytes);
  ASSERT_LT(png_bytes->size(), 1024u);
  ASSERT_TRUE(write_file_atomic(png, *png_bytes));
  const std::string notes = "-- the spinner's notes\nlocal speed = 4\n";
  ASSERT_TRUE(write_file_atomic(lua, notes));
  const std::string png_size = std::to_string(png_bytes->size()) + " B";
  const std::string lua_size = std::to_string(notes.size()) + " B";

  add(once([this] {
    net::testing::FakeReply reply;
    reply.pieces = {message_start() + text_block(0, "I have the badge and the notes.") + message_end("end_turn")};
    provider_.push(reply);
  }));
  opened();
  open_agent_tab();
  add([this] { return ready(PanelView::Conversation) && painted("Ready") && painted_with("Opus"); });
  // The pointer over the empty transcript, where the person lets go.
  add(once([this] {
    const ui::PaintedText* model = painted_with("Opus");
    ASSERT_TRUE(model);
    w_.move_to(model->rect.min.x + 60, float(kHeight) / 3);
  }));
  add(passes(3));
  drop({png, lua});
  add([this] { return chat().attachments.size() == 2 && painted("badge.png") && painted("spin notes.lua"); });
  drop({png});
  add(passes(5));
  add(once([this, png, lua, png_size, lua_size] {
    ASSERT_EQ(chat().attachments.size(), 2u) << "the same file dropped again is attached once";
    EXPECT_EQ(chat().attachments[0].path, png);
    EXPECT_EQ(chat().attachments[1].path, lua);
    note("png-chip", painted("badge.png"));
    note("lua-chip", painted("spin notes.lua"));
    note("png-size", painted(png_size));
    note("lua-size", painted(lua_size));
  }));
  picture("dropped");
  // A message typed into the composer and sent with Enter takes them along.
  press_into_composer();
  add(w_.type("use these"));
  add([this] { return chat().composer == "use these"; });
  add(w_.chord({"Return"}));
  add([this] {
    return !chat().turn_running && chat().attachments.empty() && painted_with("badge and the notes");
  });
  add(passes(5));
  add(once([this] {
    note("bubble", painted("use these"));
    note("sent-png", painted("badge.png"));
    note("sent-lua", painted("spin notes.lua"));
    int shown = 0;
    for (const ui::PaintedText& t : painted_) shown += t.text == "badge.png";
    EXPECT_EQ(shown, 1) << "the composer's chips went with the message";
  }));
  picture("sent");

  ASSERT_EQ(w_.run({"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}, std::move(script_)),
            0);
  ASSERT_FALSE(w_.failed());

  // The model got the typed text and a block for each file, in the order
  // dropped: the texture by its new place in the game, the notes quoted.
  const std::vector<net::testing::SeenRequest> sent = provider_.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(last_user_text(sent[0].body),
            "use these\n\nAttached texture: textures/badge.png (" + png_size +
                "), copied into the game folder\n\nAttached file " + lua.string() + ":\n```\n" + notes + "\n```");
  const Result<std::string> copied = read_file(w_.game() / "textures" / "badge.png");
  ASSERT_TRUE(copied) << "the texture was not copied into the game";
  EXPECT_EQ(*copied, *png_bytes);

  const std::optional<asset::PngRgba> dropped = shot("dropped"), after = shot("sent");
  ASSERT_TRUE(dropped && after);
  // (1) Two chips side by side in the composer, in the order dropped: each
  // in the surface slot within its border, on the composer's field fill,
  // its icon muted, its name in the text colour and its size faint.
  const Box png_chip = box("png-chip"), lua_chip = box("lua-chip");
  EXPECT_LT(png_chip.x1, lua_chip.x0);
  EXPECT_NEAR(rects_.at("png-chip").centre().y, rects_.at("lua-chip").centre().y, 1);
  // Each size after its name, on the same chip.
  EXPECT_GT(box("png-size").x0, png_chip.x1);
  EXPECT_LT(box("png-size").x1, lua_chip.x0);
  EXPECT_GT(box("lua-size").x0, lua_chip.x1);
  for (const char* key : {"png-chip", "lua-chip"}) {
    SCOPED_TRACE(key);
    const Box label = box(key);
    const int mid = int(std::lround(rects_.at(key).centre().y)), width = label.x1 - label.x0;
    EXPECT_GT(count(*dropped, {label.x0, mid - 10, label.x1, mid - 8}, theme_.surface, 3), width * 2 * 3 / 4)
        << "the chip's fill above its name";
    EXPECT_GT(count(*dropped, {label.x0, mid - 14, label.x1, mid - 11}, theme_.border, 6), width / 2)
        << "the chip's top edge";
    EXPECT_GT(count(*dropped, {label.x0, mid - 18, label.x1, mid - 16}, theme_.field_bg, 3), width * 2 * 3 / 4)
        << "the composer's fill around the chip";
    EXPECT_GT(brightest(*dropped, label.x0, label.y0, label.x1, label.y1), grey(theme_.faint) + 40) << "the name";
    EXPECT_GT(count(*dropped, {label.x0 - 22, mid - 7, label.x0 - 2, mid + 7}, theme_.muted, 40), 3) << "the icon";
  }
  for (const char* key : {"png-size", "lua-size"}) {
    const Box b = box(key);
    const int ink = brightest(*dropped, b.x0, b.y0, b.x1, b.y1);
    EXPECT_GT(ink, grey(theme_.surface) + 16) << key;
    EXPECT_LE(ink, grey(theme_.faint) + 8) << key << " is faint";
  }
  // (2) Sent, the files' names stand under the message at the right, each
  // on a chip of the surface slot.
  const Box bubble = box("bubble");
  for (const char* key : {"sent-png", "sent-lua"}) {
    SCOPED_TRACE(key);
    const Box label = box(key);
    EXPECT_GT(label.y0, bubble.y1) << "under the message";
    EXPECT_GT(label.x0, kWidth - 400) << "at the dock's right";
    EXPECT_GT(count(*after, {label.x0, label.y0 - 4, label.x1, label.y0 - 2}, theme_.surface, 3),
              (label.x1 - label.x0) * 2 * 3 / 4);
    EXPECT_GT(brightest(*after, label.x0, label.y0, label.x1, label.y1), grey(theme_.faint) + 40);
  }
}

}  // namespace
}  // namespace hv::play::testing
