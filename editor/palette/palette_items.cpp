/*
 * Builds the palette's table of commands and entities, scores the labels against a query, and
 * carries out the row that was chosen. Each item carries its action as a variant, so the table can
 * be rebuilt freely and nothing happens until run_palette_action receives one. That function
 * either writes view state such as docks, tools and shading directly, or pushes an editor action
 * onto the queue. Add entries travel with only a label, which is resolved to a mesh or light, and
 * placed using the camera, when they run.
 */
#include "editor/palette/palette_items.h"

#include <algorithm>

#include "code/text/unicode.h"
#include "editor/outliner/outliner_rows.h"
#include "editor/state/focus_action.h"
#include "editor/values/add_items.h"
#include "platform/text/lower_case.h"
#include "platform/text/white_space.h"

namespace hv::editor {

namespace {

using namespace palette;

// Decides where words begin and end in palette_score: anything that is neither alphabetic nor
// numeric separates them.
bool palette_alnum(char32_t c) { return code::is_alphabetic(c) || code::is_numeric(c); }

PaletteItem command_item(std::string label, char32_t icon, PaletteAction action, std::string shortcut = {}) {
  return {std::move(label), "", glyph_text(icon), std::move(action), std::move(shortcut)};
}

std::string entity_icon(const EntitySummary& e) {
  switch (e.kind) {
    case EntityKind::Light: return glyph_text(0xE90F);
    case EntityKind::Behaviour: return glyph_text(0xF0D3);
    case EntityKind::Scripted: return glyph_text(0xE86F);
    case EntityKind::Plain: break;
  }
  return primitive_icon(e.mesh);
}

// The Add entry's kind from its label: the text after "Add ".
AddItem resolve_add_kind(const EditorState& s, std::string_view label) {
  const size_t at = label.find("Add ");
  const std::string part = at == std::string_view::npos ? std::string() : std::string(label.substr(at + 4));
  if (part == "Spot Light") return LightItem::Spot;
  if (part == "Point Light") return LightItem::Point;
  for (const std::string& n : mesh_name_choices(s.mesh_names))
    if (mesh_kind_label(n) == part) return MeshItem{n};
  return MeshItem{part};
}

}  // namespace

// The order here matters: palette_matches keeps it among equal scores, so commands come before
// entities that match equally well, and an empty query lists the table as it stands.
std::vector<PaletteItem> palette_items(const EditorState& s) {
  std::vector<PaletteItem> out;
  out.reserve(64 + s.outliner_entities.size());
  out.push_back(command_item("Assets", 0xE72C, ShowPanel{0, 0}));
  out.push_back(command_item("Output", 0xEB8E, ShowPanel{0, 1}));
  out.push_back(command_item("Profiler", 0xF190, ShowPanel{0, 2}));
  out.push_back(command_item("Inspector", 0xE429, ShowPanel{1, 0}));
  out.push_back(command_item("World", 0xE80B, ShowPanel{1, 1}));
  out.push_back(command_item("Project", 0xE8B8, ShowPanel{1, 2}));
  out.push_back(command_item("Outliner", 0xE97A, ShowPanel{2, 0}));
  out.push_back(command_item("Workshop", 0xE86F, ShowPanel{3, 0}, "Ctrl+Shift+E"));
  out.push_back(command_item("Docs", 0xEA19, ShowPanel{4, 0}));
  if (s.chat) out.push_back(command_item("Agent", 0xE8AF, ShowPanel{1, 3}, "Ctrl+L"));
  const bool full = s.prefs.layout == EditorLayout::Full;
  // The label names the layout the command switches to, not the current one.
  out.push_back(command_item(std::string(full ? "Simple" : "Full") + " Layout", 0xE66B, SetLayout{!full}));
  out.push_back(command_item("Save", 0xE161, Editor{action::SaveScene{}}, "Ctrl+S"));
  out.push_back(command_item("Undo", 0xE166, Editor{action::Undo{}}, "Ctrl+Z"));
  out.push_back(command_item("Redo", 0xE15A, Editor{action::Redo{}}, "Ctrl+Y"));
  out.push_back(command_item("Export Game", 0xF720, Editor{action::ExportGame{}}));
  out.push_back(command_item("Invite People", 0xF0D3, Editor{action::OpenCollabInvite{}}));
  out.push_back(command_item("Join Project", 0xE250, Editor{action::OpenJoinDialog{}}));
  out.push_back(command_item(s.playing ? "Pause" : "Play", s.playing ? 0xE034 : 0xE037, Editor{action::TogglePlaying{}}));
  if (s.has_selection) {
    out.push_back(command_item("Focus", 0xE3B4, Focus{}, "F"));
    out.push_back(command_item("Duplicate", 0xE14D, Editor{action::Duplicate{}}, "Ctrl+D"));
    out.push_back(command_item("Hide or Show", 0xE8F5, ToggleHidden{}, "H"));
    out.push_back(command_item("Delete", 0xE92E, Editor{action::Delete{}}, "Del"));
    // The snapshot can belong to another entity than the current selection, so the script and
    // prefab commands appear only when the ids agree. The prefab requests take their id from the
    // snapshot.
    if (s.selection_snapshot && s.selection_snapshot->id == s.selected_id) {
      const EntitySnapshot& snap = *s.selection_snapshot;
      out.push_back(command_item("New Script", 0xE86F, Editor{action::NewScript{s.selected_id}}));
      // A linked entity gets the three commands that act on its link; an unlinked one can only be
      // made into a prefab.
      if (!snap.prefab.empty()) {
        out.push_back(command_item("Apply to Prefab", 0xE72C, Editor{entity_action_request("apply", snap)}));
        out.push_back(command_item("Revert to Prefab", 0xE72C, Editor{entity_action_request("revert", snap)}));
        out.push_back(command_item("Unlink Prefab", 0xE72C, Editor{entity_action_request("unlink", snap)}));
      } else {
        out.push_back(command_item("Make Prefab", 0xE72C, Editor{entity_action_request("make", snap)}));
      }
    }
  }
  out.push_back(command_item("Move Tool", 0xE89F, GizmoTool{GizmoMode::Move}, "W"));
  out.push_back(command_item("Rotate Tool", 0xE41A, GizmoTool{GizmoMode::Rotate}, "E"));
  out.push_back(command_item("Scale Tool", 0xF1CE, GizmoTool{GizmoMode::Scale}, "R"));
  if (s.project_has_terrain) {
    out.push_back(command_item("Sculpt Terrain", 0xE564, TerrainTool{false}));
    out.push_back(command_item("Paint Terrain", 0xE3AE, TerrainTool{true}));
  }
  constexpr std::array<const char*, 4> shadings = {"Lit", "Lighting", "Wireframe", "Collision"};
  // The index is cast straight to ShadingMode, so the names must stay in the order of the enum's
  // values.
  for (size_t i = 0; i < shadings.size(); ++i)
    out.push_back(command_item(std::string("View: ") + shadings[i], 0xE40A, Shading{ShadingMode(i)}));
  std::vector<AddItem> kinds;
  for (std::string& n : mesh_name_choices(s.mesh_names)) kinds.push_back(MeshItem{std::move(n)});
  kinds.push_back(LightItem::Point);
  kinds.push_back(LightItem::Spot);
  for (const AddItem& k : kinds) {
    const std::string label = "Add " + add_item_label(k);
    // The empty value is a placeholder for the entity's description, which run_palette_action
    // fills in from the label.
    out.push_back({label, "", add_item_icon(k), Editor{action::AddEntity{json::Value(), label}}, ""});
  }
  out.push_back(command_item("Close the Editor", 0xE5CD, Editor{action::CloseEditor{}}, "F2"));
  // Id and mesh go into the detail text, which is displayed but not scored, so a query finds an
  // entity by its display name alone.
  for (const EntitySummary& e : s.outliner_entities)
    out.push_back({display_name(e), "#" + std::to_string(e.id) + " " + e.mesh, entity_icon(e), SelectEntity{e.id}, ""});
  return out;
}

// Both texts are compared in lower case. For "Move Tool", "mo" scores 3, "to" scores 2 and "oo"
// scores 1. The word test looks at one word at a time, so "to prefab" on "Apply to Prefab" scores
// only 1, through the substring test.
std::optional<int> palette_score(std::string_view label, std::string_view query) {
  const std::string q = to_lowercase_text(trim_white_space(query));
  if (q.empty()) return 0;
  const std::string l = to_lowercase_text(label);
  if (l.starts_with(q)) return 3;
  for (size_t i = 0; i < l.size();) {
    // The word at i: the run of letters and digits from here.
    size_t end = i;
    while (end < l.size()) {
      const code::TextChar c = code::char_at(l, end);
      if (!palette_alnum(c.c)) break;
      end += c.len;
    }
    if (end > i && std::string_view(l).substr(i, end - i).starts_with(q)) return 2;
    // The next check runs after the next character that is not a letter or digit.
    while (i < l.size()) {
      const code::TextChar c = code::char_at(l, i);
      i += c.len;
      if (!palette_alnum(c.c)) break;
    }
  }
  if (l.find(q) != std::string::npos) return 1;
  return std::nullopt;
}

// The sort has to be stable to keep table order among equal scores. PaletteRow::item indexes the
// given items, so the two vectors must be used together.
std::vector<PaletteRow> palette_matches(const std::vector<PaletteItem>& items, std::string_view query) {
  std::vector<PaletteRow> rows;
  rows.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    if (const std::optional<int> score = palette_score(items[i].label, query)) rows.push_back({i, *score});
  std::stable_sort(rows.begin(), rows.end(), [](const PaletteRow& a, const PaletteRow& b) { return a.score > b.score; });
  return rows;
}

action::PrefabCommand entity_action_request(std::string_view name, const EntitySnapshot& snapshot) {
  json::Value args = json::Value::object();
  args.set("action", name);
  args.set("id", snapshot.id);
  return action::PrefabCommand{std::move(args)};
}

void run_palette_action(EditorState& s, const PaletteAction& chosen, ActionQueue& actions) {
  // Without a view camera, a default one serves for placing new entities and for focusing.
  const engine::Camera camera = s.view_camera.value_or(engine::Camera{});
  if (const auto* a = std::get_if<ShowPanel>(&chosen)) {
    switch (a->group) {
      case 0:
        s.bottom_dock_open = 1;
        s.bottom_dock_tab = a->value;
        s.bottom_dock_requested = true;
        // Tab 1 is Output; opening it marks the error lines present now as seen.
        if (a->value == 1) s.errors_seen = s.error_lines.size();
        return;
      case 1:
        s.right_dock_open = true;
        s.right_dock_tab = a->value;
        return;
      // Unlike the other panels this one toggles, so choosing Outliner again closes the left dock.
      case 2: s.left_dock_open = !s.left_dock_open; return;
      case 3: s.view = EditorView::Workshop; return;
      default: s.view = EditorView::Docs; return;
    }
  }
  if (const auto* a = std::get_if<SetLayout>(&chosen)) {
    const bool full = s.prefs.layout == EditorLayout::Full;
    // Returns before the save when the layout is already the wanted one.
    if (a->full == full) return;
    s.prefs.layout = a->full ? EditorLayout::Full : EditorLayout::Simple;
    s.bottom_dock_requested = false;
    s.save_editor_layout();
    return;
  }
  if (const auto* a = std::get_if<Editor>(&chosen)) {
    // An AddEntity must not be queued as it stands, because its description is still empty. It is
    // rebuilt here from its label and the current camera.
    if (const auto* add = std::get_if<action::AddEntity>(&a->action)) {
      const AddItem kind = resolve_add_kind(s, add->label);
      actions.push_back(action::AddEntity{new_entity_description(kind, camera), add->label});
      return;
    }
    actions.push_back(a->action);
    return;
  }
  if (std::holds_alternative<Focus>(chosen)) {
    if (auto move = focus_selection_action(s, camera.yaw, camera.pitch)) actions.push_back(*move);
    return;
  }
  if (std::holds_alternative<ToggleHidden>(chosen)) {
    // Nothing is queued unless the selection has a snapshot.
    if (s.selection_snapshot) actions.push_back(action::ToggleVisibility{});
    return;
  }
  if (const auto* a = std::get_if<GizmoTool>(&chosen)) {
    s.gizmo_mode = a->mode;
    // The gizmo mode is set in any case, but the terrain tool is put away only while it is in use
    // in the scene view. Its brush ring and preview key go with it, so neither outlives the tool.
    if (s.editing && s.view == EditorView::Scene && s.terrain_tool_active && s.project_has_terrain) {
      s.terrain_tool_active = false;
      s.terrain.brush_ring.clear();
      s.preview_key.reset();
    }
    return;
  }
  if (const auto* a = std::get_if<TerrainTool>(&chosen)) {
    // Choosing the tool already in use keeps its ring and preview; switching between sculpt and
    // paint resets both.
    if (s.terrain_tool_active && s.terrain_tool_paint == a->paint) return;
    s.terrain_tool_active = true;
    s.terrain_tool_paint = a->paint;
    s.terrain.brush_ring.clear();
    s.preview_key.reset();
    return;
  }
  if (const auto* a = std::get_if<Shading>(&chosen)) {
    s.shading = a->mode;
    return;
  }
  if (const auto* a = std::get_if<SelectEntity>(&chosen)) {
    actions.push_back(action::SelectOnly{a->id});
    s.frame_request = true;
    // The id is stored separately because SelectOnly is merely queued at this point, and
    // s.selected_id may still name the previous selection.
    s.frame_request_entity = a->id;
  }
}

}  // namespace hv::editor
