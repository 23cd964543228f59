/*
 * Draws the launcher's navigation in three shapes from two tables of entries. The side bar and the
 * rail share one function and differ only in its arguments, while the bottom bar has its own
 * layout and hit test. Each first draws its items against the current app.page, remembers the
 * label of a clicked one, and selects that tab after the loop. The label is therefore both the
 * text and the key, so page_label must match what select_tab_by_label expects.
 */
#include "player/pages/navigation.h"

#include <imgui.h>

#include "player/app/account_flow.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/nav_item.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

struct NavEntry {
  LauncherPage page;
  char32_t glyph;
  float top;  // below the panel's top edge
};

// The side bar's and the rail's items in their order; Guilds and Settings
// below the divider.
constexpr NavEntry kRailEntries[] = {
    {LauncherPage::Home, 0xE9B2, 16},     {LauncherPage::Discover, 0xE2DB, 60},  {LauncherPage::Me, 0xF0D3, 104},
    {LauncherPage::Friends, 0xEA21, 148}, {LauncherPage::Store, 0xF19E, 192},    {LauncherPage::Create, 0xEA3C, 236},
    {LauncherPage::Guilds, 0xE80B, 296},  {LauncherPage::Settings, 0xE8B8, 340},
};
// Falls between Create, which ends at 236 + 40 = 276, and Guilds, which starts at 296.
constexpr float kDividerTop = 284;
constexpr char32_t kHelpGlyph = 0xE88E;

// The bar spaces its items evenly, so top is left at 0. Store, Guilds and Settings have no item
// here, and on those pages none is highlighted.
constexpr NavEntry kBottomEntries[] = {
    {LauncherPage::Home, 0xE9B2, 0},    {LauncherPage::Discover, 0xE2DB, 0}, {LauncherPage::Create, 0xEA3C, 0},
    {LauncherPage::Friends, 0xEA21, 0}, {LauncherPage::Me, 0xF0D3, 0},
};

// Takes in the whole current window, so the bars must be called with their own panel as the
// current window.
ui::Rect panel_rect() {
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  return {pos, {pos.x + size.x, pos.y + size.y}};
}

// The side bar and the rail differ in their items' width and in Help.
void rail(LauncherApp& app, bool dark, float item_width, bool help) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Rect panel = panel_rect();
  const float L = panel.min.x, T = panel.min.y, R = panel.max.x, B = panel.max.y;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(panel.min, panel.max, paint_colour(p.well_fill));
  // The half pixel centres a line of width 1 on the panel's last pixel column, which keeps it
  // sharp.
  painter->AddLine({R - 0.5f, T}, {R - 0.5f, B}, paint_colour(p.outline), 1);
  // A width of 0 means fill the panel up to 8 from its right edge; the rail's 48 gives items from
  // L + 8 to L + 56.
  const float right = item_width > 0 ? L + 8 + item_width : R - 8;
  // A view is enough: it only takes string literals, which outlive the call.
  std::string_view chosen;
  for (const NavEntry& e : kRailEntries) {
    const bool me = e.page == LauncherPage::Me;
    const std::string_view label = page_label(e.page);
    if (play_nav(dark, {{L + 8, T + e.top}, {right, T + e.top + 40}}, label, ui::icon_glyph(e.glyph), me,
                 app.page == e.page))
      chosen = label;
  }
  painter->AddLine({L + 12, T + kDividerTop}, {R - 12, T + kDividerTop}, paint_colour(p.outline), 1);
  // Placed from the bottom edge, so it stays there at any panel height. It stands for no page and
  // is never drawn as selected. With help false, play_nav isn't called at all.
  if (help && play_nav(dark, {{L + 8, B - 56}, {right, B - 16}}, "Help", ui::icon_glyph(kHelpGlyph), false, false))
    chosen = "Help";
  // Done after the drawing, so all items of this frame are compared with the same page.
  if (!chosen.empty()) select_tab_by_label(app, chosen);
}

}  // namespace

std::string_view page_label(LauncherPage page) {
  switch (page) {
    case LauncherPage::Home: return "Home";
    case LauncherPage::Discover: return "Discover";
    case LauncherPage::Store: return "Store";
    case LauncherPage::Friends: return "Friends";
    case LauncherPage::Me: return "Me";
    case LauncherPage::Create: return "Create";
    case LauncherPage::Guilds: return "Guilds";
    case LauncherPage::Settings: return "Settings";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new page lacks a label.
  return "Home";
}

void nav_sidebar(LauncherApp& app, bool dark) { rail(app, dark, 0, true); }

void nav_rail(LauncherApp& app, bool dark) { rail(app, dark, 48, false); }

void nav_bottom_bar(LauncherApp& app, bool dark) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Rect panel = panel_rect();
  const float L = panel.min.x, T = panel.min.y, R = panel.max.x;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(panel.min, panel.max, paint_colour(p.well_fill));
  painter->AddLine({L, T + 0.5f}, {R, T + 0.5f}, paint_colour(p.outline), 1);
  // Five equal cells: a bar 400 wide gives 80 each, with no gaps between the click areas. The 5
  // here and in the loop must match the table's length.
  const float w = (R - L) / 5;
  std::string_view chosen;
  for (int i = 0; i < 5; ++i) {
    const NavEntry& e = kBottomEntries[i];
    const std::string_view label = page_label(e.page);
    const bool selected = app.page == e.page;
    const ui::Rect item{{L + i * w, T}, {L + (i + 1) * w, T + 64}};
    // The scope keeps these IDs apart from other items in the window that use the same labels.
    ImGui::PushID("play-nav-bottom");
    const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
    ImGui::PopID();
    const ui::Response r = ui::interact_at(id, item, {.click = true});
    // No hand over the bar's items.
    if (r.hovered) {
      ui::record_sense(id, {.click = false});
      painter->AddRectFilled(item.min, item.max, paint_colour(p.control_hover));
    }
    const float cx = item.centre().x;
    ui::aligned_text(painter, cx, T + 22, ui::Align::Centre, ui::icon_glyph(e.glyph),
                     ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 18),
                     paint_colour(selected ? p.accent_soft : p.ink_dim));
    ui::aligned_text(painter, cx, T + 44, ui::Align::Centre, label, ui::kit_font(ui::FontFamily::FiraMedium, 12),
                     paint_colour(selected ? p.ink : p.ink_muted));
    // A marker 20 wide and 3 high, centred over the selected item at the top edge.
    if (selected) painter->AddRectFilled({cx - 10, T + 0.5f}, {cx + 10, T + 3.5f}, paint_colour(p.accent_bar));
    if (r.clicked) chosen = label;
  }
  if (!chosen.empty()) select_tab_by_label(app, chosen);
}

}  // namespace hv::player
