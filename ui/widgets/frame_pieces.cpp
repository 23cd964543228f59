/*
 * Provides the pieces that frame a panel: draggable seams, headers, tabs, status items, and
 * helpers for scrolling and shortening text. A seam goes from splitter, which opens a thin window
 * over the panel's edge, to seam_here, which reads the pointer there and returns a change in size
 * for the caller to apply. The other widgets are items of the current window that measure their
 * text, call interact and paint if visible. Open and selected states are arguments, so the caller
 * changes them on a click.
 */
#include "ui/widgets/frame_pieces.h"

#include <algorithm>
#include <imgui_internal.h>

#include "platform/text/utf8.h"
#include "ui/mark/mark_painter.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {

namespace {

// Depends on the text alone, not on the window or position, so a seam keeps its id while it is
// dragged. Two seams with the same text would share one id.
ImGuiID seam_id(std::string_view id_text) {
  const ImGuiID seed = ImHashStr("halvern-split");
  return ImHashStr(id_text.data(), id_text.size(), seed);
}

}  // namespace

// The strip is 7 across, 3 outside the panel and 4 inside: a left edge at 300 gives 297 to 304.
// Any edge but Left and Right is treated as Top.
Rect splitter_strip(const Rect& p, SplitEdge edge) {
  switch (edge) {
    case SplitEdge::Left: return {{p.min.x - 3, p.min.y}, {p.min.x + 4, p.max.y}};
    case SplitEdge::Right: return {{p.max.x - 4, p.min.y}, {p.max.x + 3, p.max.y}};
    default: return {{p.min.x, p.min.y - 3}, {p.max.x, p.min.y + 4}};
  }
}

// The visible mark, 3 thick and centred on the edge itself, unlike the strip that takes the
// pointer. It is 24 long, or the panel's length if shorter: on a side 600 high starting at 0 it
// runs from 288 to 312.
Rect splitter_pill(const Rect& p, SplitEdge edge) {
  if (edge == SplitEdge::Top) {
    const float len = std::min(p.width(), 24.0f);
    const float mid = (p.min.x + p.max.x) / 2;
    return {{mid - len / 2, p.min.y - 1.5f}, {mid + len / 2, p.min.y + 1.5f}};
  }
  const float x = edge == SplitEdge::Left ? p.min.x : p.max.x;
  const float len = std::min(p.height(), 24.0f);
  const float mid = (p.min.y + p.max.y) / 2;
  return {{x - 1.5f, mid - len / 2}, {x + 1.5f, mid + len / 2}};
}

namespace {

SplitterResponse seam_here(ImGuiID id, const Rect& panel, SplitEdge edge) {
  const Response r = interact_at(id, splitter_strip(panel, edge), {.click = true, .drag = true, .enabled = true});
  SplitterResponse out;
  // A drag keeps the seam engaged even when the pointer runs ahead and leaves the strip.
  out.engaged = r.hovered || r.dragged;
  out.double_clicked = r.double_clicked;
  out.drag_stopped = r.drag_stopped;
  // The press's own frame moves nothing: the pointer may have come from
  // anywhere since the frame before.
  if (r.dragged && !ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    // Positive means the panel grows, whichever edge is held. Pulling a left edge 5 to the left
    // gives d.x = -5 and a delta of 5; the top edge works the same way upwards.
    out.delta = edge == SplitEdge::Right ? d.x : edge == SplitEdge::Left ? -d.x : -d.y;
  }
  const Theme t = ui_theme();
  const Rect pill = splitter_pill(panel, edge);
  if (out.engaged) {
    request_cursor(edge == SplitEdge::Top ? CursorKind::NsResize : CursorKind::EwResize);
    ImGui::GetWindowDrawList()->AddRectFilled(pill.min, pill.max, col32(t.text), 2);
  } else if (seam_pills()) {
    ImGui::GetWindowDrawList()->AddRectFilled(pill.min, pill.max, col32(t.muted), 2);
  }
  return out;
}

}  // namespace

