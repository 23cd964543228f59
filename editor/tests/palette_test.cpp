// The search palette's items and their conditions, the scores and their
// stable order, and what each chosen action does.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "editor/palette/palette_items.h"
#include "editor/values/add_items.h"
#include "editor/tests/fake_game.h"

namespace hv::editor {
namespace {

using testing::FakeGame;
using testing::parse;
using Labels = std::vector<std::string>;

// The labels come out in table order, so the tests can check positions as well as presence.
Labels item_labels(const EditorState& s) {
  Labels out;
  for (const PaletteItem& i : palette_items(s)) out.push_back(i.label);
  return out;
}

// Each row holds an index into `items` and not the item itself, so the same vector must be used
// for matching and for looking the labels up. The result is in ranked order, not table order.
Labels matched(const EditorState& s, std::string_view query) {
  const std::vector<PaletteItem> items = palette_items(s);
  Labels out;
  for (const PaletteRow& r : palette_matches(items, query)) out.push_back(items[r.item].label);
  return out;
}

// Compares whole labels: "Play" is not found through a longer label that contains it.
bool has(const Labels& l, std::string_view label) { return std::find(l.begin(), l.end(), label) != l.end(); }

TEST(PaletteItems, TheTableAndItsConditions) {
  FakeGame g;
  EditorState& s = g.state;
  const Labels none = item_labels(s);
  // An ASSERT, because the fixed indices below would read past the end of a shorter table. The sum
  // follows the table's order: 9 + 8 + 3 + 4 = 24 rows come first, so the 16 Add entries fill 24
  // to 39 and Close is row 40.
  ASSERT_EQ(none.size(), 9 + 8 + 3 + 4 + 16 + 1u) << "commands, tools, shading, Add entries and Close";
  EXPECT_EQ(none[9], "Full Layout");
  EXPECT_EQ(none[16], "Play");
  EXPECT_EQ(none.back(), "Close the Editor");
  // With nothing selected and no terrain these rows are left out of the table altogether.
  for (const char* absent : {"Agent", "Focus", "Duplicate", "Hide or Show", "Delete", "New Script", "Sculpt Terrain"})
    EXPECT_FALSE(has(none, absent)) << absent;
  EXPECT_EQ(none[24], "Add Cube") << "the primitives first";
  EXPECT_EQ(none[38], "Add Point Light");
  EXPECT_EQ(none[39], "Add Spot Light");

  // Playing and the Full layout swap a label rather than add a row: "Play" becomes "Pause" and
  // "Full Layout" becomes "Simple Layout".
  s.playing = true;
  s.project_has_terrain = true;
  s.prefs.layout = EditorLayout::Full;
  s.select_entity(true, 7);
  // Outliner entities become the last rows, in their own order. The first has no name, so its
  // label is made from its id; the second is a light, which decides its icon.
  s.outliner_entities = {{"", "cube", 7, true, EntityKind::Plain}, {"Lamp", "sphere", 8, true, EntityKind::Light}};
  const Labels waiting = item_labels(s);
  EXPECT_TRUE(has(waiting, "Pause") && has(waiting, "Simple Layout") && has(waiting, "Paint Terrain"));
  EXPECT_TRUE(has(waiting, "Focus") && has(waiting, "Hide or Show"));
  EXPECT_FALSE(has(waiting, "New Script")) << "not before the snapshot arrived";
  const std::vector<PaletteItem> items = palette_items(s);
  EXPECT_EQ(items[items.size() - 2].label, "Entity 7");
  EXPECT_EQ(items[items.size() - 2].detail, "#7 cube");
  EXPECT_EQ(items.back().icon, glyph_text(0xE90F));
  EntitySnapshot snap;
  // The id matches the selection, and `prefab` is still empty, which is the state that offers
  // "Make Prefab".
  snap.id = 7;
  s.selection_snapshot = snap;
  EXPECT_TRUE(has(item_labels(s), "Make Prefab"));
  EXPECT_FALSE(has(item_labels(s), "Apply to Prefab"));
  s.selection_snapshot->prefab = "enemies/guard";
  const Labels prefab = item_labels(s);
  EXPECT_TRUE(has(prefab, "New Script") && has(prefab, "Apply to Prefab") && has(prefab, "Unlink Prefab"));
  EXPECT_FALSE(has(prefab, "Make Prefab"));
}

TEST(PaletteItems, ScoresAndTheirStableOrder) {
  FakeGame g;
  EditorState& s = g.state;
  s.select_entity(true, 7);
  EntitySnapshot snap;
  snap.id = 7;
  snap.prefab = "guard";
  s.selection_snapshot = snap;
  // Six labels have "to" at the start of a later word and score 2; "Inspector" and "Close the
  // Editor" have it inside a word and score 1. Equal scores keep table order, so the tools stay
  // ahead of "Add Torus".
  EXPECT_EQ(matched(s, "to"), (Labels{"Apply to Prefab", "Revert to Prefab", "Move Tool", "Rotate Tool", "Scale Tool",
                                      "Add Torus", "Inspector", "Close the Editor"}));
  EXPECT_EQ(matched(s, "ool"), (Labels{"Move Tool", "Rotate Tool", "Scale Tool"}));
  EXPECT_TRUE(matched(s, "tool x").empty());
  EXPECT_EQ(matched(s, "  ").size(), palette_items(s).size()) << "a blank query keeps the table";
  // A score of 3 is a match at the label's start, 2 at the start of a later word and 1 inside a
  // word; `nullopt` is no match. A space or a hyphen starts a new word, and case is ignored beyond
  // ASCII too.
  struct Case {
    std::string_view label, query;
    std::optional<int> score;
  };
  const Case cases[] = {
      {"Torus", "to", 3},         {"Add Torus", "TO", 2},    {"Inspector", "to", 1}, {"View: Lit", "lit", 2},
      {"View: Lit", ": l", 1},    {"Cube", "x", std::nullopt}, {"\u00c9tage", "\u00e9t", 3},
      {"a-b", "b", 2},            {"ab", "b", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(palette_score(c.label, c.query), c.score) << c.label << " / " << c.query;
}

TEST(PaletteActions, EachActionsEffect) {
  FakeGame g;
  EditorState& s = g.state;
  ActionQueue q;
  // The first number picks the place (0 bottom dock, 1 right dock, 2 left dock, 4 the Docs view)
  // and the second the tab in it.
  run_palette_action(s, palette::ShowPanel{0, 1}, q);
  EXPECT_EQ(s.bottom_dock_tab, 1);
  EXPECT_TRUE(s.bottom_dock_requested);
  run_palette_action(s, palette::ShowPanel{1, 2}, q);
  EXPECT_TRUE(s.right_dock_open && s.right_dock_tab == 2);
  run_palette_action(s, palette::ShowPanel{2, 0}, q);
  EXPECT_FALSE(s.left_dock_open);
  run_palette_action(s, palette::ShowPanel{4, 0}, q);
  EXPECT_EQ(s.view, EditorView::Docs);
  s.view = EditorView::Scene;
  s.editing = true;
  s.terrain_tool_active = s.project_has_terrain = true;
  s.terrain_tool_paint = true;
  // The ring is a marker: it is still there afterwards only if choosing the tool already in use
  // leaves the terrain state alone.
  s.terrain.brush_ring = {{1, 2, 3}};
  run_palette_action(s, palette::TerrainTool{true}, q);
  EXPECT_FALSE(s.terrain.brush_ring.empty()) << "painting already: nothing changes";
  run_palette_action(s, palette::GizmoTool{GizmoMode::Scale}, q);
  EXPECT_EQ(s.gizmo_mode, GizmoMode::Scale);
  EXPECT_FALSE(s.terrain_tool_active) << "a gizmo tool ends the terrain tool";
  run_palette_action(s, palette::Shading{ShadingMode::Wireframe}, q);
  EXPECT_EQ(s.shading, ShadingMode::Wireframe);
  run_palette_action(s, palette::ToggleHidden{}, q);
  // The queue has not been cleared since the test began, so this also shows that the actions above
  // changed the state directly and queued nothing.
  EXPECT_TRUE(q.empty()) << "no snapshot: Hide or Show does nothing";

  engine::Camera camera;
  camera.position = {0, 0, 0};
  camera.yaw = camera.pitch = 0;
  s.view_camera = camera;
  s.mesh_names = {"tree"};
  // The description goes in as a null value and is built from the label when the action runs: "Add
  // Stairs" gives the mesh "stairs", while "Add tree" names an entry of `mesh_names`.
  for (const char* label : {"Add Stairs", "Add tree", "Add Spot Light"})
    run_palette_action(s, palette::Editor{action::AddEntity{json::Value(), label}}, q);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(std::get<action::AddEntity>(q[0]).description.find("mesh")->as_string(), "stairs");
  EXPECT_EQ(std::get<action::AddEntity>(q[1]).description.find("mesh")->as_string(), "tree");
  EXPECT_TRUE(std::get<action::AddEntity>(q[2]).description.find("light"));
  EXPECT_EQ(std::get<action::AddEntity>(q[2]).label, "Add Spot Light");
  q.clear();
  // Selecting is queued for later, but the request to frame the entity is set on the state at
  // once, with the entity's id.
  run_palette_action(s, palette::SelectEntity{9}, q);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(std::get<action::SelectOnly>(q[0]).id, 9u);
  EXPECT_TRUE(s.frame_request);
  EXPECT_EQ(s.frame_request_entity, 9u);
}

TEST(PaletteActions, SetLayoutSavesThePreferences) {
  FakeGame g;
  EditorState& s = g.state;
  // The process id keeps test runs going on at the same time out of each other's directory; the
  // removal below clears what an earlier process with the same id left.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("hv-palette-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  s.prefs_path = dir / "editor.json";
  // Set beforehand so that the change to Full can be seen to reset it.
  s.bottom_dock_requested = true;
  ActionQueue q;
  run_palette_action(s, palette::SetLayout{false}, q);
  EXPECT_FALSE(std::filesystem::exists(*s.prefs_path)) << "already simple";
  run_palette_action(s, palette::SetLayout{true}, q);
  EXPECT_EQ(s.prefs.layout, EditorLayout::Full);
  EXPECT_FALSE(s.bottom_dock_requested);
  EXPECT_TRUE(std::filesystem::exists(*s.prefs_path));
  // Reached even when a check above fails, since EXPECT does not leave the test as ASSERT would.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hv::editor
