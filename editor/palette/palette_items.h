#pragma once
// The search palette's rows: the editor's commands, one Add entry per kind
// of new entity and every listed entity, rebuilt each frame from the state;
// their scores for a query; and what choosing one does.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "editor/state/editor_state.h"

namespace hv::editor {

namespace palette {
struct ShowPanel {
  uint8_t group = 0, value = 0;  // 0 bottom tab, 1 right tab, 2 outliner, 3 Workshop, 4 Docs
};
struct SetLayout {
  bool full = false;
};
struct Editor {
  EditorAction action;  // an AddEntity carries only its label until it runs
};
struct Focus {};
struct ToggleHidden {};
struct GizmoTool {
  GizmoMode mode = GizmoMode::Move;
};
struct TerrainTool {
  bool paint = false;
};
struct Shading {
  ShadingMode mode = ShadingMode::Lit;
};
struct SelectEntity {
  uint64_t id = 0;
};
}  // namespace palette

using PaletteAction = std::variant<palette::ShowPanel, palette::SetLayout, palette::Editor, palette::Focus,
                                   palette::ToggleHidden, palette::GizmoTool, palette::TerrainTool, palette::Shading,
                                   palette::SelectEntity>;

struct PaletteItem {
  std::string label;
  std::string detail;
  std::string icon;
  PaletteAction action;
  std::string shortcut;
};

std::vector<PaletteItem> palette_items(const EditorState& state);

// 3 the label starts with the query, 2 a word of it does, 1 it holds it
// anywhere, 0 for an empty query; none when it is dropped.
std::optional<int> palette_score(std::string_view label, std::string_view query);

struct PaletteRow {
  size_t item = 0;
  int score = 0;
};
// The kept items, highest score first, in table order among equals.
std::vector<PaletteRow> palette_matches(const std::vector<PaletteItem>& items, std::string_view query);

// Runs a chosen row's action against the state and the queue.
void run_palette_action(EditorState& state, const PaletteAction& action, ActionQueue& actions);

// The prefab command of a selection: {"action": name, "id": id}.
action::PrefabCommand entity_action_request(std::string_view name, const EntitySnapshot& snapshot);

}  // namespace hv::editor
