/*
 * Lays out the Docs view's panels side by side for one frame and applies what was done in them.
 * draw_docs_view handles the shortcuts first, then measures the widths, draws the navigation,
 * outline and page panels, and puts the splitters last. A click in the page comes back as an
 * action that show_docs_center carries out after its child window is closed. Drags are stored in
 * the DocsView and read by docs_panel_widths on the next frame.
 */
#include "editor/docs_view/docs_panels.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "editor/docs_view/doc_text.h"
#include "editor/docs_view/docs_nav.h"
#include "editor/docs_view/docs_page.h"
#include "editor/values/ui_keys.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr char32_t kBackGlyph = 0xE5C4, kForwardGlyph = 0xE5C8;
constexpr float kPageColumnMax = 760, kPageGutter = 64;

// A panel that comes back (the outline, once there is room again) takes no
// focus: focusing it would end a splitter's drag held at that moment.
constexpr ImGuiWindowFlags kDocsPanelFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
    ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoFocusOnAppearing;

// A fixed panel with a 1-point border and margins above and below.
void docs_panel(const char* id, const ui::Rect& r, ui::Rgba fill, ui::Rgba stroke, float margin,
                const std::function<void()>& inside) {
  ImGui::SetNextWindowPos(r.min);
  // At least 1 point each way, because ImGui takes a size of 0 as a wish to fit the window to its
  // contents.
  ImGui::SetNextWindowSize({std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, margin});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  // Lets a panel really be as small as the size asked for, instead of being held at the style's
  // usual minimum.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  // Still in force while `inside` runs. The panels' contents count on it: their gaps are explicit
  // items, and stacked rows must touch.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::col32(fill));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::col32(stroke));
  if (ImGui::Begin(id, nullptr, kDocsPanelFlags)) inside();
  // End is due even when Begin returned false, and the pops must match the two colours and five
  // variables pushed above.
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(5);
}

// No repeat, so a button held down moves one step through the history.
bool extra_button_pressed(int button) { return ImGui::IsMouseClicked(button, false); }

}  // namespace

// The outline gets a width only if it fits beside the page's 760 + 64 = 824 points; otherwise it
// stays empty and no panel is drawn. The stored widths are clamped here but not changed, so an
// outline that had to go returns at its old width when the window grows.
DocsPanelWidths docs_panel_widths(const DocsView& view, float region_width) {
  DocsPanelWidths w;
  w.nav = std::clamp(view.nav_width.value_or(kDocsNavDefault), kDocsNavMin, kDocsNavMax);
  const float outline = std::clamp(view.outline_width.value_or(kDocsOutlineDefault), kDocsOutlineMin, kDocsOutlineMax);
  if (region_width - w.nav > outline + kPageColumnMax + kPageGutter) w.outline = outline;
  // A point short of the room beside the page, so that it still fits.
  w.outline_widest = std::clamp(region_width - w.nav - kPageColumnMax - kPageGutter - 1, kDocsOutlineMin, kDocsOutlineMax);
  // With 1100 points beside the navigation, the widest outline is 1100 - 824 - 1 = 275 before the
  // clamp. The test above then reads 1100 > 1099 and still holds; without the 1 it would be 1100 >
  // 1100 and the outline would vanish.
  return w;
}

// 1000 points available give the full 760, 500 give 436, and 200 give the floor of 240, which is
// then wider than the room.
float docs_column_width(float available) { return std::clamp(available - kPageGutter, 240.0f, kPageColumnMax); }

// An empty `stored` means the default width, and a double click goes back to that. With a fallback
// of 240, a first drag of 10 stores 250; a drag of 0 stores nothing, so an untouched panel keeps
// following the default.
void follow_docs_splitter(std::optional<float>& stored, float fallback, float least, float most, float drag,
                          bool double_clicked) {
  if (double_clicked) {
    stored.reset();
    return;
  }
  if (drag != 0) stored = std::clamp(stored.value_or(fallback) + drag, least, most);
}

void docs_shortcuts(DocsView& view) {
  // Both directions are read before either move is made, so the moves cannot affect what is read.
  // Buttons 3 and 4 are the extra ones after left, right and middle.
  const bool back = take_key(engine::keys::kLeft, {.alt = true}) || extra_button_pressed(3);
  const bool forward = take_key(engine::keys::kRight, {.alt = true}) || extra_button_pressed(4);
  // Just a request: the search field takes it when the navigation panel is drawn later in the same
  // frame.
  if (take_key(letter('F'), {.ctrl = true})) view.focus_search = true;
  if (back) view.back();
  if (forward) view.forward();
}

