/*
 * Draws the search palette for one frame and handles its keys, clicks and closing. The open
 * palette lives in s.scene_search, which is taken out at the start and put back only at the very
 * end, so every early return closes it. Items and rows are built before the text field is drawn,
 * which means an edit to the query changes the rows on the next frame. A choice made by Enter or
 * by click is held until the window is finished and then passed to run_palette_action.
 */
#include "editor/palette/search_palette.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "editor/values/add_items.h"
#include "editor/values/theme_places.h"
#include "editor/values/ui_keys.h"
#include "ui/kit/kit.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr float kPaletteWidth = 552;

// Draws the rows and returns a copy of the clicked item's action, if there is one. It may also
// change selected, which the caller keeps for the next frame.
std::optional<PaletteAction> palette_rows(const std::vector<PaletteItem>& items, const std::vector<PaletteRow>& rows,
                                          size_t& selected, bool arrowed) {
  std::optional<PaletteAction> chosen;
  const ImGuiIO& io = ImGui::GetIO();
  // Hover moves the selection only when the mouse itself moved. Otherwise a resting pointer would
  // take the selection back from the arrow keys as rows scroll beneath it.
  const bool moved = io.MouseDelta.x != 0 || io.MouseDelta.y != 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const PaletteItem& item = items[rows[i].item];
    // Labels can repeat, for instance with entities of the same name, so the index keeps the
    // button ids apart.
    ImGui::PushID(int(i));
    const float width = ImGui::GetContentRegionAvail().x;
    // ImGui does not accept a zero-sized invisible button, hence the minimum width of 1.
    const bool clicked = ImGui::InvisibleButton(item.label.c_str(), {std::max(width, 1.0f), 30});
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const bool is_selected = i == selected;
    if (is_selected) {
      painter->AddRectFilled(a, b, theme_col32(Colour::SelectionFill));
      painter->AddRectFilled(a, {a.x + 2, b.y}, theme_col32(Colour::Primary));
    } else if (hovered) {
      painter->AddRectFilled(a, b, theme_col32(Colour::SurfaceRaised));
    }
    const float middle = (a.y + b.y) / 2;
    ui::aligned_text(painter, a.x + 10, middle, ui::Align::Left, item.icon, ui::kit_font(ui::FontFamily::MaterialIcons, 16),
                     theme_col32(is_selected ? Colour::TextBright : Colour::TextMuted));
    const ui::Rect label = ui::aligned_text(painter, a.x + 36, middle, ui::Align::Left, item.label,
                                            ui::kit_font(ui::FontFamily::Proportional, 13),
                                            theme_col32(Colour::TextBright));
    float limit = b.x - 8;
    if (!item.shortcut.empty()) {
      const ui::Rect hint = ui::caption_text(painter, b.x - 8, middle, item.shortcut, theme_colour(Colour::Border),
                                             theme_colour(Colour::TextFaint));
      limit = hint.min.x - 8;
    }
    // The detail is drawn only if more than 24 units remain after a gap of 12. With a limit of
    // 544, a label ending at 500 leaves 32 and shows it clipped, while one ending at 510 leaves 22
    // and drops it.
    if (!item.detail.empty() && label.max.x + 12 + 24 < limit) {
      painter->PushClipRect({label.max.x + 12, a.y}, {limit, b.y}, true);
      ui::aligned_text(painter, label.max.x + 12, middle, ui::Align::Left, item.detail,
                       ui::kit_font(ui::FontFamily::Proportional, 12), theme_col32(Colour::TextFaint));
      painter->PopClipRect();
    }
    // Scrolling follows the arrow keys alone, so hovering a partly visible row does not shift the
    // list.
    if (is_selected && arrowed) ImGui::SetScrollHereY();
    if (hovered && moved) selected = i;
    if (clicked) chosen = item.action;
    ImGui::PopID();
  }
  return chosen;
}

}  // namespace

