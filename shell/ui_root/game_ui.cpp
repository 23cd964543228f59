/*
 * Draws the game's own screens, described as trees of widgets, as ImGui windows laid over the
 * view, and collects the clicks made on them. draw_game_ui takes the open screens from the lowest
 * layer up and gives each shown top-level panel its own window; below that, draw_game_widget picks
 * the drawing function by kind and the containers call back into it for their children. A
 * DrawContext travels down the tree with the state of one screen, and a container that changes it
 * puts it back before returning. ImGui lays things out as it draws, so alignment and nested panel
 * boxes use sizes stored the frame before. The script panel, the title and the errors come last,
 * and then the windows are stacked in the order they were drawn.
 */
#include "shell/ui_root/game_ui.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <imgui_internal.h>

#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::shell {

namespace {

// What every widget of one screen shares while it is drawn.
struct DrawContext {
  std::vector<engine::UiEvent> events;  // this screen's clicks this frame
  std::string_view screen;
  ui::Theme theme;
  GameUiTextures* textures = nullptr;
  // May be null, and then no button that is on has its quick clicks counted.
  const CountedButtons* counted = nullptr;
  ImVec2 item_spacing;              // the kit's own, restored inside panels
  float wrap_right = FLT_MAX;       // where wrapping texts end, in screen points
  bool across = false;              // inside a row: space runs sideways
};

ImU32 game_ui_colour(const ui::Theme& t, const engine::UiColor& c) {
  using Kind = engine::UiColor::Kind;
  switch (c.kind) {
    case Kind::Text: return ui::col32(t.text);
    case Kind::Muted: return ui::col32(t.muted);
    case Kind::Faint: return ui::col32(t.faint);
    // Texts, fills and tints take the one accent of the Theme.
    case Kind::Accent: return ui::col32(t.accent);
    case Kind::Danger: return ui::col32(t.danger);
    case Kind::Warning: return ui::col32(t.warning);
    case Kind::Success: return ui::col32(t.success);
    case Kind::Rgb: return IM_COL32(c.rgb[0], c.rgb[1], c.rgb[2], 255);
  }
  // Reached only when the kind holds a value outside its enumerators.
  return ui::col32(t.text);
}

// The slightly see-through fill of every game box.
ImU32 game_ui_box_fill(const ui::Theme& t) { return ui::premultiplied_col32(ui::faded(t.base, 0.88f)); }

ui::KitFont game_ui_font(float size, engine::TextWeight weight) {
  switch (weight) {
    case engine::TextWeight::Regular: return ui::kit_font(ui::ui_font_family(ui::FontWeight::Regular), size);
    case engine::TextWeight::Medium: return ui::kit_font(ui::ui_font_family(ui::FontWeight::Medium), size);
    case engine::TextWeight::Semibold: return ui::kit_font(ui::ui_font_family(ui::FontWeight::Semibold), size);
    case engine::TextWeight::Bold: return ui::kit_font(ui::ui_font_family(ui::FontWeight::Display), size);
  }
  return ui::kit_font(ui::FontFamily::Proportional, size);
}

// One text as an item at the cursor, wrapped at `wrap` points when above 0.
void game_ui_text(std::string_view text, ui::KitFont font, ImU32 colour, float wrap) {
  // The text need not end in a zero byte, so both ends are passed to each call that measures or
  // paints it.
  const char* begin = text.data();
  const char* end = begin + text.size();
  const ImVec2 size = font.font->CalcTextSizeA(font.size, FLT_MAX, wrap, begin, end);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The space is reserved even for text out of sight, so the layout and the scroll range stay the
  // same; only the painting is skipped.
  ImGui::Dummy(size);
  if (!text.empty() && ImGui::IsItemVisible())
    ImGui::GetWindowDrawList()->AddText(font.font, font.size, at, colour, begin, end, wrap);
}

float game_ui_wrap_at(const DrawContext& ctx) {
  // The result stays at 1 or more because a wrap of 0 would turn wrapping off. With the cursor at
  // 500 and wrap_right at 480, the text wraps at 1 point.
  return std::max(1.0f, ctx.wrap_right - ImGui::GetCursorScreenPos().x);
}

double game_ui_number(const engine::Num& n, const engine::ValueScope& scope) {
  if (const double* d = std::get_if<double>(&n)) return *d;
  // A number given as text is a name to look up. A name that is not found, or whose value is not a
  // number, counts as 0, so a bar with such a maximum is drawn empty.
  const engine::ValueScope::Found found = scope.lookup(std::get<std::string>(n));
  const json::Value* v = found.get();
  return v && v->is_number() ? v->as_double() : 0.0;
}

const engine::WidgetCommon& game_ui_common(const engine::Widget& w) {
  // This compiles only while every alternative of the variant converts to a WidgetCommon
  // reference, which a new kind of widget must do as well.
  return std::visit([](const auto& def) -> const engine::WidgetCommon& { return def; }, w.def);
}

bool game_ui_shown(const engine::Widget& w, const engine::ValueScope& scope) {
  const engine::WidgetCommon& common = game_ui_common(w);
  // A widget without a condition is shown.
  return !common.visible || scope.is_on(*common.visible);
}

void game_ui_tooltip(std::string_view text) {
  ui::Response hovered;
  // Takes the id and rectangle of the last item, so it must be called right after the item it
  // belongs to, with nothing drawn between.
  hovered.id = ImGui::GetItemID();
  hovered.rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  hovered.hovered = true;
  ui::show_tooltip(hovered, text);
}

// Declared ahead because widgets and containers call each other in a circle.
void draw_game_widget(const engine::Widget& w, const engine::ValueScope& scope, DrawContext& ctx);
void draw_game_panel_body(const engine::PanelDef& def, const engine::ValueScope& scope, DrawContext& ctx);

// A shown widget in its own group, with its tooltip on the group.
void draw_game_child(const engine::Widget& w, const engine::ValueScope& scope, DrawContext& ctx) {
  const std::optional<std::string>& tooltip = w.tooltip();
  if (!tooltip) {
    draw_game_widget(w, scope, ctx);
    return;
  }
  // The group turns all the widget drew into one item, so hovering any part of it brings up the
  // tooltip.
  ImGui::BeginGroup();
  draw_game_widget(w, scope, ctx);
  ImGui::EndGroup();
  if (ImGui::IsItemHovered()) game_ui_tooltip(engine::value_text(scope, *tooltip));
}

// Each shown child in a sub-region keyed by its index, measured so that the
// next frame can align it.
ImVec2 draw_game_keyed_child(size_t index, const engine::Widget& w, const engine::ValueScope& scope,
                             DrawContext& ctx) {
  // The index is the child's place in the definition, not among the shown ones, so its ids and
  // stored sizes stay its own when a sibling is hidden.
  ImGui::PushID(static_cast<int>(index));
  ImGui::BeginGroup();
  draw_game_child(w, scope, ctx);
  ImGui::EndGroup();
  const ImVec2 size = ImGui::GetItemRectSize();
  ImGui::PopID();
  return size;
}

// Where a container keeps a child's width (axis 0) or height (axis 1)
// between frames.
ImGuiID game_ui_size_key(size_t index, int axis) {
  // Each child has two neighbouring keys: child 3 uses 6 for its width and 7 for its height. The
  // seed comes from the current id stack, which keeps nested containers apart.
  const uint64_t key = uint64_t(index) * 2 + uint64_t(axis);
  return ImHashData(&key, sizeof key, ImGui::GetID("##game-ui-sizes"));
}

void draw_game_column(const engine::StackDef& def, const engine::ValueScope& scope, DrawContext& ctx) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  float column_width = 0;
  // Uses the widths stored in earlier frames. On the first frame they are all 0, so the children
  // start at the left edge and are aligned from the second frame on.
  if (def.align != engine::Align::Start)
    for (size_t i = 0; i < def.children.size(); ++i)
      column_width = std::max(column_width, storage->GetFloat(game_ui_size_key(i, 0)));
  // Inside a column a Space widget runs downwards, even when the column itself stands in a row.
  // The row's own direction is put back at the end.
  const bool across = std::exchange(ctx.across, false);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, def.gap});
  ImGui::BeginGroup();
  const float left = ImGui::GetCursorPosX();
  for (size_t i = 0; i < def.children.size(); ++i) {
    const engine::Widget& child = def.children[i];
    if (!game_ui_shown(child, scope)) continue;
    if (def.align != engine::Align::Start) {
      // With a column 100 wide and a child 60 wide, spare is 40: a centred child moves right by
      // 20, one aligned to the end by 40.
      const float spare = column_width - storage->GetFloat(game_ui_size_key(i, 0));
      ImGui::SetCursorPosX(left + std::max(0.0f, def.align == engine::Align::Center ? spare * 0.5f : spare));
    }
    const ImVec2 size = draw_game_keyed_child(i, child, scope, ctx);
    // Stored after drawing, for the alignment of the next frame. A child that grows is therefore
    // placed by its old width for one frame.
    storage->SetFloat(game_ui_size_key(i, 0), size.x);
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  ctx.across = across;
}