// The history arrows act before the page is looked up, so a step back shows its page in this very
// frame. A link clicked in the page takes effect after the drawing, and its target appears on the
// next frame.
void show_docs_center(DocsView& view, const ui::Theme& theme, DocsViewFrame& frame) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float left = window->Pos.x, panel_width = window->Size.x;
  const float top = ImGui::GetCursorScreenPos().y;
  // The history bar: Back, Forward, and the breadcrumb.
  ImDrawList* painter = ImGui::GetWindowDrawList();
  float x = left + 12;
  // Advances x by the button and its gap, so the order of the calls is the order on screen. An
  // arrow that leads nowhere is drawn faint and disabled but takes the same room, which keeps the
  // breadcrumb from shifting.
  auto arrow = [&](char32_t glyph, const char* tip, bool possible) {
    ImGui::SetCursorScreenPos({x, top + 3});
    if (!possible) ImGui::BeginDisabled();
    const ui::Response r = ui::text_icon_button({.color = possible ? std::nullopt : std::optional(theme.faint),
                                                  .glyph = ui::icon_glyph(glyph), .tooltip = tip, .size = 30});
    if (!possible) ImGui::EndDisabled();
    x += 30 + 4;
    return possible && r.clicked;
  };
  if (arrow(kBackGlyph, "Back (Alt+Left)", view.can_back())) view.back();
  if (arrow(kForwardGlyph, "Forward (Alt+Right)", view.can_forward())) view.forward();
  x += 8;
  // Read after the arrows, which may have changed the location.
  const std::size_t page = view.current().page;
  if (page < view.pages.size()) {
    const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 12);
    const float mid = top + 18;
    const DocsPage& p = view.pages[page];
    // Each piece starts 4 points after the right edge of the one before it, as returned by the
    // call that drew it.
    x = ui::aligned_text(painter, x, mid, ui::Align::Left, p.group, font, ui::col32(theme.faint)).max.x + 4;
    x = ui::aligned_text(painter, x, mid, ui::Align::Left, "/", font, ui::col32(theme.faint)).max.x + 4;
    ui::aligned_text(painter, x, mid, ui::Align::Left, p.title, font, ui::col32(theme.muted));
  }
  painter->AddLine({left, top + 36}, {left + panel_width, top + 36}, ui::col32(theme.border), 1);

  // Taken and cleared in one step, so a scroll is applied once and the user can scroll freely
  // afterwards. It holds nothing, a wish for the top, or the anchor of a heading, which the page
  // seeks while drawing.
  const PendingScroll taken = std::exchange(view.pending_scroll, std::monostate{});
  std::optional<std::string> anchor;
  if (const std::string* a = std::get_if<std::string>(&taken)) anchor = *a;
  ImGui::SetCursorScreenPos({left, top + 37});
  DocsViewAction action;
  // The page's index is part of the id, so ImGui keeps a separate scroll position for each page,
  // which stands when no scroll is pending.
  const std::string id = "halvern-docs-page-" + std::to_string(page);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  if (ImGui::BeginChild(id.c_str(), {0, 0}, false)) {
    if (std::holds_alternative<ScrollTop>(taken)) ImGui::SetScrollY(0);
    const float c = docs_column_width(ImGui::GetContentRegionAvail().x);
    // Half of the 64-point gutter goes to the left. A wide panel leaves the rest on the right:
    // with 1000 points the column of 760 starts at 32 and 208 remain.
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x + 32, ImGui::GetCursorScreenPos().y});
    show_docs_page(view, page, anchor, theme, c, action);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  // Handled after the child is closed, since navigating changes the location the page was drawn
  // from. An address goes nowhere if the frame has no handler for it.
  if (const OpenAddress* open = std::get_if<OpenAddress>(&action)) {
    if (frame.open_address) frame.open_address(open->url);
  } else if (const DocsLocation* go = std::get_if<DocsLocation>(&action)) {
    view.navigate(*go);
  }
}

