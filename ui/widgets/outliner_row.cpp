/*
 * Lays out, paints and hit-tests one outliner line in a single immediate-mode call, keeping
 * nothing between frames. Two overlapping items are submitted, the eye and then the whole row, and
 * their responses are sorted into separate row, context and visibility clicks. Painting then runs
 * from both ends towards the middle, and the name gets whatever width is left over.
 */
#include "ui/widgets/outliner_row.h"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>

#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {

namespace {

constexpr char32_t kEyeOpen = 0xE8F4;
constexpr char32_t kEyeShut = 0xE8F5;
constexpr float kLevelIndent = 14;

}  // namespace

OutlinerRowResponse outliner_row(const OutlinerRow& row) {
  const Theme t = ui_theme();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float height = roomy_rows() ? 30 : 22;
  const ImVec2 origin = window->DC.CursorPos;
  // Worked out from the cursor and the remaining width, so that the eye can be placed before the
  // row itself is submitted.
  const Rect area{origin, {origin.x + ImGui::GetContentRegionAvail().x, origin.y + height}};
  const ImGuiID row_id = position_id("outliner_row");
  const Sense clicks{.click = true, .drag = false, .enabled = true};

  // The eye takes the pointer before the row under it.
  const ImVec2 eye_centre{area.max.x - 12, area.centre().y};
  const Rect eye_rect{{eye_centre.x - 10, eye_centre.y - 10}, {eye_centre.x + 10, eye_centre.y + 10}};
  const Response eye = interact_at(ImHashStr("eye", 0, row_id), eye_rect, clicks);
  Response r = interact(row_id, {area.width(), height}, clicks);
  // The pointer over the eye counts as over the row too; otherwise the highlight, and with it the
  // eye, could vanish just as the pointer reached it.
  const bool row_hovered = r.hovered || eye.hovered;

  OutlinerRowResponse out;
  out.visibility_clicked = eye.clicked;
  // A click on the eye must not also act as a click on the row, such as selecting it.
  out.clicked = r.clicked && !eye.clicked;
  out.context_clicked = row_hovered && !eye.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);

  const bool eye_drawn = row_hovered || row.selected || !row.visible;
  // Right edge for the suffix, mark and name: 26 points in from the row's edge when the eye is
  // drawn (12 + 10 + 4), otherwise 8.
  const float limit = eye_drawn ? eye_rect.min.x - 4 : area.max.x - 8;
  if (r.visible) {
    ImDrawList* painter = window->DrawList;
    if (row.selected) {
      painter->AddRectFilled(area.min, area.max, col32(t.accent_soft));
      painter->AddRectFilled(area.min, {area.min.x + 2, area.max.y}, col32(t.accent));
    } else if (row_hovered) {
      painter->AddRectFilled(area.min, area.max, col32(t.surface));
    }
    // The toolkit's lines run half a point in: this puts the guide on the
    // pixel's centre.
    for (unsigned i = 0; i < row.depth; ++i) {
      // Guide `i` falls on the chevron column of level `i`, so it runs down below the ancestor's
      // chevron. With the row at 0, level 1 gives 4 + 14 + 7 = 25.
      const float x = std::round(area.min.x + 4 + static_cast<float>(i) * kLevelIndent + 7);
      painter->AddLine({x, area.min.y}, {x, area.max.y}, col32(t.border), 1);
    }
    const float x0 = area.min.x + 4 + static_cast<float>(row.depth) * kLevelIndent;
    const float middle = area.centre().y;
    // A row without children draws no chevron but keeps its column, so icons and names line up
    // across siblings.
    if (row.expand <= 1)
      aligned_text(painter, x0 + 7, middle, Align::Centre, icon_glyph(row.expand == 1 ? 0xE5CF : 0xE5CC),
                   kit_font(icon_font_family(IconStyle::Outlined), 16), col32(t.faint));
    aligned_text(painter, x0 + 22, middle, Align::Centre, row.icon,
                 kit_font(icon_font_family(row.selected ? IconStyle::Filled : IconStyle::Outlined), 16),
                 col32(row.visible ? row.icon_colour : t.faint));
    float suffix_width = 0;
    if (!row.suffix.empty())
      suffix_width = aligned_text(painter, limit, middle, Align::Right, row.suffix,
                                  kit_font(FontFamily::Monospace, 11.5f), col32(t.faint))
                         .width();
    const float gap = row.suffix.empty() ? 0 : 8;
    float mark_width = 0;
    if (row.mark)
      mark_width = aligned_text(painter, limit - suffix_width - gap, middle, Align::Right, icon_glyph(*row.mark),
                                kit_font(FontFamily::FiraSemibold, 11.5f),
                                col32(*row.mark == U'A' ? t.agent_added : t.agent_changed))
                       .width();
    const KitFont name_font = kit_font(FontFamily::Proportional, 13);
    // The name takes what remains, with a floor of 10 points so that deep nesting can't make it
    // negative. In a 300 point row at depth 1 with the eye drawn, a 30 point suffix and no mark:
    // 274 - 38 - 8 - 52 = 176.
    const float name_width = std::max(limit - (suffix_width + gap + mark_width) - 8 - (x0 + 34), 10.0f);
    aligned_text(painter, x0 + 34, middle, Align::Left, elide_text(row.name, name_font, name_width), name_font,
                 col32(row.visible ? t.text : t.faint));
    if (eye_drawn) {
      if (eye.hovered) painter->AddRectFilled(eye_rect.min, eye_rect.max, col32(t.control), 3);
      aligned_text(painter, eye_centre.x, eye_centre.y, Align::Centre, icon_glyph(row.visible ? kEyeOpen : kEyeShut),
                   kit_font(icon_font_family(IconStyle::Outlined), 15), col32(eye.hovered ? t.text : t.faint));
    }
  }
  if (row_hovered) request_cursor(CursorKind::Pointer);
  show_tooltip(eye, (row.visible ? "Hide " : "Show ") + row.name);
  out.response = r;
  if (row.mark)
    out.response = show_tooltip(r, *row.mark == U'A' ? "Added by the agent, not reviewed yet"
                                                     : "Changed by the agent, not reviewed yet");
  return out;
}

}  // namespace hv::ui