void draw_game_row(const engine::StackDef& def, const engine::ValueScope& scope, DrawContext& ctx) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const bool centred = def.align == engine::Align::Center;
  // Starts from the height of a control, so a row of short texts lines up with a row that holds
  // buttons.
  float row_height = ImGui::GetFrameHeight();
  if (centred)
    for (size_t i = 0; i < def.children.size(); ++i)
      row_height = std::max(row_height, storage->GetFloat(game_ui_size_key(i, 1)));
  const bool across = std::exchange(ctx.across, true);
  ImGui::BeginGroup();
  // Kept because each centred child moves the cursor down from here; without it the shifts would
  // add up along the row.
  const float top = ImGui::GetCursorScreenPos().y;
  bool first = true;
  for (size_t i = 0; i < def.children.size(); ++i) {
    const engine::Widget& child = def.children[i];
    if (!game_ui_shown(child, scope)) continue;
    // The test is on the first shown child, not on index 0, so a hidden first child leaves no gap
    // at the start.
    if (!first) ImGui::SameLine(0, def.gap);
    first = false;
    if (centred) {
      // In a row 26 high, a child 14 high has 12 to spare and is moved down by 6.
      const float spare = row_height - storage->GetFloat(game_ui_size_key(i, 1));
      ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, top + std::max(0.0f, spare * 0.5f)});
    }
    const ImVec2 size = draw_game_keyed_child(i, child, scope, ctx);
    storage->SetFloat(game_ui_size_key(i, 1), size.y);
  }
  if (centred && !first) {
    // The row is at least a control tall even when its children are not.
    ImGui::SameLine(0, 0);
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, top});
    ImGui::Dummy({0, row_height});
  }
  ImGui::EndGroup();
  ctx.across = across;
}

