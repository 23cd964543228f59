/*
 * Draws the scene's entities as a list with a heading, an Add menu and, in the full layout, a
 * filter field. Each part starts at the cursor the one before it left, and the list comes last
 * because it takes all the height that remains. The rows are built anew every frame from the
 * editor state, and just those in the scrolled window are drawn. Edits to the scene go into the
 * action queue, while the filter text and the open groups are changed in the state directly.
 */
#include "editor/outliner/outliner_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "editor/chat/chat_session.h"
#include "editor/inspector/rows.h"
#include "editor/outliner/outliner_rows.h"
#include "editor/state/focus_action.h"
#include "editor/values/theme_places.h"
#include "ui/kit/kit.h"
#include "ui/widgets/badges_and_rows.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/outliner_row.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

// A popup's id is hashed with the window and id stack of the moment, so each of these must be
// opened and begun at the same level: the Add menu in the dock's window, the context menu in the
// rows' child window.
constexpr const char* kAddPopup = "##outliner-add";
constexpr const char* kContextPopup = "##outliner-context";

engine::Camera outliner_camera(const EditorState& s) { return s.view_camera.value_or(engine::Camera{}); }

void row_icon(const EntitySummary& e, ui::OutlinerRow& row) {
  switch (e.kind) {
    case EntityKind::Light: row.icon = glyph_text(0xE90F), row.icon_colour = theme_colour(Colour::IconLight); return;
    case EntityKind::Behaviour: row.icon = glyph_text(0xF0D3), row.icon_colour = theme_colour(Colour::IconBehaviour); return;
    case EntityKind::Scripted: row.icon = glyph_text(0xE86F), row.icon_colour = theme_colour(Colour::IconScript); return;
    // A plain entity has no icon of its own kind and takes one from its mesh below.
    case EntityKind::Plain: break;
  }
  row.icon = primitive_icon(e.mesh);
  row.icon_colour = theme_colour(Colour::IconMesh);
}

void outliner_header(EditorState& s, bool simple, float width) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float middle = o.y + 15;
  ui::aligned_text(painter, o.x + 12, middle, ui::Align::Left, simple ? "Scene" : "Outliner",
                   ui::ui_font(13, ui::FontWeight::Semibold), theme_col32(Colour::TextBright));
  if (simple) {
    // Counts all entities of the list, not the rows shown.
    ui::aligned_text(painter, o.x + width - 12, middle, ui::Align::Right, entity_count_text(s.outliner_entities.size()),
                     ui::kit_font(ui::FontFamily::Proportional, 12), theme_col32(Colour::TextFaint));
  } else {
    const ui::TextButton add{.label = "Add", .lead_icon = glyph_text(0xE145), .height = 26};
    // The button's width is worked out before it is drawn, because its left edge has to be placed
    // so that it ends 4 short of the right side.
    const float w = ui::text_size("Add", ui::text_style_font(ui::TextStyle::Button)).x + 16 + 6 + 20;
    ImGui::SetCursorScreenPos({o.x + width - 4 - w, o.y + 2});
    const ui::Response r = ui::text_button(add);
    if (r.clicked) {
      ImGui::OpenPopup(kAddPopup);
      // The position waits for the next window begun. That has to be the Add popup in
      // draw_outliner, so no other window may begin in between.
      ImGui::SetNextWindowPos({r.rect.min.x, r.rect.max.y});
    }
  }
  ImGui::SetCursorScreenPos({o.x, o.y + 30});
}

void add_button_or_filter(EditorState& s, bool simple, float width) {
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float inner = std::max(width - 24, 1.0f);
  if (simple) {
    ImGui::SetCursorScreenPos({o.x + 12, o.y});
    const bool clicked = ImGui::InvisibleButton("##outliner-add-wide", {inner, 32});
    // A held button drops the hover colour until it is let go.
    const bool hovered = ImGui::IsItemHovered() && !ImGui::IsItemActive();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddRectFilled(a, b, theme_col32(hovered ? Colour::PanelRaisedHover : Colour::PanelRaised), 3);
    painter->AddRect(a, b, theme_col32(Colour::StrokeSoft), 3, 0, 1);
    const float middle = (a.y + b.y) / 2;
    ui::aligned_text(painter, a.x + 12, middle, ui::Align::Left, glyph_text(0xE145),
                     ui::kit_font(ui::FontFamily::MaterialIcons, 16), theme_col32(Colour::TextBright));
    ui::aligned_text(painter, a.x + 36, middle, ui::Align::Left, "Add", ui::ui_font(13, ui::FontWeight::Medium),
                     theme_col32(Colour::TextBright));
    if (clicked) {
      ImGui::OpenPopup(kAddPopup);
      ImGui::SetNextWindowPos({a.x, b.y});
    }
    ImGui::SetCursorScreenPos({o.x, o.y + 32 + 8});
    return;
  }
  ImGui::SetCursorScreenPos({o.x + 12, o.y});
  // The field edits the state's text in place, and outliner_body runs after it, so typing counts
  // in the same frame.
  ui::text_field(s.outliner_filter, {.width = inner,
                                     .glyph = glyph_text(0xEF7A),
                                     .style = ui::IconStyle::Outlined,
                                     .hint = "Filter",
                                     .id_text = std::string("halvern-editor-search")});
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, ImGui::GetItemRectMax().y + 8});
  ImGui::SetCursorScreenPos({o.x, ImGui::GetCursorScreenPos().y});
}

