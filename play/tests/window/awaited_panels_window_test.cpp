// A click on what the editor is about to show, made before it shows, as a
// quick hand makes it through the X server, with the window's frames as
// they come and slowed to about 250 ms: a panel that waits for its record
// (the inspector for an entity whose row was just clicked, the Project tab
// and the Workshop's Explorer opened for the first time) takes the click
// on its field or row once the record is drawn, and the keys typed after
// it go to that field, not to the Scene view's shortcuts; and a dialog
// asked for (the question before closing, the Join dialog) takes the click
// made before it showed.

#include "code/view/workshop_rules.h"
#include "editor/collab_view/collab_pieces.h"
#include "editor/prefs/prefs.h"
#include "play/tests/window/editor_window.h"

namespace hv::play::testing {
// Named: the window tests compile in batches, whose files share one unnamed namespace.
namespace awaited_panels {

constexpr int kWidth = 1000, kHeight = 640;
using Point = std::pair<float, float>;

// The ground and two cubes, the second the one the outliner's row picks.
constexpr const char* kScene = R"({
  "camera": {"position": [0, 4, 10], "look_at": [0, 1, 0]},
  "lighting": {"sun_direction": [0.4, 0.8, 0.3], "gi": 0, "bloom": 0, "shadows": false},
  "entities": [
    {"name": "ground", "mesh": "plane", "scale": 40, "body": "static"},
    {"name": "cube", "mesh": "cube", "position": [2, 0.5, 1]},
    {"name": "crate", "mesh": "cube", "position": [-2, 0.5, 1]}
  ]
})";

class AwaitedPanelsWindow : public SceneScriptWindow {
 protected:
  void SetUp() override { make_game("hv-awaited-panels", kScene); }

  Point centre(const std::string& spot) {
    const editor::ScreenRect& r = s().control_spots.at(spot);
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  }
  bool settled() { return s().pending_requests.empty() && s().entity_list_received; }
  // Waits for a fact, for `n` passes at most.
  static Step within(int n, std::function<bool()> done) {
    auto left = std::make_shared<int>(n);
    return [left, done] { return done() || --*left <= 0; };
  }
  void opened() {
    add(wait_for([this] { return s().view_camera && settled() && w_.id_named("cube"); }));
    passes(3);
  }
  // A quick click where it was asked for, as the step comes.
  void click(std::function<Point()> where) { add(w_.click_at(std::move(where))); }
  // The click that makes the panel wait, the click on its field and, when
  // there is text to type, Ctrl+A and the text with Return, all at once,
  // keys let go 6 ms after their press as xdotool types them.
  void burst(std::function<Point()> opener, std::shared_ptr<Point> field, std::string typed) {
    add(once([this, opener, field, typed] {
      const auto [x, y] = opener();
      w_.move_to(x, y);
      w_.x().tap_button(1);
      w_.move_to(field->first, field->second);
      w_.x().tap_button(1);
      if (typed.empty()) return;
      w_.x().tap_chord({"Control_L", "a"});
      for (char c : typed) w_.x().tap(std::string(1, c));
      w_.x().tap("Return");
    }));
  }
  void click_spot(const std::string& name) {
    const auto [x, y] = centre(name);
    w_.move_to(x, y);
    w_.x().tap_button(1);
  }
  // The row of a file in the Workshop's Explorer.
  Point explorer_row(const std::string& path) {
    const auto rows = code::build_explorer_rows(s().code->files, s().code->collapsed_folders);
    std::size_t index = 0;
    while (index < rows.size() && rows[index].path != path) ++index;
    EXPECT_LT(index, rows.size()) << path;
    return {kActivity + 70, kTitle + 8 + 26 + 4 + 22 * float(index) + 11};
  }
  static constexpr float kActivity = 44;
};

