// The panels drawn in passes of a UI context without a window: what each
// tab queues per frame, the sections opening and closing at a click, the
// inspector-less apply, the error badge's Output button and the layout's
// choice, and the read of game.json that waits for Read Again.

#include <gtest/gtest.h>
#include <imgui.h>

#include "editor/bars/bars.h"
#include "editor/docks/docks.h"
#include "editor/inspector/inspector.h"
#include "editor/inspector/rows.h"
#include "editor/queries/scene_queries.h"
#include "editor/tests/fake_game.h"
#include "ui/tests/headless_pass.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using testing::parse;

class DrawnPanels : public ::testing::Test {
 protected:
  void SetUp() override {
    g_.state.editing = true;
    g_.state.window_rect = {0, 0, 1280, 720};
  }
  // One pass drawing `body`; the actions it queued.
  ActionQueue pass(const std::function<void()>& body) {
    ActionQueue before = std::move(actions_);
    actions_.clear();
    ui_.pass(body);
    ActionQueue out = std::move(actions_);
    actions_ = std::move(before);
    return out;
  }
  // A press and a release at (x, y), over two passes, then one still pass.
  ActionQueue click(float x, float y, const std::function<void()>& body) {
    ActionQueue all;
    for (bool down : {false, true, false}) {
      ui_.mouse(x, y, down);
      for (EditorAction& a : pass(body)) all.push_back(std::move(a));
    }
    return all;
  }
  // The side dock, its spots noted.
  void draw_dock() {
    set_spot_map(&spots_);
    draw_side_dock(g_.state, true, actions_);
    set_spot_map(nullptr);
  }
  // The edits a pass queued, sent and applied as the game would.
  void run(const ActionQueue& q) {
    for (const std::string& edit : edits(q)) {
      sent_.push_back(edit);
      g_.run(action::EditEntity{parse(edit)});
    }
  }
  // An entity with tag 2 selected, and its Tag number opened as text by a
  // double click.
  void open_tag_text() {
    select(R"({"id": 7, "name": "tree", "mesh": "cube", "tag": 2})");
    ui_.pass([this] { draw_dock(); }, 0.5f);
    pass([this] { draw_dock(); });
    ASSERT_TRUE(spots_.contains("Tag"));
    const ScreenRect field = spots_.at("Tag");
    const float x = field.x1 - 30, y = (field.y0 + field.y1) / 2;
    for (int clicks = 0; clicks < 2; ++clicks) run(click(x, y, [this] { draw_dock(); }));
  }
  void select(std::string_view values) {
    g_.state.select_entity(true, 7);
    const json::Value v = parse(values);
    g_.state.selected_json = v;
    g_.state.selection_snapshot = entity_snapshot_from_json(v);
    g_.state.selection_base = g_.state.selection_snapshot;
    g_.take();
  }
  // The selection's values as their answer brings them.
  void select_values(std::string_view values) {
    const json::Value v = parse(values);
    g_.state.selected_json = v;
    g_.state.selection_snapshot = entity_snapshot_from_json(v);
    g_.state.selection_base = g_.state.selection_snapshot;
  }
  std::vector<std::string> edits(const ActionQueue& q) {
    std::vector<std::string> out;
    for (const EditorAction& a : q)
      if (auto* e = std::get_if<action::EditEntity>(&a)) out.push_back(json::to_text(e->args));
    return out;
  }

  ui::test::HeadlessUi ui_;
  FakeGame g_;
  ActionQueue actions_;
  SpotMap spots_;
  std::vector<std::string> sent_;  // the edits run() sent
};

TEST_F(DrawnPanels, TheEntityTabSendsOneEditInEachFrameSomethingChanged) {
  select(R"({"id": 7, "name": "tree", "mesh": "cube", "scale": [2, 4, 8], "tag": 3, "mass": 0,
             "body": "dynamic", "light": {"type": "spot", "intensity": 4}})");
  const auto tab = [&] { draw_entity_tab(g_.state, 0, 0, actions_); };
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(edits(pass(tab)).empty()) << "an unchanged entity sends nothing";
  for (float mass : {0.5f, 1.5f, 2.5f}) {
    g_.state.selection_snapshot->mass = mass;
    const std::vector<std::string> sent = edits(pass(tab));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], R"({"id":7,"mass":)" + json::to_text(tidy_number(mass)) + "}");
    g_.run(action::EditEntity{parse(sent[0])});
  }
  EXPECT_EQ(g_.state.history.entries.size(), 1u) << "the drag's steps merge into one entry";
  EXPECT_TRUE(edits(pass(tab)).empty());
}