// The entity's id lives in the storage of the rows' window, so both the storage and the key are
// fetched before BeginPopup; inside the popup they would be those of the popup's own window.
void outliner_context_menu(EditorState& s, ActionQueue& actions) {
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID("##outliner-context-entity");
  if (!ImGui::BeginPopup(kContextPopup)) return;
  const uint64_t id = uint64_t(memory->GetInt(key, 0)) | (uint64_t(uint32_t(memory->GetInt(key + 1, 0))) << 32);
  // Stands when the entity has left the list since the menu opened.
  bool visible = true;
  for (const EntitySummary& e : s.outliner_entities)
    if (e.id == id) visible = e.visible;
  // Duplicate and Delete carry no id and act on the selection, so the entries wait until the
  // clicked entity is selected and its values have arrived. After a secondary click on an
  // unselected row the menu can therefore open greyed out.
  const bool enabled = entity_selected(s, id) && s.selected_json.has_value();
  ImGui::BeginDisabled(!enabled);
  const auto entry = [&](char32_t icon, const char* label, bool danger) {
    const bool chosen = ui::menu_row(glyph_text(icon), label, danger).clicked && enabled;
    note_spot(label);
    if (chosen) ImGui::CloseCurrentPopup();
    return chosen;
  };
  // Without a camera the entry still closes the menu but queues nothing; the same goes when no
  // move comes back.
  if (entry(0xE3B4, "Focus (F)", false) && s.view_camera)
    if (auto move = focus_selection_action(s, s.view_camera->yaw, s.view_camera->pitch)) actions.push_back(*move);
  if (entry(0xE14D, "Duplicate (Ctrl+D)", false)) actions.push_back(action::Duplicate{});
  // One flag picks the icon, the label and the value sent, which is the opposite of the present
  // one.
  if (entry(visible ? 0xE8F5 : 0xE8F4, visible ? "Hide (H)" : "Show (H)", false))
    actions.push_back(action::SetVisibility{{{id, !visible}}});
  if (entry(0xE92E, "Delete (Del)", true)) actions.push_back(action::Delete{});
  ImGui::EndDisabled();
  ImGui::EndPopup();
}

// The storage holds 32-bit integers, so the id is split over two neighbouring keys: 0x100000002
// puts 2 in the first and 1 in the second. Call it in the window that draws the menu, with no row
// id on the stack.
void remember_context_entity(uint64_t id) {
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID("##outliner-context-entity");
  memory->SetInt(key, int(uint32_t(id)));
  memory->SetInt(key + 1, int(uint32_t(id >> 32)));
  ImGui::OpenPopup(kContextPopup);
}

