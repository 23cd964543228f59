/*
 * Draws one Docs page from top to bottom and reports a click through the frame's action.
 * show_docs_page walks the page's blocks and hands them to the function for their kind; these
 * share a PageContext and place themselves by the window cursor, which they leave below what they
 * drew plus a gap of their own. Heights are known only once the text is laid out, so the quote bar
 * and the table lines are painted after their text. The cards at the end follow the grouped order
 * of the navigation list.
 */
#include "editor/docs_view/docs_page.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "code/syntax/highlight_code.h"
#include "editor/docs/docs_table.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr char32_t kCopyGlyph = 0xE14D;

// Moves down by exactly h only while the item spacing is zero, as docs_panel sets it; with other
// spacing all the gaps on the page would grow.
void space(float h) { ImGui::Dummy({1, h}); }

ImVec2 cursor() { return ImGui::GetCursorScreenPos(); }

DocText block_text(std::string_view markdown, const ui::Theme& theme, DocFont font, float wrap, ui::Rgba colour) {
  return layout_doc_spans(parse_inlines(markdown), theme, font, wrap, colour);
}

// Made by show_docs_page for a single call. Its references point at that call's arguments, so it
// must not be kept for a later frame. The blocks derive their wrap widths and line ends from `c`,
// the column width.
struct PageContext {
  const DocsView& view;
  const ui::Theme& theme;
  float c;
  DocsViewAction& action;
  const std::optional<std::string>& scroll_anchor;
  ImDrawList* painter;
};

// Levels 1 and 2 look alike: 16-point text, 28 points above, a line beneath and 12 after it. Level
// 3 gets 14-point text with 20 above, and deeper levels 13 with 16.
void heading(PageContext& p, const DocBlock& b) {
  const bool major = b.level <= 2;
  space(major ? 28 : b.level == 3 ? 20 : 16);
  // Comes after the gap above, so that the heading's text and not the gap lands at the top. The
  // cursor's y counts from the top of the content while the call wants a place within the window,
  // hence the scroll taken off; the 0 aligns to the upper edge.
  if (p.scroll_anchor && *p.scroll_anchor == b.anchor)
    ImGui::SetScrollFromPosY(ImGui::GetCursorPosY() - ImGui::GetScrollY(), 0.0f);
  const float size = major ? 16 : b.level == 3 ? 14 : 13;
  const ImVec2 left = cursor();
  const ui::Response r =
      draw_doc_text(block_text(b.text, p.theme, {ui::FontFamily::FiraSemibold, size}, p.c, p.theme.text), p.view, p.action);
  if (major) {
    // The toolkit puts a 1-point line on the pixel below its y.
    const float y = std::floor(r.rect.max.y + 6);
    p.painter->AddLine({left.x, y}, {left.x + p.c, y}, ui::col32(p.theme.border), 1);
  }
  space(major ? 12 : 6);
}

void list(PageContext& p, const DocBlock& b) {
  const ui::KitFont marker_font = ui::kit_font(ui::FontFamily::Proportional, 13);
  for (const ListItem& item : b.items) {
    // Depth 0 puts the text 20 points in and depth 1 puts it 40 in. The marker ends 8 points
    // before the text, and the wrap shrinks by the same indent so that the right edge stays put.
    const float indent = 20 * float(item.depth) + 20;
    const ImVec2 top = cursor();
    // An item's own marker is used as it stands; without one, the top level gets a bullet and
    // deeper levels a dash.
    const std::string marker = item.marker ? *item.marker : item.depth == 0 ? "\u2022" : "\u2013";
    ui::aligned_text(p.painter, top.x + indent - 8, top.y + 10, ui::Align::Right, marker, marker_font,
                     ui::col32(p.theme.muted));
    ImGui::SetCursorScreenPos({top.x + indent, top.y});
    const ui::Response r =
        draw_doc_text(block_text(item.text, p.theme, {}, p.c - indent, p.theme.text), p.view, p.action);
    // Back to the left edge for the next item, at least 20 points down even when the text is lower
    // than that.
    ImGui::SetCursorScreenPos({top.x, std::max(top.y + 20, r.rect.max.y)});
    space(4);
  }
  space(8);
}