// Cells of a toolkit table, `gap` apart both ways, with no padding of their
// own around the outside.
template <class Cell>
void draw_game_grid(std::string_view id, uint64_t columns, float gap, size_t count, Cell&& cell) {
  // Besides saving work, this keeps the clamp below valid: with no cells its upper bound would be
  // 0, under its lower bound of 1.
  if (count == 0) return;
  // The toolkit's tables hold at most 64 columns; more than the cells would
  // stay empty anyway.
  const int n = static_cast<int>(std::clamp<uint64_t>(std::max<uint64_t>(columns, 1), 1, std::min<size_t>(count, 63)));
  // Half the gap on each side of a cell adds up to one whole gap between neighbours.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {gap * 0.5f, gap * 0.5f});
  if (ImGui::BeginTable(id.data(), n, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX |
                                          ImGuiTableFlags_NoPadOuterX)) {
    for (size_t i = 0; i < count; ++i) {
      ImGui::TableNextColumn();
      // Cells often hold the same template, so the index is what tells their buttons apart for
      // ImGui.
      ImGui::PushID(static_cast<int>(i));
      cell(i);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void draw_game_list(const engine::ListDef& def, const engine::ValueScope& scope, DrawContext& ctx) {
  // The lookup result is kept for the whole call because items is taken from it and is read by
  // every element.
  const engine::ValueScope::Found found = scope.lookup(def.items);
  const json::Value* items = found.get();
  // A missing value, one that is not an array and an empty array are all treated as an empty list.
  if (!items || !items->is_array() || items->empty()) {
    if (def.empty)
      game_ui_text(engine::value_text(scope, *def.empty), game_ui_font(13.5f, engine::TextWeight::Regular),
                   ui::col32(ctx.theme.muted), 0);
    return;
  }
  auto element = [&](size_t i) {
    // Each element works on a copy of the scope with its own item and index. In a list within a
    // list, the inner item replaces the outer one, and the outer scope is untouched afterwards.
    engine::ValueScope item_scope = scope;
    item_scope.item = &(*items)[i];
    item_scope.index = i;
    // In the table form a hidden element leaves its cell empty, unlike the Grid widget, which
    // takes hidden children out first.
    if (game_ui_shown(*def.item_template, item_scope)) draw_game_child(*def.item_template, item_scope, ctx);
  };
  if (def.columns > 1) {
    const bool across = std::exchange(ctx.across, false);
    draw_game_grid("##list", def.columns, def.gap, items->size(), element);
    ctx.across = across;
    return;
  }
  const bool across = std::exchange(ctx.across, false);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, def.gap});
  ImGui::BeginGroup();
  for (size_t i = 0; i < items->size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginGroup();
    element(i);
    ImGui::EndGroup();
    ImGui::PopID();
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  ctx.across = across;
}

void draw_game_bar(const engine::BarDef& def, const engine::ValueScope& scope, DrawContext& ctx) {
  const float f = bar_fraction(game_ui_number(def.value, scope), game_ui_number(def.max, scope));
  ImGui::Dummy({def.width, def.height});
  if (!ImGui::IsItemVisible()) return;
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ui::Theme& t = ctx.theme;
  painter->AddRectFilled(a, b, ui::col32(t.surface));
  // An empty bar shows the bare track. Otherwise the fill runs from the left edge: a fraction of
  // 0.25 on a bar 200 wide fills 50 points.
  if (f > 0)
    painter->AddRectFilled(a, {a.x + f * def.width, b.y},
                           def.color ? game_ui_colour(t, *def.color) : ui::col32(t.text));
  painter->AddRect(a, b, ui::col32(t.border));
  if (def.label) {
    const std::string label = engine::value_text(scope, *def.label);
    const ui::KitFont font = ui::kit_font(ui::FontFamily::FiraMedium, bar_label_size(def.height));
    const ImVec2 size = ui::text_size(label, font);
    const ImVec2 at{(a.x + b.x - size.x) * 0.5f, (a.y + b.y - size.y) * 0.5f};
    // A copy in the background colour, one point lower, is painted first. It lies under the label
    // as a shadow, so the label can be read over both the fill and the track.
    painter->AddText(font.font, font.size, {at.x, at.y + 1}, ui::col32(t.bg), label.data(),
                     label.data() + label.size());
    painter->AddText(font.font, font.size, at, ui::col32(t.text), label.data(), label.data() + label.size());
  }
}

void draw_game_button(const engine::ButtonDef& def, const engine::ValueScope& scope, DrawContext& ctx) {
  // A button without a condition is on at all times, which the click counting below tells apart
  // from one that merely happens to be on now.
  const bool enabled = !def.enabled || scope.is_on(*def.enabled);
  const ui::Response r = ui::text_button({.label = engine::value_text(scope, def.label),
                                          .height = 26,
                                          .kind = def.primary ? ui::ButtonKind::Primary : ui::ButtonKind::Secondary,
                                          .enabled = enabled});
  // Each click is the game's, however quick: at a few frames a second a
  // run of them lands at once rather than a click every two frames. Where
  // the pointer is over it and nothing lies in front; not for a button the
  // game has on now but may turn off, which takes a click at a time, so
  // that the game may turn it off after the first (an off one takes none),
  // nor for one whose click may open or close a screen.
  const auto keeps_screens = [&] { return ctx.counted && ctx.counted->counts(ctx.screen, def.id); };
  if (r.hovered && (!enabled || (!def.enabled && keeps_screens()))) {
    // The area is cut to what the window shows, so a part of the button that is clipped away
    // counts no clicks.
    const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
    ui::count_clicks(ImMax(r.rect.min, clip.Min), ImMin(r.rect.max, clip.Max));
  }
  // A disabled button has had its area registered above but reports nothing to the game.
  if (!enabled) return;
  // One event goes out for each click, so three quick clicks give three equal events. Inside a
  // list each carries the element's index; elsewhere the index is empty.
  for (int i = ui::click_count(r); i > 0; --i)
    ctx.events.push_back({std::string(ctx.screen), def.id,
                          scope.item ? std::optional<uint64_t>(scope.index) : std::nullopt});
}

void draw_game_image(const engine::ImageDef& def, DrawContext& ctx) {
  const engine::UiImage* image = def.image.get();
  // Without an image the space is still reserved at the fallback size, so the widgets around it
  // keep their places. The item takes the fitted size, not the target, so a picture never
  // stretches.
  const ImVec2 size = image_fitted_size(image, image_target_size(image, def.width, def.height));
  ImGui::Dummy(size);
  if (!image || !ImGui::IsItemVisible()) return;
  const ImU32 tint = def.tint ? game_ui_colour(ctx.theme, *def.tint) : IM_COL32_WHITE;
  ImGui::GetWindowDrawList()->AddImage(ctx.textures->texture(*image), ImGui::GetItemRectMin(),
                                       ImGui::GetItemRectMax(), {0, 0}, {1, 1}, tint);
}

void draw_game_widget(const engine::Widget& w, const engine::ValueScope& scope, DrawContext& ctx) {
  switch (w.kind()) {
    case engine::Widget::Panel: draw_game_panel_body(std::get<engine::Widget::Panel>(w.def), scope, ctx); return;
    case engine::Widget::Column: draw_game_column(std::get<engine::Widget::Column>(w.def), scope, ctx); return;
    case engine::Widget::Row: draw_game_row(std::get<engine::Widget::Row>(w.def), scope, ctx); return;
    case engine::Widget::Grid: {
      const engine::GridDef& def = std::get<engine::Widget::Grid>(w.def);
      // Hidden children are taken out before the cells are laid out, so the rest close up without
      // holes. The pointers lead into the definition and are used only within this call.
      std::vector<const engine::Widget*> shown;
      for (const engine::Widget& child : def.children)
        if (game_ui_shown(child, scope)) shown.push_back(&child);
      const bool across = std::exchange(ctx.across, false);
      draw_game_grid("##grid", def.columns, def.gap, shown.size(),
                     [&](size_t i) { draw_game_child(*shown[i], scope, ctx); });
      ctx.across = across;
      return;
    }
    case engine::Widget::List: draw_game_list(std::get<engine::Widget::List>(w.def), scope, ctx); return;
    case engine::Widget::Text: {
      const engine::TextDef& def = std::get<engine::Widget::Text>(w.def);
      // A wrap of 0 means the text breaks only at its own line ends.
      game_ui_text(engine::value_text(scope, def.text), game_ui_font(def.size, def.weight),
                   def.color ? game_ui_colour(ctx.theme, *def.color) : ui::col32(ctx.theme.text),
                   def.wrap ? game_ui_wrap_at(ctx) : 0);
      return;
    }
    case engine::Widget::Bar: draw_game_bar(std::get<engine::Widget::Bar>(w.def), scope, ctx); return;
    case engine::Widget::Button: draw_game_button(std::get<engine::Widget::Button>(w.def), scope, ctx); return;
    case engine::Widget::Image: draw_game_image(std::get<engine::Widget::Image>(w.def), ctx); return;
    case engine::Widget::Space: {
      // Rounded to the nearest 1/32 of a point: 4.02 becomes 129/32, or 4.03125.
      const float size = std::round(std::get<engine::Widget::Space>(w.def).size * 32) / 32;
      ImGui::Dummy(ctx.across ? ImVec2{size, 0} : ImVec2{0, size});
      return;
    }
  }
}

// The panel's children one under the other with the kit's spacing.
void draw_game_panel_children(const engine::PanelDef& def, const engine::ValueScope& scope, DrawContext& ctx) {
  const bool across = std::exchange(ctx.across, false);
  // A surrounding column or list has pushed its own gap as the item spacing. The kit's spacing is
  // set again here so that gap does not reach into the panel.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ctx.item_spacing);
  for (size_t i = 0; i < def.children.size(); ++i)
    if (game_ui_shown(def.children[i], scope)) draw_game_keyed_child(i, def.children[i], scope, ctx);
  ImGui::PopStyleVar();
  ctx.across = across;
}

float game_panel_content_width(const engine::PanelDef& def) {
  const float p = panel_margin(def.padding);
  // The definition must have a width, which the callers check first. A width of 200 with a padding
  // of 8 leaves 184, and a padding wider than the panel leaves 0.
  return std::max(0.0f, *def.width - 2 * p);
}

float game_panel_content_height(const engine::PanelDef& def) {
  const float p = panel_margin(def.padding);
  // Without a height the result is 0, which works as no minimum, since the callers use it only as
  // a lower limit.
  return def.height ? std::max(0.0f, *def.height - 2 * p) : 0.0f;
}

// A panel inside another widget: its box is painted behind the content
// from the size it had the frame before, the one size known before drawing.
void draw_game_panel_body(const engine::PanelDef& def, const engine::ValueScope& scope, DrawContext& ctx) {
  const float m = panel_margin(def.padding);
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID width_key = ImGui::GetID("##panel-width"), height_key = ImGui::GetID("##panel-height");
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImVec2 last{storage->GetFloat(width_key), storage->GetFloat(height_key)};
  // On the first frame the stored size is 0 and no box is painted. The box must come before the
  // children because a draw list paints in the order it is filled.
  if (def.style == engine::PanelStyle::Panel && last.x > 0 && last.y > 0) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddRectFilled(start, {start.x + last.x, start.y + last.y}, game_ui_box_fill(ctx.theme));
    painter->AddRect(start, {start.x + last.x, start.y + last.y}, ui::col32(ctx.theme.border));
  }
  const float wrap_right = ctx.wrap_right;
  // Only a panel of fixed width sets a new wrapping edge; the texts of any other keep the edge of
  // what surrounds it.
  if (def.width) ctx.wrap_right = start.x + m + game_panel_content_width(def);
  ImGui::BeginGroup();
  ImGui::SetCursorScreenPos({start.x + m, start.y + m});
  // The inner group measures the children alone, without the margin, while the outer one becomes
  // the single item the parent sees.
  ImGui::BeginGroup();
  draw_game_panel_children(def, scope, ctx);
  ImGui::EndGroup();
  ImVec2 inner = ImGui::GetItemRectSize();
  // A given width replaces the measured one, but a given height is only a minimum, so taller
  // content makes the panel grow.
  if (def.width) inner.x = game_panel_content_width(def);
  inner.y = std::max(inner.y, game_panel_content_height(def));
  ImGui::SetCursorScreenPos(start);
  // Covers the whole panel from its corner, so that the outer group includes the margins. Content
  // of 100 by 40 with a margin of 8 gives an item of 116 by 56.
  ImGui::Dummy({inner.x + 2 * m, inner.y + 2 * m});
  ImGui::EndGroup();
  ctx.wrap_right = wrap_right;
  storage->SetFloat(width_key, inner.x + 2 * m);
  storage->SetFloat(height_key, inner.y + 2 * m);
  if (def.tooltip && ImGui::IsItemHovered()) game_ui_tooltip(engine::value_text(scope, *def.tooltip));
}

// A click on a game area leaves the keyboard with the game: an area the
// toolkit can navigate keeps the keyboard once clicked, and the game's
// keys (Escape to close the pause screen) went nowhere.
constexpr ImGuiWindowFlags kGameAreaFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                            ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                            ImGuiWindowFlags_NoFocusOnAppearing |
                                            ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;

// The size the area takes this frame, for placing it by its anchor: the
// toolkit sizes it from what it held the frame before, under the
// constraints just set. An area not made yet is hidden this frame anyway.
ImVec2 game_area_size(const char* name, ImVec2 min_size) {
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w ? ImGui::CalcWindowNextAutoFitSize(w) : min_size;
}

// The game's screens lie on the exact view: the toolkit's safe-area
// margin, meant for screens whose edges cannot be seen, would keep every
// area 3 points inside each edge and cut what is larger.
class NoSafeArea {
 public:
  // The margin is swapped out for the lifetime of the object and put back by the destructor, so
  // other windows drawn later see the style unchanged.
  NoSafeArea() : kept_(std::exchange(ImGui::GetStyle().DisplaySafeAreaPadding, ImVec2{0, 0})) {}
  ~NoSafeArea() { ImGui::GetStyle().DisplaySafeAreaPadding = kept_; }
  NoSafeArea(const NoSafeArea&) = delete;
  NoSafeArea& operator=(const NoSafeArea&) = delete;

 private:
  ImVec2 kept_;
};

// A top-level panel: a fixed area of its own, named after the screen and
// the panel's place in it.
void draw_game_top_panel(const ui::Rect& view, size_t index, const engine::PanelDef& def,
                         const engine::ValueScope& scope, DrawContext& ctx, std::vector<ImGuiWindow*>& areas) {
  // ImGui finds a window again by its name, so the name must be the same in every frame and differ
  // between the panels of a screen.
  const std::string name = "##game-ui/" + std::string(ctx.screen) + "/" + std::to_string(index);
  const float m = panel_margin(def.padding);
  // A given width is both the least and the greatest, which fixes it, while a given height is only
  // the least.
  const ImVec2 min_size{def.width ? game_panel_content_width(def) + 2 * m : 0.0f,
                        game_panel_content_height(def) + 2 * m};
  const ImVec2 max_size{def.width ? min_size.x : FLT_MAX, FLT_MAX};
  // The area is as small as what it holds, also when it is placed: the
  // toolkit's least size (32 points) would put a low panel at the bottom
  // higher by the difference.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  // Must come before the position is worked out, because game_area_size measures the window under
  // these constraints.
  ImGui::SetNextWindowSizeConstraints(min_size, max_size);
  ImGui::SetNextWindowPos(
      anchored_panel_position(view, def.anchor, def.offset, game_area_size(name.c_str(), min_size)));
  const bool boxed = def.style == engine::PanelStyle::Panel;
  ImGui::PushStyleColor(ImGuiCol_WindowBg, boxed ? game_ui_box_fill(ctx.theme) : IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::col32(ctx.theme.border));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {m, m});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, boxed ? 1.0f : 0.0f);
  ImGui::Begin(name.c_str(), nullptr, kGameAreaFlags);
  // The order of this list is the drawing order, which restack_game_areas later turns into the
  // stacking order.
  areas.push_back(ImGui::GetCurrentWindow());
  const float wrap_right = ctx.wrap_right;
  const float left = ImGui::GetCursorScreenPos().x;
  // Without a width of its own the panel's text may run as wide as the view less both margins: 784
  // points in a view of 800 with a margin of 8.
  ctx.wrap_right = def.width ? left + game_panel_content_width(def) : left + std::max(1.0f, view.width() - 2 * m);
  draw_game_panel_children(def, scope, ctx);
  ctx.wrap_right = wrap_right;
  if (def.tooltip && ImGui::IsWindowHovered()) {
    ui::Response hovered;
    hovered.id = ImGui::GetID("##panel");
    hovered.hovered = true;
    ui::show_tooltip(hovered, engine::value_text(scope, *def.tooltip));
  }
  ImGui::End();
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);
}