TEST_P(AwaitedPanelsWindow, AClickOnAPanelWaitingForItsRecordLandsOnItsFieldAndTheKeysAfterItFollow) {
  struct Case {
    const char* what;
    editor::EditorLayout layout;
    // The click that opens the panel, with its record yet to come.
    std::function<Point()> opener;
    // The panel with its record drawn; and, once it is, where its field is.
    std::function<bool()> shown;
    std::function<Point()> field;
    // The panel as before its first opening again.
    std::function<void()> forget;
    // What is typed into the field, and what it then holds.
    std::string typed;
    std::function<std::string()> value;
  };
  // The second row of the outliner in the simple layout: the cube.
  const auto cube_row = [] { return Point{100, kTitle + 30 + 32 + 8 + 30 * 1 + 15}; };
  const std::vector<Case> cases = {
      {"the inspector, for the entity whose row was clicked", editor::EditorLayout::Simple, cube_row,
       [this] {
         return s().selection_snapshot && w_.id_named("cube") == s().selected_id && s().control_spots.contains("Name");
       },
       [this] { return centre("Name"); }, [this] { w_.x().tap("Escape"); }, "rock",
       [this] { return s().selection_snapshot ? s().selection_snapshot->name : std::string("<none>"); }},
      {"the Project tab, opened for the first time", editor::EditorLayout::Full, [this] { return centre("Project"); },
       [this] {
         return s().right_dock_tab == 2 && s().project_settings &&
                s().control_spots.contains("halvern-editor-project-title");
       },
       [this] { return centre("halvern-editor-project-title"); },
       [this] {
         click_spot("Inspector");
         s().project_settings.reset();
       },
       "abc", [this] { return s().project_settings ? s().project_settings->text("title") : std::string("<none>"); }},
      // A click on a file's row while the Explorer has no list yet opens the file.
      {"the Workshop's Explorer, opened for the first time", editor::EditorLayout::Simple,
       [this] { return centre("Workshop"); },
       [this] { return s().view == editor::EditorView::Workshop && !s().code->files.empty(); },
       [this] { return explorer_row("game.json"); },
       [this] {
         click_spot("Scene");
         s().code->files.clear();
         s().code->last_files.reset();
       },
       "",
       [this] {
         const code::CodeDocument* d = s().code->current_document();
         return d ? d->path : std::string("<none>");
       }},
  };
  const std::vector<std::string> expected = {"rock", "abc", "game.json"};
  std::vector<std::shared_ptr<std::string>> held(cases.size());
  std::vector<std::shared_ptr<bool>> tools_kept(cases.size());
  opened();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    auto field = std::make_shared<Point>();
    held[i] = std::make_shared<std::string>("<not reached>");
    tools_kept[i] = std::make_shared<bool>(false);
    add(once([this, c] { s().prefs.layout = c.layout; }));
    passes(3);
    // Once, to learn where the field shows; then back as it was.
    click(c.opener);
    add(wait_for([c] { return c.shown(); }));
    passes(2);
    add(once([c, field] { *field = c.field(); }));
    add(once([this, c] {
      c.forget();
      s().gizmo_mode = editor::GizmoMode::Move;
    }));
    passes(3);
    add(wait_for([this, c] { return !c.shown() && settled(); }));
    passes(3);
    // The burst, and the frames it takes: its click, the field's, the keys
    // and the game's answers.
    burst(c.opener, field, c.typed);
    passes(24);
    add(wait_for([this] { return settled() && !ImGui::GetIO().WantTextInput; }));
    add(once([this, c, i, &held, &tools_kept] {
      *held[i] = c.value();
      *tools_kept[i] = s().gizmo_mode == editor::GizmoMode::Move;
    }));
    // Out of the field for the next case.
    add(once([this] { w_.x().tap("Escape"); }));
    passes(3);
  }
  // The game took the new name, and no letter hid anything.
  add(within(40, [this] { return settled() && w_.id_named("rock"); }));
  add(once([this] {
    EXPECT_TRUE(w_.id_named("rock")) << "the game took the new name";
    for (const char* name : {"ground", "rock", "crate"}) {
      bool visible = false;
      for (const editor::EntitySummary& e : s().outliner_entities) visible = visible || (e.name == name && e.visible);
      EXPECT_TRUE(visible) << name << " was hidden by a letter typed for the field";
    }
  }));
  EXPECT_EQ(run_edit(kWidth, kHeight), 0);
  ASSERT_FALSE(w_.failed());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(*held[i], expected[i]) << cases[i].what << ": the click on the field and the keys after it";
    EXPECT_TRUE(*tools_kept[i]) << cases[i].what << ": the typed letters reached the Scene view's tools";
  }
}

