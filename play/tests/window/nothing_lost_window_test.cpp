// Nothing a creator does is lost, in `halvern-play <3d starter> --edit`
// driven as a person drives it, with the real simulation thread: the world
// shows as its file holds it and saving it at once writes that scene in the
// writer's own form; F2, the spinner's script turning it, F2 back and Ctrl+S
// write the edited scene byte for byte, and the undo history is as it was;
// Ctrl+Q, the title bar's Close and the window's close request each ask
// while the scene, a Workshop document or a change the agent made and the
// user kept is unsaved, and Cancel, Save All (refused while a save fails,
// saying why) and Don't Save do what they say, checked on disk; the
// autosave Don't Save leaves is offered at the next start, and an edit that
// a change on disk replaced is offered back at once; a quit the agent asks
// for asks first too; the Workshop keeps an unsaved document and asks
// before its tab closes.

#include <csignal>
#include <chrono>
#include <memory>

#include "code/view/workshop_rules.h"
#include "editor/actions/leave.h"
#include "editor/agent_panel/panel_view.h"
#include "editor/chat/chat_session.h"
#include "json/text/reader.h"
#include "net/tests/fake_http_server.h"
#include "play/game/game.h"
#include "play/playtest/headless_game.h"
#include "play/scene/scene_writer.h"
#include "play/tests/fake_messages.h"
#include "play/tests/window/editor_window.h"
#include "ui/theme/theme.h"
#include "ui/widgets/text_layout.h"

namespace hv::play::testing {
namespace {

using namespace std::chrono_literals;
using editor::EditorState;
using Point = std::pair<float, float>;
using Texts = std::vector<std::string>;

class NothingLostWindow : public ::testing::Test {
 protected:
  // The window, and the Workshop's activity strip.
  static constexpr int kWidth = 1280, kHeight = 800;
  static constexpr float kActivity = 44;

  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    w_.make_game(fs::temp_directory_path() / ("hv-nothing-lost-" + std::to_string(::getpid())));
    ASSERT_TRUE(write_file_atomic(w_.game() / "notes.txt", ""));
    scene_file_ = on_disk("scenes/main.json");
    w_.set_step_limit(120s);
    ui::trace_painted_texts(&painting_);
    w_.every_pass([this] { painted_ = std::exchange(painting_, {}); });
  }
  void TearDown() override {
    ui::trace_painted_texts(nullptr);
    w_.keep_pictures_and_remove();
  }