// A rounded game box for the script panel, the title and the error window.
struct GameBox {
  // The constructor opens the window and the destructor closes it, so whatever is drawn while the
  // object lives lands inside. The pivot says which point of the box sits at the given position:
  // {0.5, 0} is the middle of its top edge.
  GameBox(const ui::Theme& t, const char* name, ImVec2 at, ImVec2 pivot, ImVec2 padding, ImVec2 min_size,
          ImVec2 max_size, std::vector<ImGuiWindow*>& areas) {
    ImGui::SetNextWindowPos(at, ImGuiCond_Always, pivot);
    ImGui::SetNextWindowSizeConstraints(min_size, max_size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, game_ui_box_fill(t));
    ImGui::PushStyleColor(ImGuiCol_Border, ui::col32(t.border));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2});
    ImGui::Begin(name, nullptr, kGameAreaFlags);
    areas.push_back(ImGui::GetCurrentWindow());
  }
  ~GameBox() {
    ImGui::End();
    // These counts must match the pushes in the constructor, five style values and two colours.
    ImGui::PopStyleVar(5);
    ImGui::PopStyleColor(2);
  }
  GameBox(const GameBox&) = delete;
  GameBox& operator=(const GameBox&) = delete;
};

constexpr float kScriptPanelWidth = 420;