SplitterResponse splitter(std::string_view id_text, const Rect& panel, SplitEdge edge) {
  // The seam is a window of its own in front of the panels: drawn inside
  // its panel it would lose the pointer to the panel's scrolled rows, and
  // past the panel's edge to the neighbour or to the world behind. What
  // floats over the panels stays in front of it.
  const Rect strip = splitter_strip(panel, edge);
  // The name identifies the window to the toolkit, so id_text must differ between seams shown in
  // one frame.
  std::string window_id = "##seam-";
  window_id.append(id_text);
  ImGui::SetNextWindowPos(strip.min);
  ImGui::SetNextWindowSize({strip.width(), strip.height()});
  // Padding and border would take room from the strip, and the toolkit's default minimum size is
  // wider than its 7 units. The three pushes match the PopStyleVar(3) below.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  constexpr ImGuiWindowFlags kSeamFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav |
                                          ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoScrollWithMouse;
  // Stays at its defaults, no delta and not engaged, when Begin returns false.
  SplitterResponse out;
  if (ImGui::Begin(window_id.c_str(), nullptr, kSeamFlags)) {
    in_front_of_panels();
    out = seam_here(seam_id(id_text), panel, edge);
  }
  // The toolkit wants End after every Begin, whatever Begin returned, so it stays outside the if.
  ImGui::End();
  ImGui::PopStyleVar(3);
  return out;
}

Response section_header(std::string_view text) {
  const KitFont font = kit_font(FontFamily::FiraMedium, 12.5f);
  const ImVec2 size = text_size(text, font);
  Response r = interact(position_id("section_header"), size, {.click = false, .drag = false});
  if (r.visible)
    aligned_text(ImGui::GetWindowDrawList(), r.rect.min.x, r.rect.centre().y, Align::Left, text, font,
                 col32(ui_theme().muted));
  return r;
}

// The 1 is slack for fractional positions. Content that doesn't scroll counts as at its end, since
// 0 >= -1.
bool scrolled_to_end() { return ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1; }

void scroll_to_end() {
  // The content's whole height; the next frame's start clamps the scroll to
  // the end, which aiming at the last line (the toolkit's own way) can fall
  // short of by the spacing after it.
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::SetScrollY(window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y + 2 * window->WindowPadding.y);
}

// Returns the text whole if it fits, else the longest run of leading characters that leaves room
// for the ellipsis. With a limit of 100 and an ellipsis 10 wide, the run may take 90. When not
// even one character fits, the result is the ellipsis alone, which can be wider than max_width.
std::string elide_text(std::string_view text, KitFont font, float max_width) {
  if (text_size(text, font).x <= max_width) return std::string(text);
  const std::string_view ellipsis = "\xE2\x80\xA6";
  const float room = max_width - text_size(ellipsis, font).x;
  size_t end = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    const size_t n = decode_utf8(text, i, cp);
    // Steps by whole characters, so a cut never splits a multi-byte one. Where decoding yields a
    // length of 0 it moves on by one byte, without which the loop wouldn't end.
    const size_t next = i + (n ? n : 1);
    if (text_size(text.substr(0, next), font).x > room) break;
    end = next;
    i = next;
  }
  return std::string(text.substr(0, end)) + std::string(ellipsis);
}

// Only draws the open state it is given; the caller flips it on a click and draws the section's
// content itself.
Response inspector_section(std::string_view title, bool open) {
  const Theme t = ui_theme();
  const float width = ImGui::GetContentRegionAvail().x;
  Response r = interact(position_id("inspector_section"), {width, 26}, {.click = true, .drag = false});
  if (r.visible) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddRectFilled(r.rect.min, r.rect.max, col32(r.hovered ? t.hover : t.surface));
    const float mid = r.rect.centre().y;
    aligned_text(painter, r.rect.min.x + 12, mid, Align::Centre, icon_glyph(open ? 0xE5CF : 0xE5CC),
                 kit_font(FontFamily::MaterialIconsOutlined, 16), col32(t.faint));
    const KitFont font = kit_font(FontFamily::FiraMedium, 13);
    // The 32 is the title's offset of 24 plus 8 clear at the right. The floor of 10 keeps the
    // width positive in a very narrow panel.
    aligned_text(painter, r.rect.min.x + 24, mid, Align::Left, elide_text(title, font, std::max(width - 32, 10.0f)),
                 font, col32(t.text));
  }
  if (r.hovered) request_cursor(CursorKind::Pointer);
  return r;
}