// Typing into a number slowly, a pause, then Escape: the value is put back
// and no step is left, so Ctrl+Z brings the typing back no more.
TEST_F(DrawnPanels, EscapeAfterSlowTypingLeavesNoStepToUndo) {
  open_tag_text();
  const auto dock = [this] { draw_dock(); };
  for (const char* typed : {"3", "5"}) {
    ImGui::GetIO().AddInputCharactersUTF8(typed);
    run(pass(dock));
    g_.clock += std::chrono::milliseconds(1500);
  }
  ASSERT_EQ(g_.state.selection_snapshot->tag, 35u) << "the typing lands";
  ASSERT_EQ(g_.state.history.entries.size(), 1u) << "one press, one step";
  ui_.key(ImGuiKey_Escape, true);
  run(pass(dock));
  ui_.key(ImGuiKey_Escape, false);
  run(pass(dock));
  EXPECT_EQ(g_.state.selection_snapshot->tag, 2u) << "Escape puts the value back";
  EXPECT_TRUE(g_.state.history.entries.empty()) << "and no step is left to undo";
}

// Typing a number, a pause, then the field's own undo (Ctrl+Z while it has
// the keyboard) emptying it: the value goes back with the text, and Enter
// on the empty field leaves it there with no step to undo.
TEST_F(DrawnPanels, UndoEmptyingANumbersTextPutsTheValueBack) {
  const auto dock = [this] { draw_dock(); };
  const auto press = [&](ImGuiKey key, bool ctrl) {
    ImGui::GetIO().KeyCtrl = ctrl;
    ui_.key(key, true);
    run(pass(dock));
    ui_.key(key, false);
    ImGui::GetIO().KeyCtrl = false;
    run(pass(dock));
  };
  open_tag_text();
  ImGui::GetIO().AddInputCharactersUTF8("9");
  run(pass(dock));
  g_.clock += std::chrono::milliseconds(300);
  ui_.pass(dock, 0.3f);
  ASSERT_EQ(g_.state.selection_snapshot->tag, 9u) << "the typing lands";
  press(ImGuiKey_Z, true);
  EXPECT_EQ(g_.state.selection_snapshot->tag, 2u) << "the emptied text puts the value back";
  press(ImGuiKey_Enter, false);
  EXPECT_EQ(ImGui::GetActiveID(), 0u) << "Enter closes the text";
  EXPECT_EQ(g_.state.selection_snapshot->tag, 2u) << "Enter leaves the value from before the typing";
  EXPECT_TRUE(g_.state.history.entries.empty()) << "and no step is left to undo";
}

// A tag is a whole number up to 4294967295: what is typed is what the
// entity gets and the file keeps, to the last digit.
TEST_F(DrawnPanels, ATypedTagKeepsEveryDigit) {
  open_tag_text();
  const auto dock = [this] { draw_dock(); };
  ImGui::GetIO().AddInputCharactersUTF8("123456789");
  run(pass(dock));
  ui_.key(ImGuiKey_Enter, true);
  run(pass(dock));
  ui_.key(ImGuiKey_Enter, false);
  run(pass(dock));
  EXPECT_EQ(g_.state.selection_snapshot->tag, 123456789u);
  ASSERT_FALSE(sent_.empty());
  EXPECT_NE(sent_.back().find("123456789"), std::string::npos) << sent_.back();
}

TEST_F(DrawnPanels, TheEntityTabsEmptyStates) {
  const auto tab = [&] { draw_entity_tab(g_.state, 0, 0, actions_); };
  EXPECT_TRUE(pass(tab).empty()) << "nothing selected";
  g_.state.select_entity(true, 7);
  EXPECT_TRUE(pass(tab).empty()) << "loading";
}