// The widest a box may be in the view: 12 points from each of its sides, so
// that in a narrow view (the editor's, between its panels) a box narrows and
// its text wraps rather than running out of sight.
float box_room(const ui::Rect& view) { return std::max(view.width() - 24, 48.0f); }

void draw_script_panel(const ui::Rect& view, const GameUiView& game, const ui::Theme& t,
                       std::vector<std::string>& pressed, std::vector<ImGuiWindow*>& areas) {
  auto line_font = [&](size_t i) {
    const ScriptLineLook look = script_line_look(i, game.lines.size());
    return game_ui_font(look.size, look.weight);
  };
  float width = kScriptPanelWidth;
  // Without buttons the panel shrinks to its widest line, up to the full width; with buttons it
  // keeps the full width, however short the lines are.
  if (game.buttons.empty()) {
    float widest = 0;
    for (size_t i = 0; i < game.lines.size(); ++i) widest = std::max(widest, ui::text_size(game.lines[i], line_font(i)).x);
    width = std::min(std::ceil(widest), kScriptPanelWidth);
  }
  // The 24 taken off is the padding of both sides. In a view 300 wide the box may be 276, which
  // leaves 252 for the text.
  width = std::min(width, box_room(view) - 24);
  const ImVec2 box{width + 24, 0};
  GameBox area(t, "##game-ui-script", {view.centre().x, view.min.y + 14}, {0.5f, 0}, {12, 8}, box, {box.x, FLT_MAX},
               areas);
  for (size_t i = 0; i < game.lines.size(); ++i)
    game_ui_text(game.lines[i], line_font(i), ui::col32(i == 0 ? t.text : t.muted), width);
  if (game.buttons.empty()) return;
  ImGui::Dummy({0, 4});
  for (size_t i = 0; i < game.buttons.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    // Two buttons may have the same label, and the index keeps their ids apart.
    ImGui::PushID(static_cast<int>(i));
    // The press is reported by its label, not by its place in the row.
    if (ui::text_button({.label = game.buttons[i], .height = 26, .kind = ui::ButtonKind::Secondary}).clicked)
      pressed.push_back(game.buttons[i]);
    ImGui::PopID();
  }
}

