// Input at any frame rate, as a person gives it: quick taps and clicks
// through the X server (a key or button let go 6 ms after its press), with
// the window's frames as they come and slowed to about 250 ms. In a run of
// the editor's Scene view: the first click of the run and clicks on the docks' empty
// space never reach the world, a click on the world picks where it was made,
// Delete, Ctrl+Z, Ctrl+Y and Ctrl+D land once each, and act on a row
// clicked the moment before, a right click on an
// outliner row opens its menu, and a click on its Hide made at once with it
// waits for the menu to show, Escape closes an open menu or else clears
// and never ends the editor, the palette's quick Downs, an Up and Return
// run the entry they chose, Ctrl+S saves the value of a field that has the caret, a plain
// click on a number field types into it and a Ctrl+D right after its
// Return copies what it changed, a right press on the world takes
// the keys from that field for the camera, every seam stores the size it was
// dragged to and forgets it on a double click; the Join Project dialog,
// opened from the palette, takes a paste, a Tab and a name typed at once;
// the leave dialog's Cancel leaves the next frame's click to the window.
// In a run of the Docs view and the Workshop: the Workshop takes typed
// text, Return, Backspace and arrows in order, a held Return once, and
// typing never moves the scene's camera, not even typed into the palette
// the moment it opens; a run of quick typing shows in a field within a
// frame or two; a held Backspace repeats by the clock, not once a frame;
// typing straight after Ctrl+F goes to the find bar, and replaces its last
// query, and straight after the find bar's Escape or Go
// to Line's Return goes to the document, eight quick taps of an arrow move
// the caret eight places at once, a burst of Returns and a letter
// typed after a pause are two steps of undo, and straight after a new file's
// name and Return into that file once it opens, and straight after
// Ctrl+Shift+E back from the Scene into the document open there.

#include <SDL2/SDL.h>

#include <iomanip>
#include <thread>

#include "code/view/workshop_rules.h"
#include "editor/outliner/outliner_rows.h"
#include "json/text/reader.h"
#include "play/tests/window/editor_window.h"

namespace hv::play::testing {
namespace {

using editor::EditorState;
using Point = std::pair<float, float>;

// The window, the simple layout's docks at their default widths, the
// Workshop's activity strip and its Explorer's default width.
struct Layout {
  static constexpr int kWidth = 1000, kHeight = 640;
  static constexpr float kLeftDock = 256, kRightDock = 304, kStatus = 24, kActivity = 44, kExplorer = 240,
                         kPlanPanel = 300;
};

class EditorInputWindow : public ::testing::TestWithParam<bool>, protected Layout {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY(w_.x());
    w_.make_game(fs::temp_directory_path() /
                 ("hv-editor-input-" + std::string(slow() ? "slow-" : "") + std::to_string(::getpid())));
    ASSERT_TRUE(write_file_atomic(w_.game() / "notes.txt", ""));
    if (slow()) env_.set("HALVERN_TEST_FRAME_MS", "250");
    // Slow frames take longer for everything.
    w_.set_step_limit(std::chrono::seconds(slow() ? 120 : 60));
  }
  void TearDown() override { fs::remove_all(w_.root()); }
  bool slow() const { return GetParam(); }

  EditorState& s() { return w_.state(); }
  code::CodeWorkspace& ws() { return *s().code; }
  fs::path prefs_file() const { return w_.root() / "config" / "Halvern Engine" / "config" / "editor.json"; }
  std::string prefs_text() const { return read_file(prefs_file()).value_or(""); }

  void add(std::vector<Step> more) { append(script_, std::move(more)); }
  void add(Step st) { script_.push_back(std::move(st)); }
  void tap(std::string key) {
    add(once([this, key] { w_.x().tap(key); }));
  }
  void chord(std::vector<std::string> keys) { add(w_.chord(std::move(keys))); }
  void type(std::string_view text) {
    for (char c : text) {
      tap(c == ' ' ? "space" : std::string(1, c));
      add(passes(1));
    }
  }
  // Typed as quickly as a typist goes, with no frame between the keys;
  // then the frames a field has to show all of it. Keys that only type
  // share a frame, so a slow frame rate does not make the text trail.
  void type_quickly(std::string text) {
    add(once([this, text] {
      for (char c : text) w_.x().tap(c == ' ' ? "space" : std::string(1, c));
    }));
    add(passes(2));
  }
  void click(std::function<Point()> where, std::vector<std::string> held = {}) {
    add(w_.click_at(std::move(where), std::move(held)));
  }
  void click_world(editor::Vec3f at) {
    click([this, at] {
      const auto p = w_.project(at);
      EXPECT_TRUE(p);
      return p.value_or(Point{0, 0});
    });
  }
  Point spot(const std::string& name) {
    const editor::ScreenRect& r = s().control_spots.at(name);
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }
  // Nothing asked of the game is waiting.
  bool settled() { return s().pending_requests.empty() && s().entity_list_received; }