// The id is made from the label. The width is the label with 8 on both sides, plus the badge's
// share: a label of 40 with a Hint text of 20 takes 8 + 40 + 8 + 26 = 82.
Response view_tab(std::string_view label, bool selected, const TabBadge& badge) {
  const Theme t = ui_theme();
  const KitFont label_font = kit_font(FontFamily::FiraMedium, 13);
  const float label_width = text_size(label, label_font).x;
  const KitFont badge_font =
      badge.kind == TabBadge::Kind::Hint ? kit_font(FontFamily::Monospace, 11) : kit_font(FontFamily::Proportional, 12);
  float badge_width = 0;
  if (badge.kind != TabBadge::Kind::None) badge_width = text_size(badge.text, badge_font).x + 6;
  // Room for the warning glyph or the busy mark, equal to the step x makes past either one below.
  if (badge.kind == TabBadge::Kind::Alert || badge.kind == TabBadge::Kind::Busy) badge_width += 18;

  Response r = interact(position_id(label), {8 + label_width + 8 + badge_width, 30}, {.click = true, .drag = false});
  if (r.visible) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    if (selected) painter->AddRectFilled({r.rect.min.x + 8, r.rect.max.y - 2}, {r.rect.max.x - 8, r.rect.max.y}, col32(t.accent));
    const float mid = r.rect.centre().y;
    aligned_text(painter, r.rect.min.x + 8, mid, Align::Left, label, label_font,
                 col32(selected || r.hovered ? t.text : t.muted));
    // A gap of 6 after the label, the same 6 counted in badge_width, so the badge's text ends 8
    // short of the tab's right edge.
    float x = r.rect.min.x + 8 + label_width + 6;
    Rgba badge_colour = t.faint;
    if (badge.kind == TabBadge::Kind::Alert) {
      aligned_text(painter, x, mid, Align::Left, badge.glyph, kit_font(FontFamily::MaterialIconsOutlined, 14),
                   col32(badge.colour));
      x += 18;
      badge_colour = badge.colour;
    } else if (badge.kind == TabBadge::Kind::Busy) {
      // Placed by its centre, unlike the left-aligned glyph of an Alert, hence the extra 7.
      busy_indicator({x + 7, mid}, 12, true, t.bg);
      x += 18;
      badge_colour = t.muted;
    }
    if (badge.kind != TabBadge::Kind::None)
      aligned_text(painter, x, mid, Align::Left, badge.text, badge_font, col32(badge_colour));
  }
  if (r.hovered) request_cursor(CursorKind::Pointer);
  return r;
}

Response status_bar_item(std::string_view text, Rgba colour) {
  const KitFont font = kit_font(FontFamily::Proportional, 12);
  const float width = text_size(text, font).x + 16;
  // Fills the height left in the bar, so the hover fill covers it from top to bottom, and never
  // drops below 20.
  const float height = std::max(ImGui::GetContentRegionAvail().y, 20.0f);
  // The text also makes the id, so an item whose text changes is given a different one.
  Response r = interact(position_id(text), {width, height}, {.click = true, .drag = false});
  if (r.visible) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    if (r.hovered) painter->AddRectFilled(r.rect.min, r.rect.max, col32(ui_theme().hover));
    aligned_text(painter, r.rect.min.x + 8, r.rect.centre().y, Align::Left, text, font, col32(colour));
  }
  if (r.hovered) request_cursor(CursorKind::Pointer);
  return r;
}

}  // namespace hv::ui