TEST_F(DrawnPanels, AHeaderClickClosesItsSectionInTheSameFrameAndEveryTab) {
  SectionSet closed;
  int drawn = 0;
  const auto body = [&] {
    section(closed, "Transform", [&] { ++drawn; });
    section(closed, "Transform", [&] { ++drawn; });
  };
  pass(body);
  EXPECT_EQ(drawn, 2);
  // The first header is the window's first item, 26 high below its 20-point padding.
  ui_.mouse(40, 33, false);
  pass(body);
  ui_.mouse(40, 33, true);
  pass(body);
  drawn = 0;
  ui_.mouse(40, 33, false);
  pass(body);
  EXPECT_EQ(drawn, 0) << "both sections of the title close in the frame of the click";
  EXPECT_TRUE(closed.contains("Transform"));
  drawn = 0;
  ui_.mouse(40, 33, true);
  pass(body);
  ui_.mouse(40, 33, false);
  pass(body);
  EXPECT_EQ(drawn, 2) << "and open again at the next";
  collapse_section(closed, "Light");
  collapse_section(closed, "Light");
  EXPECT_EQ(closed.size(), 1u);
}

WorldSettings read_world() {
  std::optional<WorldSettings> w = world_settings_from_json(
      parse(R"({"sun_direction": [0, -1, 0], "sun_intensity": 3, "ambient": 0.3, "fog": 0.01, "exposure": 1,
                "gi": 0.5})"));
  EXPECT_TRUE(w);
  return w.value_or(WorldSettings{});
}

TEST_F(DrawnPanels, TheWorldTabSendsOnlyTheChangedKeys) {
  g_.state.world_settings = g_.state.world_settings_base = read_world();
  const auto tab = [&] { draw_world_tab(g_.state, actions_); };
  EXPECT_TRUE(pass(tab).empty());
  const auto lighting = [&](const ActionQueue& q) {
    std::vector<std::string> out;
    for (const EditorAction& a : q)
      if (auto* e = std::get_if<action::EditLighting>(&a)) out.push_back(json::to_text(e->args));
    return out;
  };
  struct Case {
    std::function<void(WorldSettings&)> edit;
    std::string want;
  };
  const Case cases[] = {
      {[](WorldSettings& w) { w.fog = 0.02f; }, R"({"fog":0.02})"},
      {[](WorldSettings& w) { w.wind_speed = 3; }, R"({"wind":{"direction":0.0,"speed":3.0}})"},
      {[](WorldSettings& w) { w.light_shadow_size = 700.4f; }, R"({"light_shadow_size":700})"},
      {[](WorldSettings& w) { w.light_shadow_size = 5000; }, R"({"light_shadow_size":2048})"},
      {[](WorldSettings& w) { w.sun_color = {255, 0, 0}; }, R"({"sun_color":"#ff0000"})"},
  };
  for (const Case& c : cases) {
    c.edit(*g_.state.world_settings);
    std::vector<std::string> sent = lighting(pass(tab));
    ASSERT_EQ(sent.size(), 1u) << c.want;
    EXPECT_EQ(sent[0], c.want);
    g_.run(action::EditLighting{parse(sent[0])});
    EXPECT_TRUE(lighting(pass(tab)).empty()) << "sent once";
  }
  // Closed sections do not stop the comparison.
  for (const char* title : {"Sun", "Sky", "Fog", "Wind", "Image", "Shadows", "Detail"})
    collapse_section(g_.state.collapsed_sections, title);
  g_.state.world_settings->exposure = 2;
  EXPECT_EQ(lighting(pass(tab)), std::vector<std::string>{R"({"exposure":2.0})"});
}

TEST_F(DrawnPanels, TheProjectTabsButtons) {
  const auto tab = [&] { draw_project_tab(g_.state, actions_); };
  EXPECT_TRUE(pass(tab).empty()) << "loading";
  g_.state.project_settings_error = "line 2: bad";
  // "Read Again" is the first item under the error line.
  ActionQueue q;
  for (float y = 20; y < 70 && q.empty(); y += 4) q = click(40, y, tab);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<action::CloseProjectSettings>(q[0]));
}