  // The tree's position's z as the saved scene holds it.
  double saved_tree_z() {
    Result<json::Value> scene = json::parse(read_file(w_.game() / "scenes" / "main.json").value_or(""));
    if (!scene || !scene->find("entities")) return -1e9;
    for (const json::Value& e : scene->find("entities")->items())
      if (json::string_member(e, "name") == "tree" && e.find("position")) return (*e.find("position"))[2].as_double();
    return -1e9;
  }

  // The selected entity's position's z as the world reports it.
  double selected_z() {
    const std::optional<json::Value>& e = s().selected_json;
    if (!e || !e->find("position")) return -1e9;
    return (*e->find("position"))[2].as_double();
  }

  void started();
  void scene_view();
  void join_dialog();
  void seams_of_the_docks();
  void workshop();
  void docs();
  // Ctrl+Q and the leave dialog's Don't Save end the run.
  void leave_without_saving();
  int run() {
    return w_.run({"--edit", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}, std::move(script_));
  }

  EditorWindow w_;
  ScopedEnv env_;
  std::vector<Step> script_;
};

void EditorInputWindow::started() {
  add(wait_for([this] {
    return s().editing && s().view_camera && s().scene_rect && s().project.root && settled() &&
           s().outliner_entities.size() >= 3;
  }));
  add(passes(3));
}

void EditorInputWindow::scene_view() {
  // The run's first click, on the outliner's empty space below its rows,
  // and one on the inspector's: nothing is picked.
  click([] { return Point{kLeftDock / 2, kHeight - kStatus - 30}; });
  click([] { return Point{kWidth - kRightDock / 2, kHeight - kStatus - 30}; });
  add(passes(4));
  add(once([this] {
    EXPECT_FALSE(s().has_selection) << "a click on a dock reached the world";
  }));
  // A click on the tree picks the tree; Ctrl+D makes one copy, Ctrl+Z takes it back.
  click_world({-3, 0.8f, -2});
  add(wait_for([this] { return s().has_selection && s().selected_json && w_.id_named("tree") == s().selected_id; }));
  chord({"Control_L", "d"});
  add(wait_for([this] { return settled() && w_.id_named("tree copy"); }));
  add(passes(4));
  add(once([this] {
    int copies = 0;
    for (const editor::EntitySummary& e : s().outliner_entities) copies += e.name.starts_with("tree copy");
    EXPECT_EQ(copies, 1);
  }));
  chord({"Control_L", "z"});
  add(wait_for([this] { return settled() && !w_.id_named("tree copy"); }));
  // A shortcut pressed straight after a click on a row, with no frame
  // between them, acts on what was clicked though its values are still on
  // their way, and Ctrl+Z takes each back: Ctrl+D copies the spinner,
  // Delete takes the tree, H hides the ground.
  const auto row_y = [this](const std::string& name) {
    const std::vector<editor::OutlinerRowItem> rows = editor::outliner_rows(s());
    size_t i = 0;
    while (i < rows.size() && (rows[i].group || s().outliner_entities[rows[i].entity].name != name)) ++i;
    EXPECT_LT(i, rows.size()) << name;
    return kTitle + 30 + 32 + 8 + 30 * float(i) + 15;
  };
  const auto click_row_then = [this, row_y](std::string name, std::vector<std::string> keys) {
    add(once([this, row_y, name, keys] {
      w_.move_to(100, row_y(name));
      w_.x().tap_button(1);
      w_.x().tap_chord(keys);
    }));
  };
  const auto ground_visible = [this] {
    for (const editor::EntitySummary& e : s().outliner_entities)
      if (e.name == "ground") return e.visible;
    return false;
  };
  click_row_then("spinner", {"Control_L", "d"});
  add(wait_for([this] { return settled() && w_.id_named("spinner copy") && s().selected_id == w_.id_named("spinner copy"); }));
  click_row_then("tree", {"Delete"});
  add(wait_for([this] { return settled() && !w_.id_named("tree"); }));
  click_row_then("ground", {"h"});
  add(wait_for([this, ground_visible] { return settled() && !ground_visible(); }));
  chord({"Control_L", "z"});
  add(wait_for([this, ground_visible] { return settled() && ground_visible(); }));
  chord({"Control_L", "z"});
  add(wait_for([this] { return settled() && w_.id_named("tree"); }));
  chord({"Control_L", "z"});
  add(wait_for([this] { return settled() && !w_.id_named("spinner copy"); }));
  add(once([this] {
    std::vector<std::string> names;
    for (const editor::EntitySummary& e : s().outliner_entities) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ground", "tree", "spinner"}));
  }));
  tap("Escape");
  add(wait_for([this] { return !s().has_selection; }));
  // A right click on the spinner's row selects it and opens its menu;
  // Escape closes the menu and only that; the next clears the selection,
  // and a third leaves the editor as it is.
  const auto menu_open = [] { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); };
  const auto right_click_row = [this](std::string name) {
    add(once([this, name] {
      const std::vector<editor::OutlinerRowItem> rows = editor::outliner_rows(s());
      size_t i = 0;
      while (i < rows.size() && (rows[i].group || s().outliner_entities[rows[i].entity].name != name)) ++i;
      EXPECT_LT(i, rows.size()) << name;
      w_.move_to(100, kTitle + 30 + 32 + 8 + 30 * float(i) + 15);
      w_.x().tap_button(3);
    }));
  };
  right_click_row("spinner");
  add(wait_for([this, menu_open] { return menu_open() && s().has_selection && w_.id_named("spinner") == s().selected_id; }));
  tap("Escape");
  add(wait_for([menu_open] { return !menu_open(); }));
  add(passes(4));
  add(once([this] { EXPECT_TRUE(s().has_selection) << "the Escape that closed the menu cleared the selection too"; }));
  // The menu's Hide hides the spinner; Ctrl+Z shows it again.
  right_click_row("spinner");
  auto hide_at = std::make_shared<Point>();
  add(wait_for([this, menu_open, hide_at] {
    if (!menu_open() || !s().control_spots.contains("Hide (H)")) return false;
    *hide_at = spot("Hide (H)");
    return true;
  }));
  click([this] { return spot("Hide (H)"); });
  add(wait_for([this, menu_open] {
    for (const editor::EntitySummary& e : s().outliner_entities)
      if (e.name == "spinner") return !e.visible && !menu_open();
    return false;
  }));
  const auto spinner_visible = [this] {
    for (const editor::EntitySummary& e : s().outliner_entities)
      if (e.name == "spinner") return e.visible;
    return false;
  };
  chord({"Control_L", "z"});
  add(wait_for([this, spinner_visible] { return spinner_visible() && settled(); }));
  // Again as one who knows the menu: the right click and the click on Hide
  // where it showed, with no frame between them. The menu is not yet shown
  // when the second press comes; it waits for it, and hides the spinner.
  add(once([this, hide_at, row_y] {
    w_.move_to(100, row_y("spinner"));
    w_.x().tap_button(3);
    w_.move_to(hide_at->first, hide_at->second);
    w_.x().tap_button(1);
  }));
  add(wait_for([this, spinner_visible, menu_open] { return !spinner_visible() && !menu_open() && settled(); }));
  chord({"Control_L", "z"});
  add(wait_for([this, spinner_visible] { return spinner_visible() && settled(); }));
  click_world({-3, 0.8f, -2});
  add(wait_for([this] { return s().has_selection && w_.id_named("tree") == s().selected_id; }));
  tap("Escape");
  add(wait_for([this] { return !s().has_selection; }));
  tap("Escape");
  add(passes(4));
  add(once([this] { EXPECT_TRUE(s().editing) << "Escape never ends the editor"; }));
  // The palette: "tool" lists the three tools; three quick Downs, 40 ms
  // apart, go to the last, however slow the frames, an Up after them to
  // the second, and Return runs it.
  chord({"Control_L", "k"});
  add(wait_for([this] { return s().scene_search.has_value(); }));
  type("tool");
  add(wait_for([this] { return s().scene_search && s().scene_search->query == "tool"; }));
  add(once([this] {
    for (const char* key : {"Down", "Down", "Down", "Up"}) {
      w_.x().tap(key);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  }));
  add(passes(2));
  add(once([this] {
    ASSERT_TRUE(s().scene_search);
    EXPECT_EQ(s().scene_search->selected, 1u);
  }));
  tap("Return");
  add(wait_for([this] { return !s().scene_search; }));
  add(once([this] { EXPECT_EQ(s().gizmo_mode, editor::GizmoMode::Rotate); }));
  // Ctrl+S while the position's z field has the caret saves the value typed.
  click_world({-3, 0.8f, -2});
  add(wait_for([this] { return s().selected_json && s().control_spots.contains("Position"); }));
  add(passes(2));
  // The row's spot is its last field, z; Ctrl+click types into it.
  click([this] { return spot("Position"); }, {"Control_L"});
  add(wait_for([] { return ImGui::GetIO().WantTextInput; }));
  type("3");
  chord({"Control_L", "s"});
  add(wait_for([this] { return s().notice && s().notice->text.starts_with("Saved "); }));
  add(once([this] {
    EXPECT_DOUBLE_EQ(saved_tree_z(), 3) << read_file(w_.game() / "scenes" / "main.json").value_or("");
    EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "the field let go for the save";
  }));
  // A plain click on the field, without a drag, types into it too: the
  // world takes the value, and Return lets the field go. The click comes
  // once the Ctrl+click is too long ago to make a double click with it.
  add(wait_for([] {
    const ImGuiIO& io = ImGui::GetIO();
    return ImGui::GetTime() - io.MouseClickedTime[0] > 2 * io.MouseDoubleClickTime;
  }));
  click([this] { return spot("Position"); });
  add(wait_for([] { return ImGui::GetIO().WantTextInput; }));
  type("5");
  // Ctrl+D straight after the Return: the field has let go, and the
  // shortcut copies the tree with the value typed.
  add(once([this] {
    w_.x().tap("Return");
    w_.x().tap_chord({"Control_L", "d"});
  }));
  add(wait_for([this] { return !ImGui::GetIO().WantTextInput && settled() && w_.id_named("tree copy"); }));
  add(once([this] { EXPECT_EQ(selected_z(), 5) << "the copy has the value typed"; }));
  chord({"Control_L", "z"});
  add(wait_for([this] { return settled() && !w_.id_named("tree copy"); }));
  add(once([this, row_y] {
    w_.move_to(100, row_y("tree"));
    w_.x().tap_button(1);
  }));
  add(wait_for([this] {
    return settled() && s().selected_id == w_.id_named("tree") && selected_z() == 5 && s().control_spots.contains("Position");
  }));
  // A right press on the world takes the keyboard from the field that has
  // it: W held with the button flies the camera and types nothing.
  add(wait_for([] {
    const ImGuiIO& io = ImGui::GetIO();
    return ImGui::GetTime() - io.MouseClickedTime[0] > 2 * io.MouseDoubleClickTime;
  }));
  click([this] { return spot("Position"); });
  add(wait_for([] { return ImGui::GetIO().WantTextInput; }));
  auto camera_before = std::make_shared<engine::Vec3>();
  add(once([this, camera_before] {
    *camera_before = s().view_camera->position;
    const auto p = w_.project({2, 0, 2});
    EXPECT_TRUE(p);
    w_.move_to(p.value_or(Point{0, 0}).first, p.value_or(Point{0, 0}).second);
    w_.x().button(true, 3);
  }));
  add(passes(2));
  add(once([this] { w_.x().key("w", true); }));
  add(passes(4));
  add(once([this] {
    w_.x().key("w", false);
    w_.x().button(false, 3);
  }));
  add(wait_for([this, camera_before] {
    const engine::Vec3 now = s().view_camera->position;
    return !ImGui::GetIO().WantTextInput && std::abs(now.x - camera_before->x) + std::abs(now.z - camera_before->z) > 0.01;
  }));
  add(once([this] { EXPECT_EQ(selected_z(), 5) << "the W went to the field"; }));
  // Delete, Ctrl+Z, Ctrl+Y, Ctrl+Z on the tree: gone, back, gone, back.
  tap("Delete");
  add(wait_for([this] { return settled() && !w_.id_named("tree"); }));
  chord({"Control_L", "z"});
  add(wait_for([this] { return settled() && w_.id_named("tree"); }));
  chord({"Control_L", "y"});
  add(wait_for([this] { return settled() && !w_.id_named("tree"); }));
  chord({"Control_L", "z"});
  add(wait_for([this] { return settled() && w_.id_named("tree"); }));
  tap("Escape");
  add(wait_for([this] { return !s().has_selection; }));
}

void EditorInputWindow::join_dialog() {
  // Join Project from the palette, then the code pasted, Tab and a name,
  // all at once: the dialog's Invite field takes the keyboard as it opens,
  // and Tab goes on to Your Name.
  add(once([this] {
    SDL_SetClipboardText("pasted-invite-42");
    s().collab->display_name.clear();
    w_.x().tap_chord({"Control_L", "k"});
    for (const char* key : {"j", "o", "i", "n", "space", "p", "r", "o", "Return"}) w_.x().tap(key);
    w_.x().tap_chord({"Control_L", "v"});
    for (const char* key : {"Tab", "b", "o"}) w_.x().tap(key);
  }));
  add(wait_for([this] { return s().pending_join.has_value(); }));
  add(passes(12));
  add(once([this] {
    ASSERT_TRUE(s().pending_join);
    EXPECT_EQ(s().pending_join->invite, "pasted-invite-42");
    EXPECT_EQ(s().pending_join->name, "bo");
  }));
  tap("Escape");
  add(wait_for([this] { return !s().pending_join; }));
  add(passes(2));
}

void EditorInputWindow::seams_of_the_docks() {
  // The left dock's seam, pressed just outside the dock over the world: a
  // drag of 40 points, stored once the button is up.
  const auto seam = [this] { return Point{s().prefs.docks.left.value_or(kLeftDock) + 2, 300}; };
  add(w_.drag(seam, [seam] { return Point{seam().first + 40, 300}; }));
  add(wait_for([this] { return s().prefs.docks.left == std::optional<float>(kLeftDock + 40); }));
  add(wait_for([this] { return prefs_text().find("\"left\": 296.0") != std::string::npos; }));
  add(once([this] {
    EXPECT_FALSE(s().has_selection) << "the press on the seam reached the world";
    EXPECT_EQ(w_.host().world_area()->min.x, kLeftDock + 40);
  }));
  // A double click puts the default back.
  add(w_.double_click_at(seam));
  add(wait_for([this] { return !s().prefs.docks.left; }));
  add(wait_for([this] { return prefs_text().find("\"left\": null") != std::string::npos; }));
  add(once([this] { EXPECT_FALSE(s().has_selection); }));
}

void EditorInputWindow::docs() {
  // To the Docs view through the palette, as a person goes there: Ctrl+K
  // and "docs" at once. The query takes all of it, and no key of it
  // reaches the scene's flying camera while the field is given the keyboard.
  auto camera_before = std::make_shared<engine::Vec3>();
  add(once([this, camera_before] {
    *camera_before = s().view_camera ? s().view_camera->position : engine::Vec3{};
    w_.x().tap_chord({"Control_L", "k"});
    for (char c : std::string("docs")) w_.x().tap(std::string(1, c));
  }));
  add(passes(6));
  add(once([this, camera_before] {
    EXPECT_TRUE(s().scene_search && s().scene_search->query == "docs") << "the palette's query trails the typing";
    const engine::Vec3 now = s().view_camera ? s().view_camera->position : engine::Vec3{};
    EXPECT_NEAR(now.x, camera_before->x, 1e-3) << "the typing moved the camera";
    EXPECT_NEAR(now.z, camera_before->z, 1e-3) << "the typing moved the camera";
  }));
  add(wait_for([this] { return s().scene_search && s().scene_search->query == "docs"; }));
  tap("Return");
  add(wait_for([this] { return s().view == editor::EditorView::Docs && s().docs && s().docs_requests.empty(); }));
  add(passes(4));
  // The navigation seam: +50, then -70, each kept at the release.
  const float nav = editor::kDocsNavDefault;
  const auto seam = [this, nav] { return Point{s().docs_view().nav_width.value_or(nav) + 2, 400}; };
  add(w_.drag(seam, [seam] { return Point{seam().first + 50, 400}; }));
  add(wait_for([this, nav] { return s().prefs.panels.docs_nav == std::optional<float>(nav + 50); }));
  add(w_.drag(seam, [seam] { return Point{seam().first - 70, 400}; }));
  add(wait_for([this, nav] { return s().prefs.panels.docs_nav == std::optional<float>(nav - 20); }));
  add(once([this, nav] { EXPECT_EQ(s().docs_view().nav_width, std::optional<float>(nav - 20)); }));
  add(w_.double_click_at(seam));
  add(wait_for([this] { return !s().prefs.panels.docs_nav && !s().docs_view().nav_width; }));
}

void EditorInputWindow::workshop() {
  const auto camera_now = [this] {
    return s().view_camera ? s().view_camera->position : engine::Vec3{};
  };
  auto camera_before = std::make_shared<engine::Vec3>();
  chord({"Control_L", "Shift_L", "e"});
  add(wait_for([this] { return s().view == editor::EditorView::Workshop && !ws().files.empty(); }));
  add(passes(4));
  // notes.txt from the Explorer's rows.
  click([this] {
    const auto rows = code::build_explorer_rows(ws().files, ws().collapsed_folders);
    std::size_t index = 0;
    while (index < rows.size() && rows[index].path != "notes.txt") ++index;
    EXPECT_LT(index, rows.size());
    return Point{kActivity + 70, kTitle + 8 + 26 + 4 + 22 * float(index) + 11};
  });
  add(wait_for([this] { return ws().current_document() && ws().current_document()->path == "notes.txt"; }));
  // The text area has the keyboard once clicked.
  click([] { return Point{kWidth / 2.0f + 100, kHeight / 2.0f}; });
  add(once([camera_before, camera_now] { *camera_before = camera_now(); }));
  // "ab", Return, "cd", Backspace, Left, "x": the keys in their order.
  type("ab");
  tap("Return");
  add(passes(2));
  type("cd");
  tap("BackSpace");
  add(passes(2));
  tap("Left");
  add(passes(2));
  type("x");
  add(wait_for([this] { return ws().current_document()->text == "ab\nxc"; }));
  // A Return held while the window draws a frame or more, let go before a
  // held key repeats (half a second): one line break. Two passes of a
  // slowed window would hold it that long.
  add(once([this] { w_.x().tap("End"); }));
  add(passes(2));
  auto return_down = std::make_shared<std::chrono::steady_clock::time_point>();
  add(once([this, return_down] {
    w_.x().key("Return", true);
    *return_down = std::chrono::steady_clock::now();
  }));
  add(wait_for([this, return_down] {
    if (std::chrono::steady_clock::now() - *return_down < std::chrono::milliseconds(150)) return false;
    w_.x().key("Return", false);
    return true;
  }));
  add(passes(4));
  add(once([this] { EXPECT_EQ(ws().current_document()->text, "ab\nxc\n"); }));
  // W, A, S, D typed into the document do not move the scene's camera.
  type_quickly("wasd wasd");
  add(once([this] { EXPECT_EQ(ws().current_document()->text, "ab\nxc\nwasd wasd") << "the text trails the typing"; }));
  add(wait_for([this] { return ws().current_document()->text == "ab\nxc\nwasd wasd"; }));
  add(passes(6));
  add(once([camera_before, camera_now] {
    const engine::Vec3 now = camera_now();
    // A frame's walk moves it by centimetres at least; the camera's own
    // rounding, put together again from its angles, by far less.
    EXPECT_NEAR(now.x, camera_before->x, 1e-3) << std::setprecision(9) << now.x << " " << camera_before->x;
    EXPECT_NEAR(now.z, camera_before->z, 1e-3) << std::setprecision(9) << now.z << " " << camera_before->z;
  }));
  // Backspace held for 1.3 s erases by the repeat's clock, 25 a second
  // after half a second, however few frames the window drew meanwhile: 22
  // by the time the hold is let go, the last of them in the frame that sees
  // the release, and no more than the clock gives for the hold. Then
  // Shift+Home and Backspace twice take the rest of the line.
  tap("Return");
  type_quickly(std::string(60, 'x'));
  add(wait_for([this] { return ws().current_document()->text == "ab\nxc\nwasd wasd\n" + std::string(60, 'x'); }));
  using Clock = std::chrono::steady_clock;
  auto hold = std::make_shared<std::pair<Clock::time_point, Clock::time_point>>();
  add(once([this, hold] {
    w_.x().key("BackSpace", true);
    hold->first = Clock::now();
  }));
  add(wait_for([hold] { return Clock::now() - hold->first >= std::chrono::milliseconds(1300); }));
  add(once([this, hold] {
    w_.x().key("BackSpace", false);
    hold->second = Clock::now();
  }));
  add(passes(3));
  add(once([this, hold] {
    const std::string text = ws().current_document()->text.str();
    const std::size_t prefix = std::string("ab\nxc\nwasd wasd\n").size();
    ASSERT_GE(text.size(), prefix);
    const int erased = 60 - int(text.size() - prefix);
    const double held = std::chrono::duration<double>(hold->second - hold->first).count();
    // The press and the release, each as the X server made it.
    const int by_the_clock = 2 + int((held - 0.5) / 0.04);
    EXPECT_GE(erased, by_the_clock - 1) << held << " s held: the repeats of the hold's last frame were lost";
    EXPECT_LE(erased, by_the_clock + 1) << held << " s held";
  }));
  chord({"Shift_L", "Home"});
  tap("BackSpace");
  add(passes(2));
  tap("BackSpace");
  add(wait_for([this] { return ws().current_document()->text == "ab\nxc\nwasd wasd"; }));
  chord({"Control_L", "s"});
  add(wait_for([this] { return read_file(w_.game() / "notes.txt").value_or("") == "ab\nxc\nwasd wasd"; }));
  // Ctrl+F and a word at once: the word is the find bar's query, and the
  // document takes none of it though it had the keyboard when the word came.
  add(once([this] {
    w_.x().tap_chord({"Control_L", "f"});
    for (char c : std::string("wasd")) w_.x().tap(std::string(1, c));
  }));
  add(passes(8));
  add(once([this] {
    EXPECT_EQ(ws().find.query, "wasd");
    EXPECT_EQ(ws().current_document()->text, "ab\nxc\nwasd wasd");
  }));
  // Escape and a letter at once: the bar closes and the letter goes into
  // the document, which takes the keyboard back a frame later.
  add(once([this] {
    w_.x().tap("Escape");
    w_.x().tap("z");
  }));
  add(wait_for([this] { return !ws().find.bar_open; }));
  add(passes(8));
  add(once([this] { EXPECT_EQ(ws().current_document()->text, "ab\nxc\nwasd wasdz"); }));
  // Ctrl+F again with the last query in the bar, and a word at once: the
  // word replaces the query.
  add(once([this] {
    w_.x().tap_chord({"Control_L", "f"});
    for (char c : std::string("ab")) w_.x().tap(std::string(1, c));
  }));
  add(passes(8));
  add(once([this] { EXPECT_EQ(ws().find.query, "ab"); }));
  // Return in the query the keys gave the keyboard to, three times with
  // frames between: each steps to the match and the field keeps the keys,
  // so the document never takes one over the selected match.
  for (int i = 0; i < 3; ++i) {
    tap("Return");
    add(passes(4));
  }
  add(once([this] {
    const code::CodeDocument& d = *ws().current_document();
    EXPECT_EQ(d.text, "ab\nxc\nwasd wasdz");
    EXPECT_EQ(std::min(d.anchor, d.head), 0u);
    EXPECT_EQ(std::max(d.anchor, d.head), 2u);
  }));
  tap("Escape");
  add(wait_for([this] { return !ws().find.bar_open; }));
  // Go to Line, its number, Return and a letter at once: the letter goes
  // to the start of that line.
  add(once([this] {
    w_.x().tap_chord({"Control_L", "g"});
    for (const char* key : {"1", "Return", "y"}) w_.x().tap(key);
  }));
  add(passes(10));
  add(once([this] { EXPECT_EQ(ws().current_document()->text, "yab\nxc\nwasd wasdz"); }));
  // Eight quick Rights, 40 ms apart, then eight Lefts: however slow the
  // frames, each run moves the caret all the way within a frame or two
  // rather than one place a frame.
  for (const auto& [arrow, head] : {std::pair{"Right", 9}, std::pair{"Left", 1}}) {
    add(once([this, arrow] {
      for (int i = 0; i < 8; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(40));
        w_.x().tap(arrow);
      }
    }));
    add(passes(2));
    add(once([this, arrow, head] { EXPECT_EQ(ws().current_document()->head, head) << "eight taps of " << arrow; }));
    add(wait_for([this, head] { return ws().current_document()->head == uint64_t(head); }));
  }
  // After a pause, six quick Returns, 40 ms apart as a fast hand taps them,
  // then a letter a second and a half later: two steps of undo, as the
  // person paused between them, though at a few frames a second the Returns
  // take a frame each and the letter lands a moment after the last of them.
  auto burst = std::make_shared<Clock::time_point>(Clock::now());
  const auto a_pause = [burst] { return Clock::now() - *burst >= std::chrono::milliseconds(1500); };
  add(once([burst] { *burst = Clock::now(); }));
  add(wait_for(a_pause));
  add(once([this, burst] {
    for (int i = 0; i < 6; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(40));
      w_.x().tap("Return");
    }
    *burst = Clock::now();
  }));
  add(wait_for(a_pause));
  tap("q");
  const std::string returns = "y" + std::string(6, '\n');
  add(wait_for([this, returns] { return ws().current_document()->text == returns + "qab\nxc\nwasd wasdz"; }));
  chord({"Control_L", "z"});
  add(passes(4));
  add(once([this, returns] {
    EXPECT_EQ(ws().current_document()->text, returns + "ab\nxc\nwasd wasdz") << "one undo took the Returns too";
  }));
  chord({"Control_L", "z"});
  add(wait_for([this] { return ws().current_document()->text == "yab\nxc\nwasd wasdz"; }));
  // Go to File: Down and Return open the second row, and the document
  // takes no line break from the Return.
  chord({"Control_L", "p"});
  add(wait_for([this] { return ws().palette_query.has_value(); }));
  tap("Down");
  add(passes(2));
  tap("Return");
  add(wait_for([this] { return !ws().palette_query; }));
  add(passes(4));
  add(once([this] {
    EXPECT_NE(ws().current_document()->path, "notes.txt") << "the second row opened";
    for (const code::CodeDocument& d : ws().documents)
      if (d.path == "notes.txt") {
        EXPECT_EQ(d.text, "yab\nxc\nwasd wasdz");
      }
  }));
  // A new file's name, Return, its first words and Ctrl+S typed at once:
  // the words wait for the file to open and go into it, and it is saved
  // with them.
  chord({"Control_L", "Shift_L", "p"});
  add(wait_for([this] { return ws().palette_query.has_value(); }));
  add(passes(3));
  type("new file");
  add(wait_for([this] { return ws().palette_query == "new file"; }));
  tap("Return");
  add(wait_for([this] { return ws().file_prompt.has_value(); }));
  add(passes(3));
  add(once([this] {
    for (char c : std::string("fresh.txt")) w_.x().tap(c == '.' ? "period" : std::string(1, c));
    w_.x().tap("Return");
    for (char c : std::string("print")) w_.x().tap(std::string(1, c));
    w_.x().tap_chord({"Control_L", "s"});
  }));
  add(wait_for([this] { return read_file(w_.game() / "scripts" / "fresh.txt").value_or("") == "print"; }));
  // Away by the Scene tab, whose click takes the keyboard from the
  // document, and back by Ctrl+Shift+E with words typed at once: the
  // document has the keyboard again and takes them.
  click([this] { return spot("Scene"); });
  add(wait_for([this] { return s().view == editor::EditorView::Scene; }));
  add(passes(3));
  add(once([this] {
    w_.x().tap_chord({"Control_L", "Shift_L", "e"});
    for (char c : std::string("ok")) w_.x().tap(std::string(1, c));
  }));
  add(wait_for([this] { return s().view == editor::EditorView::Workshop; }));
  add(passes(8));
  add(once([this] {
    EXPECT_EQ(ws().current_document()->text, "printok") << "what was typed on coming back was lost";
  }));
  // The Explorer's seam, pressed just right of it over the code: +10, -30,
  // then +916, which stops at 520; each kept at the release.
  const auto seam = [this] { return Point{kActivity + ws().side_bar_width.value_or(kExplorer) + 2, 200}; };
  for (const auto& [dx, want] : {std::pair{10.0f, 250.0f}, {-30.0f, 220.0f}, {916.0f, 520.0f}}) {
    add(w_.drag(seam, [seam, dx] { return Point{seam().first + dx, 200}; }));
    add(wait_for([this, want] { return s().prefs.panels.code_explorer == std::optional<float>(want); }));
  }
  add(w_.double_click_at(seam));
  add(wait_for([this] { return !s().prefs.panels.code_explorer && !ws().side_bar_width; }));
  // The plan panel's edge, pressed just left of it: a drag to the left widens it.
  add(once([this] {
    json::Value steps = json::Value::array();
    steps.push_back("Place the coins");
    steps.push_back("Play it through");
    json::Value args = json::Value::object();
    args.set("title", "Coins");
    args.set("steps", std::move(steps));
    w_.command("plan", std::move(args));
  }));
  add(wait_for([this] { return s().plan_panel_shown && s().plan.steps.size() == 2; }));
  add(passes(4));
  const auto edge = [this] { return Point{kWidth - s().plan_panel_width.value_or(kPlanPanel) - 2, 300}; };
  add(w_.drag(edge, [edge] { return Point{edge().first - 40, 300}; }));
  add(wait_for([this] { return s().plan_panel_width == std::optional<float>(kPlanPanel + 40); }));
}