// A click made as a dialog is asked for, before it shows: the title bar's
// Close with work unsaved, then at once where the question's Cancel shows;
// Join Project run from the palette, then at once the Join dialog's Cancel.
// The click waits for the dialog and answers it, rather than reaching the
// world under it and leaving the dialog standing.
TEST_P(AwaitedPanelsWindow, AClickMadeBeforeADialogShowsLandsOnIt) {
  struct Case {
    const char* what;
    // The person's gesture that asks for the dialog.
    std::function<void()> ask;
    // The dialog's Cancel once it shows; none before.
    std::function<std::optional<Point>()> cancel;
    // The dialog is asked for, or stands.
    std::function<bool()> standing;
  };
  const auto spot = [this](const std::string& name) -> std::optional<Point> {
    if (!s().control_spots.contains(name)) return std::nullopt;
    return centre(name);
  };
  const auto collab_spot = [](const std::string& name) -> std::optional<Point> {
    const auto& places = editor::collab_control_places();
    const auto at = places.find(name);
    if (at == places.end()) return std::nullopt;
    return Point{(at->second.x0 + at->second.x1) / 2, (at->second.y0 + at->second.y1) / 2};
  };
  const std::vector<Case> cases = {
      {"the question before closing with unsaved work", [this] { click_spot("Close"); },
       [this, spot] { return s().leave_prompt ? spot("Cancel") : std::nullopt; },
       [this] { return s().leave_prompt.has_value(); }},
      {"the Join dialog, from the palette",
       [this] {
         w_.x().tap_chord({"Control_L", "k"});
         for (const char* key : {"j", "o", "i", "n", "space", "p", "r", "o", "Return"}) w_.x().tap(key);
       },
       [this, collab_spot] { return s().pending_join ? collab_spot("Cancel") : std::nullopt; },
       [this] { return s().pending_join.has_value(); }},
  };
  opened();
  // Unsaved work: the cube deleted.
  click([] { return Point{100, kTitle + 30 + 32 + 8 + 30 * 1 + 15}; });
  add(wait_for([this] { return s().has_selection && w_.id_named("cube") == s().selected_id; }));
  add(once([this] { w_.x().tap("Delete"); }));
  add(wait_for([this] { return settled() && !w_.id_named("cube") && s().scene_unsaved(); }));
  passes(3);
  std::vector<std::shared_ptr<bool>> answered(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    answered[i] = std::make_shared<bool>(false);
    auto at = std::make_shared<Point>();
    // Once, to learn where its Cancel shows, and cancelled.
    add(once([c] { c.ask(); }));
    add(wait_for([c] { return c.cancel().has_value(); }));
    passes(2);
    add(once([c, at] { *at = *c.cancel(); }));
    click([at] { return *at; });
    add(wait_for([c] { return !c.standing(); }));
    passes(4);
    // Asked for and clicked at once.
    auto selection = std::make_shared<std::pair<bool, uint64_t>>();
    add(once([this, c, at, selection] {
      *selection = {s().has_selection, s().selected_id};
      c.ask();
      w_.move_to(at->first, at->second);
      w_.x().tap_button(1);
    }));
    passes(6);
    add(within(30, [c] { return !c.standing(); }));
    passes(3);
    add(once([this, c, i, &answered, selection] {
      *answered[i] = !c.standing();
      EXPECT_EQ(std::pair(s().has_selection, s().selected_id), *selection)
          << c.what << ": the click reached the world under the dialog";
      if (c.standing()) w_.x().tap("Escape");
    }));
    add(wait_for([c] { return !c.standing(); }));
    passes(3);
  }
  EXPECT_EQ(run_edit(kWidth, kHeight), 0);
  ASSERT_FALSE(w_.failed());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_TRUE(*answered[i]) << cases[i].what << ": the click made before it showed did not answer it";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, AwaitedPanelsWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

}  // namespace awaited_panels
}  // namespace hv::play::testing