void code_box(PageContext& p, const DocBlock& b) {
  code::CodeLayoutJob job = code::highlight_code(b.text, b.language, code::syntax_palette(p.theme), p.theme.text,
                                                 {ui::FontFamily::Monospace, 12.5f}, 18);
  // Has to precede the layout, which takes the runs over by move and whose size gives the box its
  // height.
  for (ui::RichRun& run : job.text.runs) run.format.line_height = job.line_height;
  const ui::RichLayout laid = ui::layout_rich_text(std::move(job.text), job.wrap_width);
  const float w = laid.size.x, h = laid.size.y;
  const ImVec2 top = cursor();
  // The 52 beyond the code's height is 28 for the label bar and its line, 11 above the code, 12
  // below it and 1 for the lower border.
  const ImVec2 bottom{top.x + p.c, top.y + h + 52};
  // Takes the whole box's room in the page first. The button and the code area are then placed
  // inside it by setting the cursor back.
  ui::interact(content_id(ImGui::GetCurrentWindow(), top), {p.c, h + 52}, {.click = false, .drag = false, .enabled = true});
  p.painter->AddRectFilled(top, bottom, ui::col32(p.theme.field_bg), 3);
  p.painter->AddRect(top, bottom, ui::col32(p.theme.border), 3, 0, 1);
  p.painter->AddLine({top.x, top.y + 27}, {bottom.x, top.y + 27}, ui::col32(p.theme.border), 1);
  ui::aligned_text(p.painter, top.x + 12, top.y + 14, ui::Align::Left, code_language_label(b.language),
                   ui::kit_font(ui::FontFamily::Proportional, 12), ui::col32(p.theme.muted));
  ImGui::SetCursorScreenPos({bottom.x - 26, top.y + 2});
  // The box's distance from the top of the content does not change with scrolling, so the button
  // keeps its id, and two boxes on a page differ because they lie at different heights.
  ImGui::PushID(int(top.y - ImGui::GetWindowPos().y + ImGui::GetScrollY()));
  if (ui::text_icon_button({.glyph = ui::icon_glyph(kCopyGlyph), .tooltip = "Copy", .size = 30}).clicked)
    ImGui::SetClipboardText(b.text.c_str());
  ImGui::PopID();
  // The code scrolls sideways in its own area; its id follows the box's place.
  ImGui::SetCursorScreenPos({top.x + 1, top.y + 28});
  const std::string id = "halvern-docs-code-" + std::to_string(int(top.y - ImGui::GetWindowPos().y + ImGui::GetScrollY()));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  // Inset by 1 point on the sides so that the border stays visible. The wheel is left to the page,
  // which therefore keeps scrolling while the pointer is over a code box.
  if (ImGui::BeginChild(id.c_str(), {p.c - 2, h + 52 - 29}, false,
                        ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    ImGui::Dummy({1, 11});
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x + 11, ImGui::GetCursorScreenPos().y});
    const ImVec2 at = cursor();
    // This item sets the child's content width, and with it how far the code scrolls; the extra 12
    // leaves a margin after the longest line.
    ImGui::Dummy({w + 12, h});
    ui::paint_rich_text(ImGui::GetWindowDrawList(), laid, at);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  // The cursor is set explicitly, since the button and the child moved it away from the end of the
  // box.
  ImGui::SetCursorScreenPos({top.x, bottom.y});
  space(12);
}