void draw_game_title(const ui::Rect& view, const std::string& title, const ui::Theme& t,
                     std::vector<ImGuiWindow*>& areas) {
  const ImVec2 mid = view.centre();
  GameBox area(t, "##game-ui-title", {mid.x, mid.y - 40}, {0.5f, 0.5f}, {24, 14}, {1, 1}, {FLT_MAX, FLT_MAX}, areas);
  game_ui_text(title, game_ui_font(22, engine::TextWeight::Bold), ui::col32(t.text), 0);
}

constexpr float kErrorWindowWidth = 560;

void draw_game_errors(const ui::Rect& view, const std::vector<std::string>& errors, const ui::Theme& t,
                      std::vector<ImGuiWindow*>& areas) {
  const float widest = std::min(kErrorWindowWidth, box_room(view));
  // Pinned by its bottom left corner, the box grows upwards as errors are added.
  GameBox area(t, "##game-ui-errors", {view.min.x + 12, view.max.y - 12}, {0, 1}, {12, 12}, {1, 1},
               {widest, FLT_MAX}, areas);
  const float wrap = widest - 24;
  // The heading counts all the errors, although only the last four are listed below it.
  game_ui_text(error_heading(errors.size()), game_ui_font(12, engine::TextWeight::Semibold), ui::col32(t.danger), 0);
  const ui::KitFont body = game_ui_font(12, engine::TextWeight::Regular);
  for (const std::string& error : shown_errors(errors)) game_ui_text(error, body, ui::col32(t.muted), wrap);
  game_ui_text(kErrorHint, body, ui::col32(t.faint), wrap);
}