void draw_search_palette(EditorState& s, ActionQueue& actions) {
  std::optional<SceneSearch> taken = std::exchange(s.scene_search, std::nullopt);
  if (!taken) return;
  SceneSearch search = std::move(*taken);
  const std::vector<PaletteItem> items = palette_items(s);
  const std::vector<PaletteRow> rows = palette_matches(items, search.query);

  namespace keys = engine::keys;
  if (take_key(keys::kEscape, {})) return;
  ui::count_presses(ui::CountedKeys::plain_keys({keys::kDown, keys::kUp}));
  const std::size_t down = take_key(keys::kDown, {}), up = take_key(keys::kUp, {});
  const bool enter = take_key(keys::kEnter, {});
  search.selected += down;
  // The index is unsigned, so the step up is capped at its value: 3 presses from row 1 give 0
  // instead of wrapping round.
  search.selected -= std::min(up, search.selected);
  // The rows may have shrunk since the last frame, so the index is clamped here as well: 6 among 5
  // rows becomes 4.
  search.selected = rows.empty() ? 0 : std::min(search.selected, rows.size() - 1);
  std::optional<PaletteAction> chosen;
  // With no rows the index is 0 and the test fails, so Enter does nothing and the palette stays
  // open.
  if (enter && search.selected < rows.size()) chosen = items[rows[search.selected].item].action;

  const ScreenRect& w = s.window_rect;
  // Snaps to steps of 1/32, so a centre of 500.515 becomes 500.5.
  const float centre = std::round((w.x0 + w.x1) / 2 * 32) / 32, top = std::round(w.y0 * 32) / 32;
  // 280 is half the window's width of 560, which is kPaletteWidth plus 4 of padding on each side.
  // Change them together.
  ImGui::SetNextWindowPos({centre - 280, top + 38});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {4, 4});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 4});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, theme_col32(Colour::PanelRaised));
  ImGui::PushStyleColor(ImGuiCol_Border, theme_col32(Colour::StrokeSoft));
  ImGui::SetNextWindowSize({kPaletteWidth + 8, 0});
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
  ui::Rect area;
  if (ImGui::Begin("##editor-search-palette", nullptr, flags)) {
    ui::float_in_front();
    // A window new this frame sizes itself before its items take the
    // keyboard, so the request stands until the field has it.
    if (search.focus) ImGui::SetKeyboardFocusHere();
    const std::string before = search.query;
    const ui::TextFieldResponse field = ui::text_field(search.query, {.width = kPaletteWidth,
                                                                      .hint = "Search",
                                                                      .caption = std::string("Ctrl K"),
                                                                      .id_text = std::string("halvern-editor-palette-field")});
    if (field.response.focused) search.focus = false;
    // An edited query gives a new list, so the selection returns to its best match.
    if (search.query != before) search.selected = 0;
    if (rows.empty()) {
      ImGui::Dummy({0, 4});
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 12);
      const float h = ui::text_size("No Matches", font).y;
      ui::aligned_text(ImGui::GetWindowDrawList(), at.x, at.y + h / 2, ui::Align::Left, "No Matches", font,
                       theme_col32(Colour::TextFaint));
      ImGui::Dummy({0, h});
      ImGui::Dummy({0, 4});
    } else {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
      // Ten rows of 30 fit before the list scrolls; 7 rows make it 210 high. The zero item spacing
      // above is what makes the rows add up exactly.
      const float height = std::min(300.0f, float(rows.size()) * 30);
      if (ImGui::BeginChild("##editor-search-palette-rows", {kPaletteWidth, height}, false)) {
        if (std::optional<PaletteAction> clicked = palette_rows(items, rows, search.selected, up || down))
          chosen = clicked;
      }
      // ImGui wants EndChild, like End below, called whatever its Begin returned.
      ImGui::EndChild();
      ImGui::PopStyleVar();
    }
    area = {ImGui::GetWindowPos(), {ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                    ImGui::GetWindowPos().y + ImGui::GetWindowSize().y}};
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);

  const ImGuiIO& io = ImGui::GetIO();
  bool pressed = false;
  for (int b = 0; b < 5; ++b) pressed = pressed || ImGui::IsMouseClicked(b);
  const ImVec2 p = ImGui::IsMousePosValid() ? io.MousePos : ImVec2{0, 0};
  const bool inside = p.x >= area.min.x && p.x <= area.max.x && p.y >= area.min.y && p.y <= area.max.y;
  // A press of any of the five buttons outside the window closes the palette, unless an item was
  // chosen in the same frame.
  if (pressed && !inside && !chosen) return;
  // s.scene_search is still empty here, so running a choice also closes the palette.
  if (chosen) return run_palette_action(s, *chosen, actions);
  // Reached only when the palette stays open; this keeps the query, selection and focus request
  // for the next frame.
  s.scene_search = std::move(search);
}

}  // namespace hv::editor