  EditorState& s() { return w_.state(); }
  std::string on_disk(std::string_view relative) const {
    return read_file(w_.game() / std::string(relative)).value_or("<missing>");
  }
  // The script's end: a mark that a run which ended before it never gets
  // to, then `ending` (the person's action that ends the run); and the run.
  // The scene file as it was, the tree's deletion in the autosave beside it.
  void expect_the_deletion_only_autosaved();
  int run_ending_by(const std::function<void()>& ending) {
    add(once([this] { reached_end_ = true; }));
    ending();
    add(wait_for([] { return false; }));
    return run();
  }
  int run(std::vector<std::string> more = {}) {
    reached_end_ = false;
    std::vector<std::string> flags{"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)};
    flags.insert(flags.end(), more.begin(), more.end());
    return w_.run(flags, std::exchange(script_, {}));
  }

  void add(std::vector<Step> more) { append(script_, std::move(more)); }
  void add(Step st) { script_.push_back(std::move(st)); }
  void tap(std::string key) {
    add(once([this, key] { w_.x().tap(key); }));
  }
  void chord(std::vector<std::string> keys) { add(w_.chord(std::move(keys))); }
  void click(std::function<Point()> where) { add(w_.click_at(std::move(where))); }
  void click_spot(const std::string& name) {
    add([this, name] { return s().control_spots.contains(name); });
    click([this, name] {
      const editor::ScreenRect& r = s().control_spots.at(name);
      return Point{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    });
  }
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
  void click_text(const std::string& text) {
    add([this, text] { return painted(text) != nullptr; });
    click([this, text] {
      const ui::PaintedText* t = painted(text);
      return t ? Point{t->rect.centre().x, t->rect.centre().y} : Point{0, 0};
    });
  }
  bool settled() { return s().pending_requests.empty() && s().entity_list_received; }
  void opened() {
    add([this] {
      return s().editing && s().view_camera && s().scene_rect && s().project.root && s().project.scene && settled() &&
             s().outliner_entities.size() >= 3;
    });
    add(passes(3));
  }
  void picture(const std::string& name) {
    add(once([this, name] { w_.picture("shots/" + name + ".png"); }));
    add([this] { return w_.picture_done(); });
  }
  // The reply of a command sent from the test, into `into`, before the script goes on.
  void ask(const std::string& name, json::Value args, std::shared_ptr<std::optional<json::Value>> into) {
    add(once([this, name, args, into] {
      into->reset();
      w_.command(name, args, into);
    }));
    add([into] { return into->has_value(); });
  }
  // The spinner's rotation about y, as the game answers `get`.
  void read_spinner(std::shared_ptr<std::optional<json::Value>> into) {
    json::Value args = json::Value::object();
    args.set("name", "spinner");
    ask("get", args, into);
  }
  static double spinner_yaw(const std::optional<json::Value>& reply) {
    const json::Value* result = reply ? reply->find("result") : nullptr;
    const json::Value* rotation = result ? result->find("rotation") : nullptr;
    return rotation && rotation->is_array() ? (*rotation)[1].as_double() : 0;
  }
  // Ctrl+S and the notice of its answer.
  void save_scene() {
    add(once([this] { s().notice.reset(); }));
    chord({"Control_L", "s"});
    add([this] { return s().notice && s().notice->text.starts_with("Saved "); });
  }
  // The tree picked in the world and deleted: an unsaved edit of the scene.
  void delete_the_tree() {
    click([this] {
      const auto p = w_.project({-3, 0.8f, -2});
      EXPECT_TRUE(p);
      return p.value_or(Point{0, 0});
    });
    add([this] { return s().has_selection && w_.id_named("tree") == s().selected_id; });
    tap("Delete");
    add([this] { return settled() && !w_.id_named("tree"); });
  }
  // A file opened from the Workshop's Explorer.
  void open_file(const std::string& path) {
    add([this] { return s().view == editor::EditorView::Workshop && !s().code->files.empty(); });
    click([this, path] {
      const auto rows = code::build_explorer_rows(s().code->files, s().code->collapsed_folders);
      std::size_t index = 0;
      while (index < rows.size() && rows[index].path != path) ++index;
      EXPECT_LT(index, rows.size()) << path;
      return Point{kActivity + 70, kTitle + 8 + 26 + 4 + 22 * float(index) + 11};
    });
    add([this, path] { return s().code->current_document() && s().code->current_document()->path == path; });
  }
  // notes.txt opened in the Workshop and typed into: an unsaved document.
  void type_into_notes(std::string_view text) {
    chord({"Control_L", "Shift_L", "e"});
    add([this] { return s().view == editor::EditorView::Workshop; });
    add(passes(4));
    open_file("notes.txt");
    click([] { return Point{kWidth / 2.0f + 100, kHeight / 2.0f}; });
    add(w_.type(text));
    add([this, text] { return notes() && notes()->text == text && notes()->dirty; });
  }
  const code::CodeDocument* notes() {
    for (const code::CodeDocument& d : s().code->documents)
      if (d.path == "notes.txt") return &d;
    return nullptr;
  }
  // A document's tab label: in the strip under the title bar (the Explorer
  // and the path above the text show the same name).
  const ui::PaintedText* painted_tab(std::string_view label) const {
    for (const ui::PaintedText& t : painted_)
      if (t.text == label && t.rect.centre().y > kTitle && t.rect.centre().y < kTitle + 30) return &t;
    return nullptr;
  }
  // The tab's close box, where its unsaved dot shows: 17 points past its label.
  void close_tab(const std::string& label) {
    add([this, label] { return painted_tab(label) != nullptr; });
    click([this, label] {
      const ui::PaintedText* t = painted_tab(label);
      return t ? Point{t->rect.max.x + 17, t->rect.centre().y} : Point{0, 0};
    });
  }
  // A button of a small dialog: the one with that label under the dialog's
  // title (the title bar has a Save of its own).
  void click_under(const std::string& title, const std::string& label) {
    const auto find = [this, title, label]() -> const ui::PaintedText* {
      const ui::PaintedText* top = painted(title);
      if (!top) return nullptr;
      for (const ui::PaintedText& t : painted_)
        if (t.text == label && t.rect.min.y > top->rect.max.y && t.rect.min.y < top->rect.max.y + 80) return &t;
      return nullptr;
    };
    add([find] { return find() != nullptr; });
    click([find] {
      const ui::PaintedText* t = find();
      return t ? Point{t->rect.centre().x, t->rect.centre().y} : Point{0, 0};
    });
  }
  static ui::Rect rect_of(const editor::ScreenRect& r) { return {{r.x0, r.y0}, {r.x1, r.y1}}; }
  // The dialog, open and drawn.
  void dialog_shows(Texts unsaved) {
    add([this] { return s().leave_prompt && s().control_spots.contains("Save All"); });
    add(once([this, unsaved] { EXPECT_EQ(editor::unsaved_work(s()), unsaved); }));
  }

  EditorWindow w_;
  std::vector<Step> script_;
  std::vector<ui::PaintedText> painting_, painted_;
  std::map<std::string, ui::Rect> rects_;
  std::string scene_file_;
  bool reached_end_ = false;
};

// A member of the entity of that name in a scene's text, as JSON text; empty
// when the scene or the entity has none.
std::string scene_entity_member(std::string_view scene, std::string_view name, std::string_view member) {
  Result<json::Value> doc = json::parse(scene);
  const json::Value* entities = doc ? doc->find("entities") : nullptr;
  if (!entities) return {};
  for (const json::Value& e : entities->items())
    if (json::string_member(e, "name") == name && e.find(member)) return json::to_text(*e.find(member));
  return {};
}

void NothingLostWindow::expect_the_deletion_only_autosaved() {
  EXPECT_EQ(on_disk("scenes/main.json"), scene_file_);
  const std::string autosave = on_disk(".halvern/autosave/scenes/main.json");
  EXPECT_TRUE(json::parse(autosave)) << autosave;
  EXPECT_EQ(scene_entity_member(autosave, "tree", "position"), "") << "the autosave holds the edit";
  EXPECT_NE(scene_entity_member(autosave, "spinner", "position"), "");
}

// The starter's scene as the writer writes it from the file, by the game
// opened without a window.
std::string starter_writer_form(const fs::path& project, const fs::path& saves) {
  Result<std::unique_ptr<HeadlessGame>> game = HeadlessGame::open(project, saves);
  EXPECT_TRUE(game) << game.error().message;
  if (!game) return {};
  return write_scene((*game)->game().scene, (*game)->game(), (*game)->engine(), false);
}

TEST_F(NothingLostWindow, PlayAndBackAndSaveWriteTheEditedSceneAndNothingPlayMade) {
  const std::string expected = starter_writer_form(w_.game(), w_.root() / "headless-saves");
  ASSERT_NE(expected.find("spinner"), std::string::npos);
  auto spinner = std::make_shared<std::optional<json::Value>>();
  auto reply = std::make_shared<std::optional<json::Value>>();
  opened();
  // Nothing turned before the editor showed, and saving at once writes the
  // scene the file held.
  read_spinner(spinner);
  add(once([spinner] { EXPECT_EQ(spinner_yaw(*spinner), 0) << json::to_text(**spinner); }));
  save_scene();
  add(once([this, expected] { EXPECT_EQ(on_disk("scenes/main.json"), expected) << "the file's scene, in the writer's form"; }));
  // An edit, and the edited scene as the autosave writes it.
  delete_the_tree();
  json::Value autosave = json::Value::object();
  autosave.set("action", "save");
  ask("autosave", autosave, reply);
  auto edited = std::make_shared<std::string>();
  add(once([this, edited] {
    *edited = on_disk(".halvern/autosave/scenes/main.json");
    EXPECT_EQ(edited->find("\"tree\""), std::string::npos) << *edited;
  }));
  // Play: the spinner's script turns it; back to editing.
  tap("F2");
  add([this] { return !s().editing; });
  add(passes(10));
  read_spinner(spinner);
  add(once([spinner] { EXPECT_NE(spinner_yaw(*spinner), 0) << "the script turned the spinner while playing"; }));
  tap("F2");
  add([this] { return s().editing && settled(); });
  add(passes(4));
  read_spinner(spinner);
  add(once([spinner] { EXPECT_EQ(spinner_yaw(*spinner), 0) << "the world is as it was when play began"; }));
  save_scene();
  add(once([this, edited] {
    EXPECT_EQ(on_disk("scenes/main.json"), *edited) << "Ctrl+S after play writes the edited scene, byte for byte";
    EXPECT_FALSE(s().scene_unsaved());
  }));
  // The history is as it was: the delete is undone, the tree stands where the file put it.
  chord({"Control_L", "z"});
  add([this] { return settled() && w_.id_named("tree"); });
  save_scene();
  add(once([this] { EXPECT_EQ(scene_entity_member(on_disk("scenes/main.json"), "tree", "position"), "[-3.0,0.0,-2.0]"); }));
  // Nothing unsaved: Ctrl+Q ends at once.
  EXPECT_EQ(run_ending_by([this] { chord({"Control_L", "q"}); }), 0);
  EXPECT_FALSE(w_.failed());
  EXPECT_TRUE(reached_end_);
}

TEST_F(NothingLostWindow, CtrlQAndCloseAskAndSaveAllSavesOnlyWhenEverySaveSucceeds) {
  opened();
  delete_the_tree();
  type_into_notes("draft");
  // Ctrl+Q asks, naming both; Cancel keeps the editor and the files as they were.
  chord({"Control_L", "q"});
  dialog_shows({"scenes/main.json", "notes.txt"});
  add(passes(3));
  picture("leave-dialog");
  add(once([this] {
    ASSERT_TRUE(s().control_spots.contains("Save changes before closing?"));
    rects_["dialog-title"] = rect_of(s().control_spots.at("Save changes before closing?"));
  }));
  click_spot("Cancel");
  add([this] { return !s().leave_prompt; });
  add(passes(6));
  add(once([this] {
    EXPECT_TRUE(s().editing) << "Cancel keeps the editor open";
    EXPECT_EQ(on_disk("scenes/main.json"), scene_file_);
    EXPECT_EQ(on_disk("notes.txt"), "");
    EXPECT_TRUE(s().code->current_document()->dirty);
  }));
  // A scene whose old copy cannot be kept, so that it is not written (a
  // file where the backups' folder goes): the title bar's Close, and Save
  // All saves the document, says why the scene was not saved and stays.
  const fs::path backups = w_.game() / ".halvern" / "backup" / "scenes" / "main.json";
  add(once([backups] {
    fs::remove_all(backups);
    fs::create_directories(backups.parent_path());
    ASSERT_TRUE(write_file_atomic(backups, "in the way"));
  }));
  click_spot("Close");
  dialog_shows({"scenes/main.json", "notes.txt"});
  click_spot("Save All");
  add([this] { return s().leave_prompt && !s().leave_prompt->saving && !s().leave_prompt->failures.empty(); });
  add(passes(4));
  add(once([this] {
    EXPECT_EQ(on_disk("notes.txt"), "draft") << "the document was saved";
    EXPECT_EQ(editor::unsaved_work(s()), Texts{"scenes/main.json"});
    EXPECT_TRUE(s().editing) << "not ended while a save failed";
    ASSERT_TRUE(s().control_spots.contains("Not closed"));
    rects_["failure"] = rect_of(s().control_spots.at("Not closed"));
  }));
  picture("leave-failed");
  // The trouble gone, Save All saves the scene and ends the run.
  add(once([backups] { fs::remove(backups); }));
  EXPECT_EQ(run_ending_by([this] { click_spot("Save All"); }), 0);
  EXPECT_FALSE(w_.failed());
  EXPECT_TRUE(reached_end_);
  EXPECT_TRUE(json::parse(on_disk("scenes/main.json"))) << on_disk("scenes/main.json");
  EXPECT_EQ(scene_entity_member(on_disk("scenes/main.json"), "tree", "position"), "") << "the deleted tree stays deleted";
  EXPECT_EQ(on_disk("notes.txt"), "draft");

  // The dialog as the person saw it: the theme's surface in a box at the
  // window's middle, its title in the text colour; the reason in red.
  const ui::Theme theme = ui::dark_theme();
  const std::optional<asset::PngRgba> dialog = read_picture(w_.game() / "shots" / "leave-dialog.png");
  const std::optional<asset::PngRgba> failed = read_picture(w_.game() / "shots" / "leave-failed.png");
  ASSERT_TRUE(dialog && failed);
  ASSERT_TRUE(rects_.contains("dialog-title") && rects_.contains("failure"));
  const ui::Rect title = rects_.at("dialog-title");
  EXPECT_GT(count_near(*dialog, int(title.max.x) + 8, int(title.min.y), int(title.max.x) + 40, int(title.max.y),
                       rgb(theme.surface), 4),
            100)
      << "the dialog's surface beside its title";
  EXPECT_GT(count_near(*dialog, int(title.min.x), int(title.min.y), int(title.max.x), int(title.max.y),
                       rgb(theme.text), 40),
            10);
  // Small text on the dark surface is mostly its blend: count the red of it.
  const ui::Rect why = rects_.at("failure");
  int red = 0;
  for (int y = int(why.min.y); y < int(why.max.y); ++y)
    for (int x = int(why.min.x); x < int(why.max.x); ++x) {
      const Rgba c = pixel_of(*failed, x, y);
      red += c[0] > c[1] + 40 && c[0] > c[2] + 40;
    }
  EXPECT_GT(red, 40) << "the reason, in the danger colour";
  EXPECT_EQ(count_near(*dialog, int(why.min.x), int(why.min.y), int(why.max.x), int(why.max.y), rgb(theme.danger), 60),
            0)
      << "no reason before a save failed";
}

// Ctrl+Q, a letter and Return typed at once, from a document being typed
// into: the dialog holds the keyboard, so the document takes neither the
// letter nor the Return, and Return answers as Save All: both are saved and
// the run ends.
TEST_F(NothingLostWindow, CtrlQThenReturnTypedAtOnceSavesAllAndEnds) {
  opened();
  delete_the_tree();
  type_into_notes("draft");
  EXPECT_EQ(run_ending_by([this] {
              add(once([this] {
                w_.x().tap_chord({"Control_L", "q"});
                w_.x().tap("z");
                w_.x().tap("Return");
              }));
            }),
            0);
  EXPECT_FALSE(w_.failed());
  EXPECT_TRUE(reached_end_);
  EXPECT_EQ(on_disk("notes.txt"), "draft");
  EXPECT_TRUE(json::parse(on_disk("scenes/main.json"))) << on_disk("scenes/main.json");
  EXPECT_EQ(scene_entity_member(on_disk("scenes/main.json"), "tree", "position"), "") << "the deleted tree is saved deleted";
}

// A quit an agent (or the game) asks for ends the run as the window's close
// does: the dialog first, Cancel keeping the editor and the game running
// on, Don't Save ending with the autosave written and the file untouched.
TEST_F(NothingLostWindow, AQuitTheAgentAsksForAsksFirstToo) {
  auto reply = std::make_shared<std::optional<json::Value>>();
  opened();
  delete_the_tree();
  ask("quit", json::Value::object(), reply);
  dialog_shows({"scenes/main.json"});
  click_spot("Cancel");
  add([this] { return !s().leave_prompt; });
  add(passes(6));
  read_spinner(reply);
  add(once([reply] { EXPECT_TRUE(reply->has_value()) << "the game still answers"; }));
  ask("quit", json::Value::object(), reply);
  dialog_shows({"scenes/main.json"});
  EXPECT_EQ(run_ending_by([this] { click_spot("Don't Save"); }), 0);
  EXPECT_FALSE(w_.failed());
  EXPECT_TRUE(reached_end_);
  expect_the_deletion_only_autosaved();
}

// A window another program destroyed, with no close asked, ends the run as
// a signal does: the edit is in the autosave and the scene file untouched.
// Before, the X library ended the program on the spot, while the game's
// thread still ran, and the edit was lost.
TEST_F(NothingLostWindow, AWindowDestroyedByAnotherProgramEndsTheRunWithTheAutosaveWritten) {
  opened();
  delete_the_tree();
  EXPECT_EQ(run_ending_by([this] { add(once([this] { EXPECT_TRUE(w_.x().destroy_window()); })); }), 0);
  EXPECT_FALSE(w_.failed());
  EXPECT_TRUE(reached_end_);
  expect_the_deletion_only_autosaved();
}

// A change the agent made and the user kept counts as the scene's: the
// window's close asks, Don't Save writes nothing into the scene file, and
// the autosave it leaves is offered at the next start.
TEST_F(NothingLostWindow, AKeptAgentChangeAsksOnTheWindowsCloseAndItsAutosaveIsOfferedNextTime) {
  net::testing::FakeHttpServer provider;
  ScopedEnv env;
  env.set("HOME", w_.root().string());
  env.set("HALVERN_AGENT_HELPER", HV_AGENT_PROGRAM);
  env.set("ANTHROPIC_BASE_URL", provider.url());
  env.set("ANTHROPIC_API_KEY", "sk-ant-window");
  env.set("CURSOR_API_KEY", std::nullopt);
  opened();
  add(once([this, &provider] {
    const std::optional<uint64_t> spinner = w_.id_named("spinner");
    ASSERT_TRUE(spinner);
    net::testing::FakeReply turn;
    turn.pieces = {message_start() + text_block(0, "Moving the spinner.") +
                   tool_use(1, "t1", "set", R"({"id":)" + std::to_string(*spinner) + R"(,"position":[2,1.5,0]})") +
                   message_end("tool_use")};
    provider.push(turn);
    net::testing::FakeReply done;
    done.pieces = {message_start() + text_block(0, "Done.") + message_end("end_turn")};
    provider.push(done);
  }));
  click_spot("Agent");
  add([this] {
    return s().chat && s().chat->state.kind == editor::HelperState::Kind::Ready &&
           editor::panel_view(*s().chat) == editor::PanelView::Conversation && painted_with("Opus");
  });
  click([this] {
    const ui::PaintedText* model = painted_with("Opus");
    return model ? Point{model->rect.min.x + 60, model->rect.min.y - 36} : Point{0, 0};
  });
  add(w_.type("move the spinner"));
  add(w_.chord({"Return"}));
  click_text("Allow");
  add([this] { return !s().chat->turn_running && s().chat->changes.size() == 1 && painted("Keep"); });
  click_text("Keep");
  add([this] { return s().chat->changes[0].state == editor::ReviewState::Kept; });
  add(once([this] {
    EXPECT_TRUE(s().scene_unsaved()) << "the kept change is the scene's, unsaved";
    ASSERT_FALSE(s().history.entries.empty());
    EXPECT_TRUE(s().history.entries.back().agent_change);
  }));
  add(once([this] { EXPECT_TRUE(w_.x().request_close()); }));
  dialog_shows({"scenes/main.json"});
  EXPECT_EQ(run_ending_by([this] { click_spot("Don't Save"); }), 0);
  ASSERT_FALSE(w_.failed());
  EXPECT_TRUE(reached_end_) << "the window's close asked first";
  EXPECT_EQ(on_disk("scenes/main.json"), scene_file_) << "Don't Save writes nothing into the scene";
  EXPECT_EQ(scene_entity_member(on_disk(".halvern/autosave/scenes/main.json"), "spinner", "position"), "[2.0,1.5,0.0]")
      << "the autosave holds the agent's change";

  // The next start offers it; with nothing unsaved, Ctrl+Q ends at once.
  opened();
  add([this] { return s().autosave_offer.has_value(); });
  EXPECT_EQ(run_ending_by([this] { chord({"Control_L", "q"}); }), 0);
  EXPECT_FALSE(w_.failed());
  EXPECT_TRUE(reached_end_);
}

// Another program writes the scene while an edit is unsaved: the world shows
// the file as it now is, the edit is offered back in the autosave band, and
// Restore and Ctrl+S write the edited world.
TEST_F(NothingLostWindow, AnEditThatAChangeOnDiskReplacedIsOfferedBack) {
  opened();
  delete_the_tree();
  add(once([this] {
    std::string renamed = scene_file_;
    const std::size_t at = renamed.find("\"spinner\"");
    ASSERT_NE(at, std::string::npos);
    renamed.replace(at, 9, "\"top\"");
    ASSERT_TRUE(write_file_atomic(w_.game() / "scenes/main.json", renamed));
  }));
  add([this] { return settled() && w_.id_named("top") && w_.id_named("tree") && s().autosave_offer; });
  click_spot("Restore Autosave");
  add([this] { return settled() && w_.id_named("spinner") && !w_.id_named("tree") && !s().autosave_offer; });
  save_scene();
  add(once([this] {
    const std::string saved = on_disk("scenes/main.json");
    EXPECT_EQ(saved.find("\"tree\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"spinner\""), std::string::npos) << saved;
  }));
  EXPECT_EQ(run_ending_by([this] { chord({"Control_L", "q"}); }), 0);
  EXPECT_FALSE(w_.failed());
  EXPECT_TRUE(reached_end_);
}

// The Workshop shows an unsaved document in its tab and its status bar; it
// stays unsaved over a switch of views and of files; closing its tab asks,
// and Cancel, Don't Save and Save do what they say on disk.
TEST_F(NothingLostWindow, TheWorkshopKeepsAnUnsavedDocumentAndAsksBeforeClosingIt) {
  opened();
  type_into_notes("draft");
  add(passes(3));
  add(once([this] {
    const ui::PaintedText* state = painted("Unsaved");
    ASSERT_TRUE(state) << "the status bar says so";
    rects_["status"] = state->rect;
    ASSERT_TRUE(painted_tab("notes.txt"));
    rects_["tab"] = painted_tab("notes.txt")->rect;
  }));
  picture("unsaved-document");
  // To the Scene view and back, and to another file and back.
  chord({"Control_L", "Shift_L", "e"});
  add([this] { return s().view == editor::EditorView::Scene; });
  add(passes(6));
  chord({"Control_L", "Shift_L", "e"});
  add([this] { return s().view == editor::EditorView::Workshop; });
  add(passes(4));
  open_file("game.json");
  add(passes(4));
  add([this] { return painted_tab("notes.txt") != nullptr; });
  click([this] {
    const ui::PaintedText* t = painted_tab("notes.txt");
    return t ? Point{t->rect.centre().x, t->rect.centre().y} : Point{0, 0};
  });
  add([this] { return s().code->current_document() && s().code->current_document()->path == "notes.txt"; });
  add(once([this] {
    ASSERT_TRUE(notes());
    EXPECT_EQ(notes()->text, "draft");
    EXPECT_TRUE(notes()->dirty);
    EXPECT_EQ(on_disk("notes.txt"), "");
  }));
  // Its tab's close asks: Cancel keeps it, Don't Save drops the edit.
  close_tab("notes.txt");
  const std::string asks = "Save changes to notes.txt?";
  click_under(asks, "Cancel");
  add([this] { return !s().code->close_prompt; });
  add(passes(3));
  add(once([this] { EXPECT_TRUE(notes() && notes()->dirty && notes()->text == "draft"); }));
  close_tab("notes.txt");
  click_under(asks, "Don't Save");
  add([this] { return !notes(); });
  add(once([this] { EXPECT_EQ(on_disk("notes.txt"), ""); }));
  // Opened again and typed into, Save writes it and closes the tab.
  open_file("notes.txt");
  click([] { return Point{kWidth / 2.0f + 100, kHeight / 2.0f}; });
  add(w_.type("kept"));
  add([this] { return notes() && notes()->text == "kept"; });
  close_tab("notes.txt");
  click_under(asks, "Save");
  add([this] { return !notes(); });
  add(once([this] { EXPECT_EQ(on_disk("notes.txt"), "kept"); }));
  EXPECT_EQ(run_ending_by([this] { chord({"Control_L", "q"}); }), 0);
  EXPECT_FALSE(w_.failed());
  EXPECT_TRUE(reached_end_) << "nothing was unsaved at the end";

  // The tab's dot and the status bar's word in the warning colour.
  const ui::Theme theme = ui::dark_theme();
  const std::optional<asset::PngRgba> picture = read_picture(w_.game() / "shots" / "unsaved-document.png");
  ASSERT_TRUE(picture);
  const ui::Rect status = rects_.at("status"), tab = rects_.at("tab");
  int warm = 0;
  for (int y = int(status.min.y); y < int(status.max.y); ++y)
    for (int x = int(status.min.x); x < int(status.max.x); ++x) {
      const Rgba c = pixel_of(*picture, x, y);
      warm += c[0] > c[2] + 40 && c[1] > c[2] + 20;
    }
  EXPECT_GT(warm, 20) << "Unsaved, in the warning colour";
  const int dot_x = int(tab.max.x + 17), dot_y = int(tab.centre().y);
  EXPECT_GT(count_near(*picture, dot_x - 3, dot_y - 3, dot_x + 4, dot_y + 4, rgb(theme.muted), 12), 12)
      << "the unsaved dot where the close box goes";
}

// The program ended from outside while a Workshop document is unsaved, as a
// session that logs out ends it with the TERM signal: it cannot ask, so the
// text is kept and the file on disk left as it was; the next start brings
// the text back when the file opens, unsaved and still kept, and Ctrl+Z
// shows the file as saved, after which nothing is unsaved or kept and
// Ctrl+Q ends at once.
TEST_F(NothingLostWindow, AnUnsavedDocumentOutlivesASignalAndComesBackWhenItsFileOpens) {
  opened();
  type_into_notes("draft");
  add(passes(3));
  EXPECT_EQ(run_ending_by([this] {
              add(once([] {
                // The window layer turns the signal into its quit event; without
                // that handler the signal would end the tests.
                struct sigaction now {};
                ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
                ASSERT_NE(now.sa_handler, SIG_DFL) << "no handler of the TERM signal";
                ::raise(SIGTERM);
              }));
            }),
            0);
  ASSERT_FALSE(w_.failed());
  EXPECT_TRUE(reached_end_);
  EXPECT_EQ(on_disk("notes.txt"), "") << "the file was written without a Save";
  EXPECT_EQ(on_disk(".halvern/unsaved/notes.txt"), "draft");

  opened();
  chord({"Control_L", "Shift_L", "e"});
  add([this] { return s().view == editor::EditorView::Workshop; });
  add(passes(4));
  open_file("notes.txt");
  add([this] { return notes() && notes()->text == "draft" && notes()->dirty; });
  add([this] { return painted("Brought back the unsaved edits of notes.txt (Ctrl+Z shows the file as saved)"); });
  add(passes(2));
  add(once([this] { EXPECT_EQ(on_disk(".halvern/unsaved/notes.txt"), "draft") << "kept until saved or dropped"; }));
  click([] { return Point{kWidth / 2.0f + 100, kHeight / 2.0f}; });
  chord({"Control_L", "z"});
  add([this] { return notes() && notes()->text == "" && !notes()->dirty; });
  add(passes(1));
  add(once([this] {
    EXPECT_FALSE(fs::exists(w_.game() / ".halvern/unsaved/notes.txt")) << "back to the file's text, nothing is kept";
  }));
  EXPECT_EQ(run_ending_by([this] { chord({"Control_L", "q"}); }), 0);
  EXPECT_FALSE(w_.failed());
  EXPECT_TRUE(reached_end_);
}

}  // namespace
}  // namespace hv::play::testing