// Each of the Release section's text rows takes what is typed into it, and
// only that: typing into Company once filled Version too.
TEST_F(DrawnPanels, TheProjectTabsTextRowsEachKeepTheirOwnText) {
  Result<GameSettingsForm> form = game_settings_form_from_text("{}", {});
  ASSERT_TRUE(form);
  g_.state.project_settings = std::move(*form);
  GameSettingsForm& f = *g_.state.project_settings;
  SpotMap spots;
  const auto tab = [&] {
    set_spot_map(&spots);
    draw_project_tab(g_.state, actions_);
    set_spot_map(nullptr);
  };
  pass(tab);
  const struct {
    const char* key;
    const char* typed;
  } rows[] = {{"company", "ACME"}, {"version", "1.2"}, {"copyright", "(c) A"}, {"title", "Road"}};
  for (const auto& row : rows) {
    const std::string spot = std::string("halvern-editor-project-") + row.key;
    ASSERT_TRUE(spots.contains(spot)) << spot;
    const ScreenRect field = spots.at(spot);
    click((field.x0 + field.x1) / 2, (field.y0 + field.y1) / 2, tab);
    ImGui::GetIO().AddInputCharactersUTF8(row.typed);
    pass(tab);
    pass(tab);
  }
  for (const auto& row : rows) EXPECT_EQ(f.text(row.key), row.typed) << row.key;
}

TEST_F(DrawnPanels, AssetsApplyTheMaterialWithoutTheInspector) {
  select(R"({"id": 7, "name": "tree", "material": "mesh"})");
  g_.state.bottom_dock_tab = 0;
  const auto dock = [&] { draw_bottom_dock(g_.state, actions_); };
  g_.state.right_dock_tab = 0;
  g_.state.selection_snapshot->material = "stone";
  EXPECT_TRUE(edits(pass(dock)).empty()) << "the inspector sends it while it shows";
  g_.state.right_dock_tab = 1;
  EXPECT_EQ(edits(pass(dock)), std::vector<std::string>{R"({"id":7,"material":"stone"})"});
  g_.state.selection_snapshot->material = "mesh";
  g_.state.has_selection = false;
  g_.state.selection_snapshot.reset();
  EXPECT_TRUE(edits(pass(dock)).empty()) << "nothing selected, nothing sent";
}

// Picked from the outliner a moment ago, the entity's values are still on
// their way (a long time at slow frames): a material clicked meanwhile is
// for it, not lost.
TEST_F(DrawnPanels, AMaterialClickedBeforeTheSelectionsValuesCameLandsOnIt) {
  for (const bool inspector : {false, true}) {
    SCOPED_TRACE(inspector ? "with the inspector" : "without the inspector");
    g_.state.select_entity(false, 0);
    g_.state.history.entries.clear();
    g_.state.select_entity(true, 7);
    g_.take();
    g_.state.material_names = {"bark", "stone"};
    g_.state.bottom_dock_tab = 0;
    g_.state.right_dock_open = true;
    g_.state.right_dock_tab = inspector ? 0 : 1;
    SpotMap spots;
    const auto frame = [&] {
      set_spot_map(&spots);
      draw_bottom_dock(g_.state, actions_);
      if (inspector) draw_side_dock(g_.state, true, actions_);
      set_spot_map(nullptr);
    };
    const auto run = [&](ActionQueue q) { run_editor_actions(g_.state, q); };
    run(pass(frame));
    ASSERT_TRUE(spots.contains("Material bark"));
    const ScreenRect bark = spots.at("Material bark");
    run(click((bark.x0 + bark.x1) / 2, (bark.y0 + bark.y1) / 2, frame));
    EXPECT_TRUE(g_.take().empty()) << "nothing to edit yet";

    // The values come, a few slow frames later.
    g_.clock += std::chrono::milliseconds(600);
    run(pass(frame));
    select_values(R"({"id": 7, "name": "cube", "material": "mesh"})");
    for (int i = 0; i < 3; ++i) run(pass(frame));
    EXPECT_EQ(g_.sent_texts(), std::vector<std::string>{R"(set {"id":7,"material":"bark"})"});
    EXPECT_EQ(g_.state.selection_snapshot->material, "bark");
    ASSERT_EQ(g_.state.history.entries.size(), 1u) << "and it can be undone";
    EXPECT_EQ(g_.state.history.entries[0].label, "Edit material");
  }
}