void show_docs_outline(DocsView& view, const ui::Theme& theme) {
  const std::size_t page = view.current().page;
  // A stale page index, or a page without headings down to level 3, leaves the panel empty.
  if (page >= view.pages.size()) return;
  struct Entry {
    std::string title, anchor;
    int level;
  };
  std::vector<Entry> entries;
  for (const DocBlock& b : view.pages[page].blocks)
    if (b.kind == DocBlockKind::Heading && b.level <= 3) entries.push_back({plain_text(b.text), b.anchor, b.level});
  if (entries.empty()) return;
  const std::optional<std::string>& active = view.current().anchor;
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x + 16, ImGui::GetCursorScreenPos().y});
  ui::rich_label(layout_wrapped_text({ui::FontFamily::FiraSemibold, 12}, "On This Page", theme.muted, 1e9f));
  // Back to the panel's left edge, so that the rows and their fills run its whole width.
  ImGui::SetCursorScreenPos({ImGui::GetWindowPos().x, ImGui::GetCursorScreenPos().y + 4});
  std::optional<std::string> clicked;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  if (ImGui::BeginChild("halvern-docs-outline-rows", {0, 0}, false)) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const float width = ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const float indent = e.level <= 2 ? 16 : 28;
      const bool is_active = active && *active == e.anchor;
      const DocFont font = e.level <= 2 ? DocFont{ui::FontFamily::FiraMedium, 12} : DocFont{ui::FontFamily::Proportional, 12};
      // Laid out ahead of the row, whose height is the wrapped title plus 4 points above and
      // below.
      const ui::RichLayout text =
          layout_wrapped_text(font, e.title, is_active ? theme.text : theme.muted, width - indent - 8);
      const ui::Response r = ui::interact(row_id(i), {width, text.size.y + 8},
                                          {.click = true, .drag = false, .enabled = true});
      if (!r.visible) continue;
      if (is_active) painter->AddRectFilled(r.rect.min, {r.rect.min.x + 2, r.rect.max.y}, ui::col32(theme.accent));
      else if (r.hovered) painter->AddRectFilled(r.rect.min, r.rect.max, ui::col32(theme.hover));
      ui::paint_rich_text(painter, text, {r.rect.min.x + indent, r.rect.min.y + 4});
      if (r.hovered) ui::request_cursor(ui::CursorKind::Pointer);
      if (r.clicked) clicked = e.anchor;
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  // `clicked` is a copy of the anchor, so it stays valid while the view changes its location.
  if (clicked) view.navigate({clicked, page});
}

// Runs once per frame. The widths are fixed before any panel is drawn, so the panels and splitters
// agree on the same edges even if a click or a drag changes the view meanwhile.
void draw_docs_view(DocsView& view, const ui::Rect& region, DocsViewFrame& frame) {
  const ui::Theme theme = ui::ui_theme();
  docs_shortcuts(view);
  const DocsPanelWidths widths = docs_panel_widths(view, region.width());
  const ui::Rect nav{region.min, {region.min.x + widths.nav, region.max.y}};
  docs_panel("##docs-nav", nav, theme.base, theme.border, 8, [&] { show_docs_nav_panel(view, theme); });
  // The page panel runs to the region's edge, or to the outline's left edge when there is one.
  float right = region.max.x;
  if (widths.outline) {
    const ui::Rect outline{{region.max.x - *widths.outline, region.min.y}, region.max};
    right = outline.min.x;
    docs_panel("##docs-outline", outline, theme.bg, theme.border, 12, [&] { show_docs_outline(view, theme); });
  }
  const ui::Rect centre{{nav.max.x, region.min.y}, {right, region.max.y}};
  // The border has the fill's colour, so the side panels' own borders are the visible seams.
  docs_panel("##docs-page", centre, theme.bg, theme.bg, 0, [&] { show_docs_center(view, theme, frame); });
  // The splitters go over the panels; a drag sets the width for the next frame.
  const ui::SplitterResponse nav_seam = ui::splitter("docs-nav", nav, ui::SplitEdge::Right);
  // Added to the flag and never cleared here, so an engagement noted earlier in the frame stands.
  frame.splitter_engaged = frame.splitter_engaged || nav_seam.engaged;
  follow_docs_splitter(view.nav_width, kDocsNavDefault, kDocsNavMin, kDocsNavMax, nav_seam.delta,
                       nav_seam.double_clicked);
  if (widths.outline) {
    const ui::Rect outline{{region.max.x - *widths.outline, region.min.y}, region.max};
    const ui::SplitterResponse outline_seam = ui::splitter("docs-outline", outline, ui::SplitEdge::Left);
    frame.splitter_engaged = frame.splitter_engaged || outline_seam.engaged;
    // Widened past what fits beside the page, the outline would go, and
    // its seam with it from under the hand: the rest of the drag lost and
    // nothing left to drag it back by.
    follow_docs_splitter(view.outline_width, kDocsOutlineDefault, kDocsOutlineMin, widths.outline_widest,
                         outline_seam.delta, outline_seam.double_clicked);
  }
}

}  // namespace hv::editor
