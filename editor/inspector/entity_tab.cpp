/*
 * Draws the inspector's tab for the selected entity and turns what the user does there into queued
 * actions. The rows write straight into the selection's snapshot, and once the last section is
 * drawn the snapshot is compared with the selection's base, so one edit action carries whatever
 * differs. Buttons such as Duplicate, Apply or Open queue their own actions as they are pressed.
 * Most rows come from the engine's field table: a section filters the table, and each field's
 * member type picks its widget.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "editor/actions/run_actions.h"
#include "platform/core/overloaded.h"
#include "editor/inspector/entity_fields.h"
#include "editor/inspector/inspector.h"
#include "editor/inspector/rows.h"
#include "editor/state/focus_action.h"
#include "editor/values/add_items.h"
#include "engine/world/entity_build.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

// A row under the widget column: 80 points in, 4 between buttons.
void under_column() {
  // The spacing is taken off the dummy and given back by SameLine, so the next widget starts at 80
  // whatever the style in force: with a spacing of 4, 76 + 4.
  ImGui::Dummy({80 - ImGui::GetStyle().ItemSpacing.x, 1});
  ImGui::SameLine(0, ImGui::GetStyle().ItemSpacing.x);
}

void header_row(EditorState& s, EntitySnapshot& e) {
  const ui::Theme t = ui::ui_theme();
  EntityKind kind = EntityKind::Plain;
  // The kind is the entity list's, not worked out from the snapshot. An entity the list doesn't
  // hold stays Plain and gets the icon of its mesh.
  for (const EntitySummary& row : s.outliner_entities)
    if (row.id == e.id) kind = row.kind;
  const KindGlyph icon = kind_glyph(kind, e.mesh, t);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 6});
  const ui::KitFont icon_font = ui::kit_font(ui::FontFamily::MaterialIcons, 16);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({16, 26});
  ui::aligned_text(ImGui::GetWindowDrawList(), at.x + 8, at.y + 13, ui::Align::Centre, icon.glyph, icon_font,
                   ui::col32(icon.colour));
  ImGui::SameLine();
  const std::string id_text = "#" + std::to_string(e.id);
  // Room for the id is estimated at 7.5 points a character plus 8, so "#42" leaves the name field
  // 30.5 points short of the full width. The field never goes below 80, even in a narrow panel.
  const float width = std::max(80.0f, ImGui::GetContentRegionAvail().x - (float(id_text.size()) * 7.5f + 8));
  ui::text_field(e.name, {.width = width, .hint = "Unnamed", .id_text = "halvern-editor-name"});
  note_spot("Name");
  ImGui::SameLine();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 5);
  caption(id_text, 12, t.faint);
  ImGui::PopStyleVar();
}

void actions_row(EditorState& s, const EntitySnapshot& e, const std::optional<EditorAction>& framing,
                 ActionQueue& actions) {
  // Duplicate and Delete wait for the selection's JSON. Focus doesn't, but its click queues an
  // action only when there is a framing one.
  const bool described = s.selected_json.has_value();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 6});
  if (panel_button("Focus", int(ui::ButtonKind::Secondary), true, "Frame (F)") && framing) actions.push_back(*framing);
  ImGui::SameLine();
  if (panel_button("Duplicate", int(ui::ButtonKind::Secondary), described, "Ctrl+D")) actions.push_back(action::Duplicate{});
  ImGui::SameLine();
  if (panel_button("Delete", int(ui::ButtonKind::Danger), described, "Del")) actions.push_back(action::Delete{});
  ImGui::PopStyleVar();
  (void)e;
}

// The arguments of a prefab command: `what` is the verb ("apply", "revert", "unlink" or "make")
// and `id` the entity it acts on.
json::Value prefab_args(std::string_view what, uint64_t id) {
  json::Value args = json::Value::object();
  args.set("action", what);
  args.set("id", id);
  return args;
}

void prefab_row(EditorState& s, const EntitySnapshot& e, ActionQueue& actions) {
  const ui::Theme t = ui::ui_theme();
  const float h = row_height();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 6});
  if (!e.prefab.empty()) {
    row_label_cell(h, "Prefab", t.muted);
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (h - 16) / 2);
    caption(e.prefab, 12, t.text);
    under_column();
    struct Link {
      const char* label;
      const char* what;
      const char* tip;
    };
    const Link links[] = {{"Apply", "apply", "Copy this entity's overrides into the prefab"},
                          {"Revert", "revert", "Drop this entity's overrides"},
                          {"Unlink", "unlink", "Keep the entity and forget the prefab"}};
    for (const Link& l : links) {
      // Compares pointers, not text. That is enough here, since both sides come from the same
      // array: only the first link equals links[0], and it alone starts the row without SameLine.
      if (l.what != links[0].what) ImGui::SameLine();
      if (panel_button(l.label, int(ui::ButtonKind::Quiet), true, l.tip))
        actions.push_back(action::PrefabCommand{prefab_args(l.what, e.id)});
    }
  } else {
    row_label_cell(h, "Prefab", t.muted);
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (h - 22.0f) / 2);
    // The tip names the file from the name as it stands in the snapshot, so it follows typing:
    // "Crate" gives prefabs/Crate.json, and an unnamed entity shows the placeholder.
    const std::string tip = "Write prefabs/" + (e.name.empty() ? std::string("<name>") : e.name) + ".json from this entity";
    if (panel_button("Make Prefab", int(ui::ButtonKind::Secondary), s.selected_json.has_value(), tip))
      actions.push_back(action::PrefabCommand{prefab_args("make", e.id)});
  }
  ImGui::PopStyleVar();
  ImGui::Dummy({0, 4});
}

// The names offered, with the current one added when the list lacks it.
std::vector<std::string> with_current(std::vector<std::string> names, const std::string& current) {
  // Without this, a value missing from the project's list would find no index in name_choice_row,
  // and the box would show the first name as if it were the current one.
  if (std::find(names.begin(), names.end(), current) == names.end()) names.push_back(current);
  return names;
}

bool name_choice_row(std::string_view label, std::string_view id, std::string& target,
                     const std::vector<std::string>& names) {
  // Stays 0 when `target` isn't in `names`, so callers pass a list that holds it. `target` is
  // written only when the box reports a pick.
  size_t index = 0;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == target) {
      index = i;
      break;
    }
  return custom_row(label, [&] {
    std::vector<std::string> displays = names;
    if (!combo_box(id, label, index, displays, ImGui::GetContentRegionAvail().x)) return false;
    target = names[index];
    return true;
  });
}

// A text field that picks from a project list: meshes and materials offer
// the current value too; a script is shown by its path, "None" for none.
bool list_row(EditorState& s, const engine::EntityField& f, std::string& text) {
  switch (f.list) {
    case engine::FieldList::Meshes:
      return name_choice_row(f.label, f.widget_id, text, with_current(mesh_name_choices(s.mesh_names), text));
    case engine::FieldList::Materials: {
      // "mesh" is offered first, and a project material of that name is skipped below so that it
      // isn't listed twice.
      std::vector<std::string> materials{"mesh"};
      for (const std::string& m : s.material_names)
        if (m != "mesh") materials.push_back(m);
      return name_choice_row(f.label, f.widget_id, text, with_current(materials, text));
    }
    case engine::FieldList::Scripts: {
      // The pick is compared with the path as shown, not with the stored text. A stored "door"
      // shows as "scripts/door"; picking that again returns false and leaves "door" as it was, so
      // the longer spelling doesn't count as an edit.
      const std::string shown = script_path_of(text);
      std::string picked = shown;
      if (!choice_row(f.label, f.widget_id, picked, choice_options("None", s.project_lists.scripts, shown)) ||
          picked == shown)
        return false;
      text = picked;
      return true;
    }
    case engine::FieldList::None: break;
  }
  return text_row(f.label, text, {}, f.widget_id);
}

// One field's row, as its type says; true when the user changed it.
bool field_row(EditorState& s, EntitySnapshot& e, const engine::EntityField& f) {
  using S = EntitySnapshot;
  // f.member holds a pointer to one of the snapshot's members, and its type chooses the handler. A
  // new member type in the table needs a handler here, or the visit doesn't compile.
  return std::visit(
      Overloaded{
          [&](std::string S::*m) { return list_row(s, f, e.*m); },
          [&](float S::*m) { return number_row(f.label, f.name, e.*m, f.speed, f.range, f.tooltip); },
          [&](uint32_t S::*m) { return whole_row(f.label, f.name, e.*m, f.speed, f.range, f.tooltip); },
          [&](Vec3f S::*m) { return vector_row(f.label, f.name, e.*m, f.speed); },
          [&](Rgb8 S::*m) { return colour_row(f.label, f.name, e.*m); },
          [&](bool S::*m) {
            // A bool with named choices is shown as a list instead of a switch: index 0 is false
            // and 1 is true.
            if (f.choices.empty()) return switch_row(f.label, f.name, e.*m);
            uint64_t index = e.*m ? 1 : 0;
            if (!index_row(f.label, f.name, f.widget_id, index, {f.choices.begin(), f.choices.end()})) return false;
            e.*m = index == 1;
            return true;
          },
          [&](uint64_t S::*m) {
            return index_row(f.label, f.name, f.widget_id, e.*m, {f.choices.begin(), f.choices.end()});
          },
          [&](uint8_t S::*m) {
            // Any value other than kShadowsOn reads as off. The byte is written only when the
            // switch is flipped, so drawing the row doesn't change it.
            bool on = e.*m == engine::kShadowsOn;
            if (!switch_row(f.label, f.name, on)) return false;
            e.*m = on ? engine::kShadowsOn : engine::kShadowsOff;
            return true;
          },
      },
      f.member);
}

// The rows of one section the entity has now: the short Look keeps its
// own rows, a point light has no cone, and without a body only Body shows.
void section_rows(EditorState& s, EntitySnapshot& e, engine::FieldSection section, bool all) {
  for (const engine::EntityField& f : engine::entity_fields()) {
    if (f.section != section || (!all && !f.look) || (f.spot_only && !e.light_is_spot)) continue;
    if (f.needs_body && e.body == 0) continue;
    // The result isn't needed, as edits are found later by comparing snapshots. The tests above
    // read the snapshot being edited, so giving the entity a body here already shows the
    // needs_body rows further down the table in this frame.
    field_row(s, e, f);
  }
}

void scale_tools(EditorState& s, EntitySnapshot& e) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 6});
  under_column();
  // Read once, so that the glyph, the tooltip and the highlight agree for this frame; a click
  // shows in the next.
  const bool together = s.scale_together;
  if (ui::text_icon_button({.glyph = ui::icon_glyph(together ? 0xE250 : 0xE16F),
                            .tooltip = together ? "Scale together: on" : "Scale together: off",
                            .size = 30,
                            .highlighted = together})
          .clicked)
    s.scale_together = !together;
  ImGui::SameLine();
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
  if (panel_button("Reset", int(ui::ButtonKind::Quiet), true, "Reset Rotation and Scale", 0xF053)) {
    // Changes only the snapshot and leaves the position alone. It reaches the entity through the
    // same comparison as a typed value.
    e.rotation = {0, 0, 0};
    e.scale = {1, 1, 1};
  }
  ImGui::PopStyleVar();
}

void transform_section(EditorState& s, EntitySnapshot& e) {
  section(s.collapsed_sections, "Transform", [&] {
    // Copied before the rows are drawn, since they write into e.scale and the axis that changed
    // could not be told afterwards.
    const Vec3f old_scale = e.scale;
    section_rows(s, e, engine::FieldSection::Transform, true);
    // Must come before scale_tools. Run after it, a Reset from {2, 4, 1} would be taken for x
    // going from 2 to 1, and the ratio 0.5 would give {1, 2, 0.5} instead of {1, 1, 1}.
    if (s.scale_together) e.scale = scale_together(old_scale, e.scale);
    scale_tools(s, e);
  });
}

void light_section(EditorState& s, EntitySnapshot& e) {
  section(s.collapsed_sections, "Light", [&] {
    bool has_light = e.light_shadows != engine::kNoLight;
    // Whether there is a light is kept in light_shadows itself. A flip either way resets the other
    // light fields too, so switching off and on again doesn't bring back the old colour or range.
    // The switch has updated has_light by now, so the rows below follow in the same frame.
    if (switch_row("Enabled", "Emits Light", has_light)) reset_light_fields(e, has_light);
    if (has_light) section_rows(s, e, engine::FieldSection::Light, true);
  });
}

void script_buttons(EditorState& s, const EntitySnapshot& e, ActionQueue& actions) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 6});
  under_column();
  if (!e.script.empty()) {
    // The Workshop is given the full path, so a script stored without a folder opens under
    // "scripts/".
    if (panel_button("Open", int(ui::ButtonKind::Quiet), true, {}, 0xE86F))
      actions.push_back(action::OpenInWorkshop{script_path_of(e.script)});
    ImGui::SameLine();
  }
  const std::string tip = "Write " + new_script_path(s, e.id) + " and attach it";
  if (panel_button("New Script", int(ui::ButtonKind::Quiet), true, tip)) actions.push_back(action::NewScript{e.id});
  ImGui::PopStyleVar();
}

}  // namespace

void draw_entity_tab(EditorState& s, float yaw, float pitch, ActionQueue& actions) {
  const ui::Theme t = ui::ui_theme();
  const std::optional<EditorAction> framing = focus_selection_action(s, yaw, pitch);
  // Both are needed: the snapshot is what the rows edit, and the base is what it is compared with
  // at the end. Until both are there no row is drawn and no action queued.
  if (!s.selection_snapshot || !s.selection_base) {
    if (s.has_selection) {
      caption("Loading...", 12, t.faint);
    } else {
      ImGui::Dummy({0, 4});
      caption("Nothing Selected", 13, t.muted);
    }
    return;
  }
  EntitySnapshot& e = *s.selection_snapshot;
  if (const std::string note = selection_note(s.multi_selection.size()); !note.empty()) {
    caption(note, 12, t.faint);
    ImGui::Dummy({0, 4});
  }
  header_row(s, e);
  actions_row(s, e, framing, actions);
  prefab_row(s, e, actions);
  transform_section(s, e);
  // Read before the All Fields header is drawn, so a click on it leaves this frame's sections
  // consistent and takes effect in the next. The Full layout shows everything and has no such
  // header.
  const bool all = s.prefs.layout == EditorLayout::Full || s.show_all_fields;
  section(s.collapsed_sections, all ? "Surface" : "Look",
          [&] { section_rows(s, e, engine::FieldSection::Surface, all); });
  light_section(s, e);
  if (s.prefs.layout != EditorLayout::Full) {
    ImGui::PushID("all-fields");
    const char* title = s.show_all_fields ? "Fewer Fields" : "All Fields";
    const bool flipped = ui::inspector_section(title, s.show_all_fields).clicked;
    note_spot(title);
    if (flipped) s.show_all_fields = !s.show_all_fields;
    ImGui::PopID();
  }
  if (all) section(s.collapsed_sections, "Physics", [&] { section_rows(s, e, engine::FieldSection::Physics, true); });
  section(s.collapsed_sections, "Gameplay", [&] {
    section_rows(s, e, engine::FieldSection::Gameplay, true);
    script_buttons(s, e, actions);
  });
  // Compared last, so that typed values, the light switch and Reset go out together in one action.
  // Nothing is queued when there are no changes. Actions from buttons pressed in this frame are
  // already ahead of it in the queue.
  if (std::optional<json::Value> changes = entity_changes_json(*s.selection_base, e))
    actions.push_back(action::EditEntity{std::move(*changes)});
}

}  // namespace hv::editor