TEST_F(DrawnPanels, TheOutputTabMarksItsErrorsSeen) {
  g_.state.bottom_dock_tab = 1;
  g_.state.error_lines = {"a", "b"};
  pass([&] { draw_bottom_dock(g_.state, actions_); });
  EXPECT_EQ(g_.state.errors_seen, 2u);
}

TEST_F(DrawnPanels, TheRightDockFallsBackFromAnAgentTabWithoutAChat) {
  g_.state.right_dock_tab = 3;
  pass([&] { draw_side_dock(g_.state, false, actions_); });
  EXPECT_EQ(g_.state.right_dock_tab, 0);
}

TEST_F(DrawnPanels, TheTitleStripDoubleClickMaximizesAndADragMoves) {
  const ScreenRect strip{0, 0, 1280, 34};
  const auto bar = [&] { draw_title_bar(g_.state, strip, actions_); };
  const auto windows = [](const ActionQueue& q) {
    std::vector<uint8_t> out;
    for (const EditorAction& a : q)
      if (auto* w = std::get_if<action::Window>(&a)) out.push_back(w->action);
    return out;
  };
  // An empty part of the strip, right of the pill.
  const float x = 700, y = 17;
  EXPECT_EQ(windows(click(x, y, bar)), std::vector<uint8_t>{uint8_t(shell::WindowAction::Move)});
  ui_.mouse(x, y, true);
  const std::vector<uint8_t> second = windows(pass(bar));
  ui_.mouse(x, y, false);
  pass(bar);
  EXPECT_EQ(second, std::vector<uint8_t>{uint8_t(shell::WindowAction::ToggleMaximize)})
      << "the second press of a double-click maximizes and does not move";
  // The Close cell at the far right.
  for (int i = 0; i < 20; ++i) pass(bar);
  EXPECT_EQ(windows(click(1280 - 23, 17, bar)), std::vector<uint8_t>{uint8_t(shell::WindowAction::Close)});
}

TEST_F(DrawnPanels, PlayAndPauseQueueOnlyWhatChangesThePlaying) {
  const ScreenRect strip{0, 0, 1280, 34};
  const auto bar = [&] { draw_title_bar(g_.state, strip, actions_); };
  const auto toggles = [](const ActionQueue& q) {
    return std::count_if(q.begin(), q.end(),
                         [](const EditorAction& a) { return std::holds_alternative<action::TogglePlaying>(a); });
  };
  // The pill is 56 wide at the centre: Play on its left half, Pause on its right.
  EXPECT_EQ(toggles(click(640 - 13, 17, bar)), 1);
  for (int i = 0; i < 20; ++i) pass(bar);
  EXPECT_EQ(toggles(click(640 + 13, 17, bar)), 0) << "Pause while not playing";
  g_.state.playing = true;
  for (int i = 0; i < 20; ++i) pass(bar);
  EXPECT_EQ(toggles(click(640 - 13, 17, bar)), 0) << "Play while playing";
  for (int i = 0; i < 20; ++i) pass(bar);
  EXPECT_EQ(toggles(click(640 + 13, 17, bar)), 1);
}