// The columns share one set of widths for the header and all rows, worked out from the natural
// widths and the room of the column. Each row starts where the last one ended, so the rows must be
// drawn in order.
void table(PageContext& p, const DocBlock& b) {
  const std::vector<float> widths = table_column_widths(natural_column_widths(b), p.c);
  const ImVec2 start = cursor();
  p.painter->AddRectFilled(start, {start.x + p.c, start.y + 28}, ui::col32(p.theme.surface), 2);
  std::vector<float> bottoms;
  float y = start.y;
  auto row = [&](const std::vector<std::string>& cells, bool header) {
    float x = start.x, bottom = y + 28;
    // A row with too few cells leaves its last columns blank, and cells beyond the known columns
    // are not drawn.
    for (std::size_t k = 0; k < widths.size() && k < cells.size(); ++k) {
      // Text starts 14 points into its column and wraps at the column's width less 16, which
      // leaves 2 points on the right.
      ImGui::SetCursorScreenPos({x + 6 + 8, y});
      const DocFont font = header ? DocFont{ui::FontFamily::FiraSemibold, 12} : DocFont{ui::FontFamily::Proportional, 12.5f};
      const ui::Response r = draw_doc_text(
          block_text(cells[k], p.theme, font, widths[k] - 16, header ? p.theme.muted : p.theme.text), p.view, p.action);
      bottom = std::max(bottom, r.rect.max.y);
      x += widths[k];
    }
    // Row ends are rounded to 1/32 point, so 100.51 becomes 100.5, and the next row starts from
    // the rounded value.
    y = std::round(bottom * 32) / 32;
    bottoms.push_back(y);
  };
  row(b.header, true);
  for (const std::vector<std::string>& r : b.rows) row(r, false);
  for (float at : bottoms)
    p.painter->AddLine({start.x, at}, {start.x + p.c, at}, ui::col32(p.theme.border), 1);
  float right = start.x;
  for (float w : widths) right += w;
  ImGui::SetCursorScreenPos({start.x, y});
  // An item without height that gives the surrounding group the table's full width; moving the
  // cursor alone would not count as content.
  ImGui::Dummy({std::max(right - start.x, 1.0f), 0});
  space(16);
}

void quote(PageContext& p, const DocBlock& b) {
  const ImVec2 top = cursor();
  ImGui::SetCursorScreenPos({top.x + 16, top.y});
  const ui::Response r = draw_doc_text(block_text(b.text, p.theme, {}, p.c - 16, p.theme.muted), p.view, p.action);
  // Painted last because the bar is as tall as the wrapped text, which is known only from the
  // response.
  p.painter->AddRectFilled({top.x + 2, top.y}, {top.x + 4, r.rect.max.y}, ui::col32(p.theme.border_strong));
  ImGui::SetCursorScreenPos({top.x, r.rect.max.y});
  space(12);
}

void rule(PageContext& p) {
  space(8);
  const ImVec2 at = cursor();
  p.painter->AddLine({at.x, at.y}, {at.x + p.c, at.y}, ui::col32(p.theme.border), 1);
  space(16);
}

// Works on a rectangle given by the caller and leaves the cursor alone. The label doubles as the
// id, which holds because a page has at most one card of each direction.
void card(PageContext& p, const ui::Rect& r, bool next, std::size_t target) {
  const char* label = next ? "Next" : "Previous";
  const ui::Response hit = ui::interact_at(ImGui::GetID(label), r, {.click = true, .drag = false, .enabled = true});
  const bool hover = hit.hovered;
  p.painter->AddRectFilled(r.min, r.max, ui::col32(hover ? p.theme.hover : p.theme.surface), 3);
  p.painter->AddRect(r.min, r.max, ui::col32(hover ? p.theme.border_strong : p.theme.border), 3, 0, 1);
  const ui::Align align = next ? ui::Align::Right : ui::Align::Left;
  const float x = next ? r.max.x - 16 : r.min.x + 16;
  ui::aligned_text(p.painter, x, r.min.y + 18, align, label, ui::kit_font(ui::FontFamily::Proportional, 12),
                   ui::col32(p.theme.muted));
  const ui::KitFont title_font = ui::kit_font(ui::FontFamily::FiraMedium, 13);
  // The 32 is the 16-point margin on both sides; a title that is too long is shortened, so the
  // card's height stays fixed.
  const std::string title = ui::elide_text(p.view.pages[target].title, title_font, r.width() - 32);
  const float title_h = ui::text_size(title, title_font).y;
  ui::aligned_text(p.painter, x, r.min.y + 28 + title_h / 2, align, title, title_font, ui::col32(p.theme.text));
  if (hover) ui::request_cursor(ui::CursorKind::Pointer);
  if (hit.clicked) p.action = DocsLocation{std::nullopt, target};
}