void EditorInputWindow::leave_without_saving() {
  chord({"Control_L", "q"});
  add(wait_for([this] { return s().leave_prompt && s().control_spots.contains("Don't Save"); }));
  click([this] { return spot("Don't Save"); });
  add(wait_for([] { return false; }));
}

TEST_P(EditorInputWindow, TheSceneViewTakesQuickTapsAndClicksWhereTheyWereMade) {
  started();
  scene_view();
  join_dialog();
  seams_of_the_docks();
  // Ctrl+Q asks first: the scene's last steps are unsaved. Cancel keeps the
  // editor, and a click made in the next frame lands: the dialog is gone
  // in the frame its Cancel was taken.
  chord({"Control_L", "q"});
  add(wait_for([this] { return s().leave_prompt && s().control_spots.contains("Cancel"); }));
  const auto click_now = [this](const std::string& name) {
    const auto [x, y] = spot(name);
    w_.move_to(x, y);
    w_.x().tap_button(1);
  };
  add(once([click_now] { click_now("Cancel"); }));
  // In the pass whose frame took the Cancel, not one later.
  add(wait_for([this, click_now] {
    if (s().leave_prompt) return false;
    click_now("Docs");
    return true;
  }));
  add(passes(6));
  add(once([this] { EXPECT_EQ(s().view, editor::EditorView::Docs) << "the click after Cancel was lost"; }));
  leave_without_saving();
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(w_.failed());
}

TEST_P(EditorInputWindow, TheDocsAndTheWorkshopTakeQuickTaps) {
  started();
  docs();
  workshop();
  // The Workshop's notes.txt was typed into after its save.
  leave_without_saving();
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(w_.failed());
}

INSTANTIATE_TEST_SUITE_P(FrameRates, EditorInputWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

}  // namespace
}  // namespace hv::play::testing