// The areas lie over one another in the order they were drawn: they take
// the places in the toolkit's window list that they already hold, sorted.
void restack_game_areas(const std::vector<ImGuiWindow*>& areas) {
  // ImGui draws this list from front to back index, so a later place lies on top. If the areas A,
  // B and C hold the places 5, 2 and 7, A gets 2, B gets 5 and C gets 7, and all other windows
  // stay where they are.
  ImVector<ImGuiWindow*>& all = ImGui::GetCurrentContext()->Windows;
  std::vector<int> places;
  places.reserve(areas.size());
  for (ImGuiWindow* w : areas) {
    ImGuiWindow** at = all.find(w);
    if (at != all.end()) places.push_back(all.index_from_ptr(at));
  }
  // If a window is not found in the list, the order is left as it is, because places and areas
  // would no longer pair up.
  if (places.size() != areas.size()) return;
  std::sort(places.begin(), places.end());
  for (size_t i = 0; i < places.size(); ++i) all[places[i]] = areas[i];
}

}  // namespace

std::vector<std::pair<std::string, const engine::ScreenDef*>> screens_in_drawing_order(const engine::UiState& ui) {
  std::vector<std::pair<std::string, const engine::ScreenDef*>> order;
  for (const std::string& name : ui.open) {
    // A name that is open but has no definition is passed over. The pointers belong to the
    // UiState, so the result may be used only while its screens stay unchanged.
    const auto found = ui.screens.find(name);
    if (found != ui.screens.end() && found->second) order.emplace_back(name, found->second.get());
  }
  // The sort is stable, so screens of one layer keep the order they have in the open list. With A
  // on layer 1, B on 0 and C on 1, the result is B, A, C.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.second->layer < b.second->layer; });
  return order;
}

ImVec2 anchored_panel_position(const ui::Rect& view, engine::Anchor anchor, std::array<float, 2> offset, ImVec2 size) {
  // The anchors are numbered row by row, three to a row: anchor 5 is column 2, row 1, the middle
  // of the right edge.
  const int column = static_cast<int>(anchor) % 3, row = static_cast<int>(anchor) / 3;
  const float fx = column * 0.5f, fy = row * 0.5f;
  // The same fraction is applied to the view and to the panel, so matching points meet. In a view
  // of 800 by 600 at the origin, a panel of 200 by 100 at anchor 5 with an offset of {-10, 0}
  // lands at 590, 250.
  ImVec2 at{view.min.x + fx * view.width() + offset[0] - fx * size.x,
            view.min.y + fy * view.height() + offset[1] - fy * size.y};
  // The lower limit is applied last, so a panel larger than the view keeps its top left corner in
  // sight and runs over on the far side.
  at.x = std::max(view.min.x, std::min(at.x, view.max.x - size.x));
  at.y = std::max(view.min.y, std::min(at.y, view.max.y - size.y));
  return at;
}

// The margin is a whole number from 0 to 127: 7.6 becomes 8 and -3 becomes 0.
float panel_margin(float padding) { return std::round(std::clamp(padding, 0.0f, 127.0f)); }