// With a 760-point column each card is (760 - 12) / 2 = 374 wide, and Next starts at 386. A lone
// card keeps its own half, so Next stays on the right on the first page.
void cards(PageContext& p, std::size_t page) {
  const PageNeighbours n = page_neighbours(p.view, page);
  if (!n.previous && !n.next) return;
  const ImVec2 top = cursor();
  ui::interact(content_id(ImGui::GetCurrentWindow(), top), {p.c, 56}, {.click = false, .drag = false, .enabled = true});
  const float w = (p.c - 12) / 2;
  if (n.previous) card(p, {{top.x, top.y}, {top.x + w, top.y + 56}}, false, *n.previous);
  if (n.next) card(p, {{top.x + 12 + w, top.y}, {top.x + 12 + 2 * w, top.y + 56}}, true, *n.next);
}

}  // namespace

std::string_view code_language_label(code::CodeLanguage language) {
  // The enumerator's value is the index, so the order here has to follow the enum; values past 8
  // read "Text".
  static constexpr std::string_view kLabels[] = {"Luau", "Rhai", "Rust", "Go", "WGSL", "JSON", "TOML", "Markdown", "Text"};
  return kLabels[std::min<std::size_t>(std::size_t(language), 8)];
}

// Flattens the groups into one reading order. Where they hold pages {0, 2} and {1}, the order is
// 0, 2, 1, and page 2 has 0 before it and 1 after it. The ends lack one neighbour, and a page not
// in the order has none.
PageNeighbours page_neighbours(const DocsView& view, std::size_t page) {
  std::vector<std::size_t> order;
  for (const auto& [group, pages] : group_docs_pages(view.pages)) order.insert(order.end(), pages.begin(), pages.end());
  const auto at = std::find(order.begin(), order.end(), page);
  PageNeighbours n;
  if (at == order.end()) return n;
  if (at != order.begin()) n.previous = *(at - 1);
  if (at + 1 != order.end()) n.next = *(at + 1);
  return n;
}

void show_docs_page(const DocsView& view, std::size_t page, const std::optional<std::string>& scroll_anchor,
                    const ui::Theme& theme, float column_width, DocsViewAction& action) {
  // An index past the end draws nothing, so the lookup below is always in range.
  if (page >= view.pages.size()) return;
  const DocsPage& p = view.pages[page];
  PageContext ctx{view, theme, column_width, action, scroll_anchor, ImGui::GetWindowDrawList()};
  // The group makes each new line start at the caller's indented cursor; without it, the lines
  // after the first would fall back to the window's left edge.
  ImGui::BeginGroup();
  space(24);
  ui::rich_label(layout_wrapped_text({ui::FontFamily::FiraDisplay, 20}, p.title, theme.text, column_width));
  space(12);
  if (p.status) ui::rich_label(layout_wrapped_text({ui::FontFamily::Proportional, 13}, *p.status, theme.muted, column_width));
  for (const DocBlock& b : p.blocks) {
    switch (b.kind) {
      case DocBlockKind::Heading: heading(ctx, b); break;
      case DocBlockKind::Paragraph:
        draw_doc_text(block_text(b.text, theme, {}, column_width, theme.text), view, action);
        space(12);
        break;
      case DocBlockKind::List: list(ctx, b); break;
      case DocBlockKind::Code: code_box(ctx, b); break;
      case DocBlockKind::Table: table(ctx, b); break;
      case DocBlockKind::Quote: quote(ctx, b); break;
      case DocBlockKind::Rule: rule(ctx); break;
    }
  }
  space(24);
  cards(ctx, page);
  space(48);
  ImGui::EndGroup();
}

}  // namespace hv::editor