// A long game title and scene name are cut short where the row has less
// room than they need, so that the tabs, the play pill and the right-hand
// group stand clear of each other and Invite takes its click.
TEST_F(DrawnPanels, ALongTitleGivesWayToTheTitleBarsItems) {
  g_.state.project.title = "The Long Winding Road To The Sunken Lighthouse";
  g_.state.project.scene = "scenes/the_lighthouse_keepers_cellar.json";
  g_.state.terrain.edited = true;
  for (const EditorLayout layout : {EditorLayout::Simple, EditorLayout::Full}) {
    for (const float width : {700.0f, 800.0f, 1000.0f}) {
      SCOPED_TRACE(std::to_string(int(width)) + (layout == EditorLayout::Full ? " full" : " simple"));
      g_.state.prefs.layout = layout;
      const ScreenRect strip{0, 0, width, 34};
      const auto bar = [&] { draw_title_bar(g_.state, strip, actions_); };
      SpotMap spots;
      set_spot_map(&spots);
      pass(bar);
      set_spot_map(nullptr);
      ASSERT_TRUE(g_.state.invite_button_rect);
      spots["Invite"] = *g_.state.invite_button_rect;
      for (const char* name : {"Scene", "Workshop", "Docs", "Play", "Pause", "Save", "Unsaved"})
        ASSERT_TRUE(spots.contains(name)) << name;
      for (auto a = spots.begin(); a != spots.end(); ++a)
        for (auto b = std::next(a); b != spots.end(); ++b) {
          const ScreenRect &p = a->second, &q = b->second;
          EXPECT_FALSE(p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1) << a->first << " over " << b->first;
        }
      const ScreenRect invite = *g_.state.invite_button_rect;
      g_.state.collab_invite_open = false;
      for (int i = 0; i < 20; ++i) pass(bar);
      const ActionQueue q = click((invite.x0 + invite.x1) / 2, (invite.y0 + invite.y1) / 2, bar);
      EXPECT_TRUE(g_.state.collab_invite_open) << "Invite took the click";
      EXPECT_TRUE(q.empty()) << "and nothing under it did";
    }
  }
}

// In a window too narrow for the toolbar's whole row, what would run under
// Undo and Redo is cut off: both take their clicks, and the fields the row
// ran out of room for change nothing.
TEST_F(DrawnPanels, TheToolbarsRowEndsBeforeUndoAndRedo) {
  g_.state.history.entries.push_back({.label = "Move"});
  g_.state.history.redo.push_back({.label = "Rotate"});
  for (const bool sculpting : {false, true}) {
    g_.state.project_has_terrain = g_.state.terrain_tool_active = sculpting;
    for (const float width : {560.0f, 700.0f, 1280.0f}) {
      SCOPED_TRACE(std::to_string(int(width)) + (sculpting ? " sculpting" : ""));
      const ScreenRect strip{0, 34, width, 70};
      const auto bar = [&] { draw_toolbar(g_.state, strip, 0, 0, actions_); };
      SpotMap spots;
      set_spot_map(&spots);
      pass(bar);
      set_spot_map(nullptr);
      for (const char* name : {"Undo", "Redo"}) {
        ASSERT_TRUE(spots.contains(name)) << name;
        const ScreenRect r = spots[name];
        const auto before = std::tuple(g_.state.snap_scale, g_.state.snap_rotate, g_.state.brush_strength,
                                       g_.state.gizmo_mode);
        for (int i = 0; i < 20; ++i) pass(bar);
        const ActionQueue q = click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, bar);
        ASSERT_EQ(q.size(), 1u) << name;
        EXPECT_EQ(std::string(name) == "Undo", std::holds_alternative<action::Undo>(q[0])) << name;
        EXPECT_EQ(std::string(name) == "Redo", std::holds_alternative<action::Redo>(q[0])) << name;
        EXPECT_EQ(std::tuple(g_.state.snap_scale, g_.state.snap_rotate, g_.state.brush_strength, g_.state.gizmo_mode),
                  before)
            << "nothing else changed";
      }
    }
  }
}

TEST(ProjectReads, AReadErrorWaitsForReadAgain) {
  FakeGame g;
  g.state.editing = true;
  g.state.right_dock_tab = 2;
  g.state.project_settings_error = "game.json: bad";
  send_scene_queries(g.state);
  for (engine::AgentRequest& r : g.take()) EXPECT_NE(r.name, "read_file") << "the error is kept until Read Again";
  g.run(action::CloseProjectSettings{});
  send_scene_queries(g.state);
  bool read = false;
  for (engine::AgentRequest& r : g.take()) read = read || r.name == "read_file";
  EXPECT_TRUE(read);
}

}  // namespace
}  // namespace hv::editor