float bar_fraction(double value, double max) {
  // Written as a negated comparison so that a maximum that is not a number also gives 0, along
  // with zero and negative ones.
  if (std::isnan(value) || !(max > 0)) return 0;
  return static_cast<float>(std::clamp(value / max, 0.0, 1.0));
}

// A bar 14 high gets a label of 11; the limits hold below a height of 12 and above 16.
float bar_label_size(float height) { return std::clamp(height - 3, 9.0f, 13.0f); }

ImVec2 image_target_size(const engine::UiImage* image, std::optional<float> width, std::optional<float> height) {
  const ImVec2 natural = image ? ImVec2{float(image->width), float(image->height)} : ImVec2{32, 32};
  if (width && height) return {*width, *height};
  // The side that is not given follows in proportion: a picture of 64 by 32 with a width of 128
  // gets a height of 64.
  if (width) return {*width, natural.y * *width / natural.x};
  if (height) return {natural.x * *height / natural.y, *height};
  return natural;
}

ImVec2 image_fitted_size(const engine::UiImage* image, ImVec2 target) {
  const ImVec2 natural = image ? ImVec2{float(image->width), float(image->height)} : ImVec2{32, 32};
  // The smaller scale lets both sides fit. A picture of 64 by 32 in a target of 100 by 100 is
  // scaled by 1.5625 to 100 by 50.
  float scale = std::min(target.x / natural.x, target.y / natural.y);
  // A picture with no size can make the division yield something that is not finite; it then keeps
  // its own size.
  if (!std::isfinite(scale)) scale = 1;
  return {natural.x * scale, natural.y * scale};
}

ScriptLineLook script_line_look(size_t index, size_t count) {
  if (index > 0) return {13, engine::TextWeight::Regular};
  return {14, count == 1 ? engine::TextWeight::Medium : engine::TextWeight::Semibold};
}

std::span<const std::string> shown_errors(const std::vector<std::string>& errors) {
  // With six errors, first is 2 and the last four are shown. The span points into the caller's
  // vector, which must outlive it.
  const size_t first = errors.size() > 4 ? errors.size() - 4 : 0;
  return std::span<const std::string>(errors).subspan(first);
}

std::string error_heading(size_t count) { return count == 1 ? "1 error" : std::to_string(count) + " errors"; }

namespace {

std::string button_key(std::string_view screen, std::string_view id) {
  std::string key(screen);
  // The line break between the parts keeps pairs apart that would otherwise join to the same text,
  // such as "a" with "bc" and "ab" with "c".
  key += '\n';
  key += id;
  return key;
}

}  // namespace

bool CountedButtons::counts(std::string_view screen, std::string_view id) const {
  // A button nothing has been learned about gives false.
  return kept_.contains(button_key(screen, id));
}

void CountedButtons::learn(const std::string& screen, const std::string& id, bool screens_kept) {
  // The latest call decides: a button once kept is dropped again when a later click does not keep
  // the screens, and repeating a call changes nothing.
  if (screens_kept)
    kept_.insert(button_key(screen, id));
  else
    kept_.erase(button_key(screen, id));
}

GameUiResults draw_game_ui(const ui::Rect& view, const GameUiView& game, GameUiTextures& textures,
                           const CountedButtons* counted) {
  GameUiResults results;
  // Must live until the function returns, since every area placed below relies on the margin being
  // 0.
  const NoSafeArea exact_view;
  const ui::Theme theme = ui::ui_theme();
  std::vector<ImGuiWindow*> areas;
  // There is no item at this level, which is why a click outside any list carries no index.
  const engine::ValueScope scope{&game.ui.values, nullptr, 0, &game.ui.language};
  for (const auto& [name, screen] : screens_in_drawing_order(game.ui)) {
    DrawContext ctx;
    // Only a view of the name, whose string lives in the ordered list the loop holds until its
    // end.
    ctx.screen = name;
    ctx.theme = theme;
    ctx.textures = &textures;
    ctx.counted = counted;
    // Read before any container pushes a gap of its own, so this is the spacing panels go back to.
    ctx.item_spacing = ImGui::GetStyle().ItemSpacing;
    for (size_t i = 0; i < screen->panels.size(); ++i) {
      const engine::Widget& top = screen->panels[i];
      // A top-level widget that is not a panel is skipped. The index still counts it, so the
      // window names of the others do not change when one is hidden.
      if (top.kind() != engine::Widget::Panel || !game_ui_shown(top, scope)) continue;
      draw_game_top_panel(view, i, std::get<engine::Widget::Panel>(top.def), scope, ctx, areas);
    }
    for (engine::UiEvent& e : ctx.events) results.clicks.push_back(std::move(e));
  }
  // Drawn after the screens, so the script panel, then the title, then the errors end up above
  // them.
  if (!game.lines.empty() || !game.buttons.empty()) draw_script_panel(view, game, theme, results.pressed, areas);
  if (game.title) draw_game_title(view, *game.title, theme, areas);
  if (!game.errors.empty()) draw_game_errors(view, game.errors, theme, areas);
  // Has to wait until every area has been drawn, because only then is the list complete.
  restack_game_areas(areas);
  return results;
}

}  // namespace hv::shell