void outliner_body(EditorState& s, ActionQueue& actions, float width) {
  const std::vector<OutlinerRowItem> items = outliner_rows(s);
  if (items.empty()) {
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // A blank filter means the scene itself is empty; otherwise the filter has hidden everything.
    ui::aligned_text(ImGui::GetWindowDrawList(), o.x + 8, o.y + 4 + 8, ui::Align::Left,
                     filter_blank(s.outliner_filter) ? "No Entities" : "No Matches",
                     ui::kit_font(ui::FontFamily::Proportional, 12), theme_col32(Colour::TextFaint));
    return;
  }
  const std::unordered_map<uint64_t, char> marks = review_marks(s.chat ? &s.chat->changes : nullptr);
  // The scroll sums below take this as the exact distance between rows, so it must agree with the
  // height outliner_row draws, and the vertical spacing must stay zero.
  const float h = ui::roomy_rows() ? 30 : 22;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
  const ImGuiIO& io = ImGui::GetIO();
  const bool adds = io.KeyCtrl || io.KeyShift;
  // Applied after the list is drawn, so that all rows of a frame come from the same set of open
  // groups.
  std::optional<std::string> toggled_group;
  // The row whose secondary click opens the menu, opened once the rows'
  // own ids are off the stack, where the menu is drawn.
  std::optional<uint64_t> context_for;
  if (ImGui::BeginChild("##outliner-rows", {width, std::max(ImGui::GetContentRegionAvail().y, 1.0f)}, false,
                        ImGuiWindowFlags_NoNavInputs)) {
    const float top = ImGui::GetScrollY(), bottom = top + ImGui::GetWindowHeight();
    // Rows wholly above the window are skipped. With rows of 22, a scroll of 50 and a height of
    // 200, first is 2 and last is 13, so rows 2 to 12 are drawn. Both are capped at the number of
    // items.
    const size_t first = std::min(items.size(), size_t(std::max(0.0f, std::floor(top / h))));
    const size_t last = std::min(items.size(), size_t(std::max(0.0f, std::ceil(bottom / h))) + 1);
    // Puts the first drawn row where it would be if all those above it had been drawn, 44 in that
    // example.
    ImGui::SetCursorPosY(float(first) * h);
    for (size_t i = first; i < last; ++i) {
      const OutlinerRowItem& item = items[i];
      // The index keeps rows with the same name apart.
      ImGui::PushID(int(i));
      ui::OutlinerRow row;
      row.depth = item.depth;
      if (item.group) {
        row.name = item.name;
        row.suffix = std::to_string(item.members.size());
        row.icon = glyph_text(0xE2C7);
        row.icon_colour = theme_colour(Colour::IconGroup);
        row.expand = item.expanded ? 1 : 0;
        // A group shows as hidden only when all its members are.
        row.visible = !item.all_hidden;
        if (std::optional<char> m = group_mark(item, s, marks)) row.mark = char32_t(*m);
        const ui::OutlinerRowResponse r = ui::outliner_row(row);
        // The eye is tested first, so a click on it does not also fold the group.
        if (r.visibility_clicked)
          actions.push_back(group_visibility(s, item));
        else if (r.clicked)
          toggled_group = item.name;
      } else {
        // The item holds an index into the state's list, which is good for this frame because the
        // items were built from that list above.
        const EntitySummary& e = s.outliner_entities[item.entity];
        row.name = display_name(e);
        row_icon(e, row);
        row.selected = entity_selected(s, e.id);
        row.visible = e.visible;
        if (const auto m = marks.find(e.id); m != marks.end()) row.mark = char32_t(m->second);
        const ui::OutlinerRowResponse r = ui::outliner_row(row);
        if (r.visibility_clicked) {
          actions.push_back(action::SetVisibility{{{e.id, !e.visible}}});
        } else if (r.clicked) {
          entity_row_clicked(s, e.id, adds, actions);
        } else if (r.context_clicked) {
          // A secondary click inside a selection keeps it whole; outside it, the clicked entity
          // becomes the selection once the action runs.
          if (!row.selected) actions.push_back(action::SelectOnly{e.id});
          context_for = e.id;
        }
      }
      ImGui::PopID();
    }
    // The child must know the full height, drawn or not: 1000 rows of 22 make 22000. The empty
    // item at that point sets the scroll range, which would otherwise end at the last drawn row.
    ImGui::SetCursorPosY(float(items.size()) * h);
    ImGui::Dummy({0, 0});
    // Opened before the menu is drawn, so it is begun in the same frame as the click.
    if (context_for) remember_context_entity(*context_for);
    outliner_context_menu(s, actions);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  if (toggled_group) toggle_open_group(s, *toggled_group);
}

}  // namespace

// Call it inside an open popup, which a choice closes. The camera goes into the new entity's
// description.
void draw_add_menu_items(const std::vector<AddItem>& items, const engine::Camera& camera, ActionQueue& actions) {
  for (size_t i = 0; i < items.size(); ++i) {
    ImGui::PushID(int(i));
    const std::string label = add_item_label(items[i]);
    if (ui::menu_row(add_item_icon(items[i]), label, false).clicked) {
      actions.push_back(action::AddEntity{new_entity_description(items[i], camera), "Add " + label});
      ImGui::CloseCurrentPopup();
    }
    ImGui::PopID();
  }
}

void draw_outliner(EditorState& s, ActionQueue& actions, bool simple) {
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 o = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(o);
  outliner_header(s, simple, width);
  add_button_or_filter(s, simple, width);
  // Pushed before BeginPopup because a window takes its padding when it begins.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  if (ImGui::BeginPopup(kAddPopup)) {
    draw_add_menu_items(add_items(s.mesh_names), outliner_camera(s), actions);
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(2);
  outliner_body(s, actions, width);
}

}  // namespace hv::editor
