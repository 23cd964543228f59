/*
 * Lays out and paints the kit's buttons and places their tooltips. A text button is measured as up
 * to three parts (icon, label, icon), passed to interact at that size, then painted from the state
 * that comes back. Tooltips go through show_tooltip, which decides by time whether one is due, and
 * tooltip_beside, which picks the spot. The timing lives in the shared KitRecord, so moving from
 * one item to the next can skip the wait.
 */
#include "ui/widgets/buttons.h"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>
#include <vector>

#include "ui/widgets/text_layout.h"

namespace hv::ui {

namespace {

// Both times are in seconds; the rest is compared with pointer_rest_s, the grace with the time
// since a tooltip was last shown.
constexpr float kTooltipRest = 0.5f;
constexpr float kTooltipGrace = 0.2f;

// An empty member means that part isn't drawn.
struct ButtonFill {
  std::optional<Rgba> fill;
  std::optional<Rgba> border;
};

// Only Primary looks at enabled. The others rely on text_button clearing hovered and pressed for a
// disabled button, which leaves Secondary and Danger at their resting fill and Quiet with none.
// Danger shares Secondary's frame and differs in its text colour.
ButtonFill text_button_fill(const Theme& t, ButtonKind kind, bool enabled, bool hovered, bool pressed) {
  switch (kind) {
    case ButtonKind::Primary:
      if (!enabled) return {t.control, t.border};
      return {pressed ? t.control_hover : hovered ? t.primary_hover : t.primary, t.primary_border};
    case ButtonKind::Quiet:
      if (pressed) return {t.control, std::nullopt};
      if (hovered) return {t.surface, std::nullopt};
      return {};
    default:
      return {pressed || hovered ? t.control_hover : t.control, t.border_strong};
  }
}

}  // namespace

// Adds up the same parts, fonts and gaps of 6 as text_button, so a change to one belongs in both.
// At height 26, a 16-wide icon and a 50-wide label give 16 + 6 + 50 + 24 = 96. Heights under 26
// use the compact font, smaller icons and 16 of padding; without a label the padding is 8.
ImVec2 text_button_size(const TextButton& b) {
  const bool compact = b.height < 26;
  const KitFont label_font = compact ? kit_font(FontFamily::FiraMedium, 12) : text_style_font(TextStyle::Button);
  const float icon_size = compact ? 14 : 16;
  float content = 0;
  int parts = 0;
  auto add = [&](std::string_view text, KitFont font) {
    content += text_size(text, font).x;
    ++parts;
  };
  if (b.lead_style != IconStyle::None) add(b.lead_icon, kit_font(icon_font_family(b.lead_style), icon_size));
  if (!b.label.empty()) add(b.label, label_font);
  if (b.trail_style != IconStyle::None) add(b.trail_icon, kit_font(icon_font_family(b.trail_style), icon_size));
  if (parts > 0) content += 6.0f * static_cast<float>(parts - 1);
  const float padding = b.label.empty() ? 8.0f : (compact ? 16.0f : 24.0f);
  return {std::max(content + padding, b.min_width), b.height};
}

Response text_button(const TextButton& b) {
  const Theme t = ui_theme();
  const bool compact = b.height < 26;
  const KitFont label_font = compact ? kit_font(FontFamily::FiraMedium, 12) : text_style_font(TextStyle::Button);
  const float icon_size = compact ? 14 : 16;

  // The text is a view into the caller's TextButton, which outlives the call; the parts mustn't be
  // kept beyond it.
  struct Part {
    std::string_view text;
    KitFont font;
    float width;
  };
  std::vector<Part> parts;
  auto add = [&](std::string_view text, KitFont font) { parts.push_back({text, font, text_size(text, font).x}); };
  if (b.lead_style != IconStyle::None) add(b.lead_icon, kit_font(icon_font_family(b.lead_style), icon_size));
  if (!b.label.empty()) add(b.label, label_font);
  if (b.trail_style != IconStyle::None) add(b.trail_icon, kit_font(icon_font_family(b.trail_style), icon_size));
  const float width = text_button_size(b).x;
  // Summed apart from width, which also holds the padding and any min_width; centring needs the
  // bare content.
  float content = 0;
  for (const Part& p : parts) content += p.width;
  if (!parts.empty()) content += 6.0f * static_cast<float>(parts.size() - 1);

  const ImGuiID id = position_id("text_button");
  Response r = interact(id, {width, b.height}, {.click = b.enabled, .drag = false, .enabled = b.enabled});
  if (!r.visible) return r;

  // Masked by enabled, so a disabled button gets neither a hover fill nor the pointer cursor.
  const bool hovered = r.enabled && r.hovered;
  const bool pressed = r.enabled && r.pressed;
  const ButtonFill fill = text_button_fill(t, b.kind, r.enabled, hovered, pressed);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  if (fill.fill) painter->AddRectFilled(r.rect.min, r.rect.max, col32(*fill.fill), 3);
  if (fill.border) painter->AddRect(r.rect.min, r.rect.max, col32(*fill.border), 3, 0, 1);
  if (r.focused) {
    // The ring lies 2 outside the button, and its corner radius of 5 is the button's 3 plus that
    // 2.
    const Rect ring = r.rect.expanded(2);
    painter->AddRect(ring.min, ring.max, col32(t.faint), 5, 0, 1);
  }

  const Rgba colour = !r.enabled ? t.faint : b.kind == ButtonKind::Danger ? t.danger : t.text;
  // Space from min_width is split evenly: content 72 wide in a button of 120 starts 24 from its
  // left edge.
  float x = r.rect.centre().x - content * 0.5f;
  for (const Part& p : parts) {
    aligned_text(painter, x, r.rect.centre().y, Align::Left, p.text, p.font, col32(colour));
    x += p.width + 6;
  }
  if (hovered) request_cursor(CursorKind::Pointer);
  return r;
}

Response text_icon_button(const IconButton& b) {
  const Theme t = ui_theme();
  const ImGuiID id = position_id("text_icon_button");
  Response r = interact(id, {b.size, b.size}, {.click = true, .drag = false, .enabled = true});
  if (r.visible) {
    std::optional<Rgba> fill;
    Rgba icon = t.muted;
    // Selected comes before pressed, and pressed before hovered. A press whose pointer has left
    // the button keeps the active fill, but its icon is muted again unless highlighted.
    if (b.selected) {
      fill = t.accent_soft;
      icon = t.accent;
    } else if (r.pressed) {
      fill = t.active;
      icon = r.hovered || b.highlighted ? t.text : t.muted;
    } else if (r.hovered || b.highlighted) {
      fill = t.hover;
      icon = t.text;
    }
    // A colour given by the caller overrides every state above, selection included.
    if (b.color) icon = *b.color;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    if (fill) painter->AddRectFilled(r.rect.min, r.rect.max, col32(*fill), 3);
    const FontFamily family = b.selected ? FontFamily::MaterialIcons : icon_font_family(b.style);
    aligned_text(painter, r.rect.centre().x, r.rect.centre().y, Align::Centre, b.glyph, kit_font(family, 16),
                 col32(icon));
  }
  if (r.hovered) request_cursor(CursorKind::Pointer);
  return b.tooltip ? show_tooltip(r, *b.tooltip) : r;
}

// Has to be called on every frame the item is hovered, since the tooltip is drawn anew each time.
// The response comes back unchanged, so the call can end a widget's return.
Response show_tooltip(const Response& response, std::string_view text) {
  KitRecord* record = kit_record();
  if (!response.hovered || !record || text.empty()) return response;
  const double now = ImGui::GetTime();
  const bool rested = record->pointer_rest_s >= kTooltipRest;
  // One frame's time is added so that a slow frame can't use up the grace: at 0.25 s a frame, the
  // tooltip of the frame before is still within 0.45 s.
  const bool in_grace = now - record->last_tooltip_time <= kTooltipGrace + ImGui::GetIO().DeltaTime;
  if (!rested && !in_grace) return response;
  // Stamped on every frame shown, so the grace runs from the tooltip's last frame, not its first.
  record->last_tooltip_time = now;
  // An item the kit knows no rectangle of keeps the toolkit's place by the
  // pointer.
  if (response.rect.width() > 0 && response.rect.height() > 0) {
    tooltip_beside(response.rect, text);
    return response;
  }
  begin_tooltip();
  ImGui::PushFont(text_style_font(TextStyle::Body).font);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopFont();
  ImGui::EndTooltip();
  return response;
}

void tooltip_beside(const Rect& item, std::string_view text) {
  constexpr float kGap = 4;
  const KitFont font = text_style_font(TextStyle::Body);
  const ImVec2 size = text_size(text, font);
  const ImVec2 box{size.x + 2 * kTooltipMargin, size.y + 2 * kTooltipMargin};
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float right = vp->Pos.x + vp->Size.x, bottom = vp->Pos.y + vp->Size.y;
  // The right limit is applied first and the left one last, so a box wider than the window keeps
  // the start of its text in view.
  const float x = std::max(vp->Pos.x, std::min(item.min.x, right - box.x));
  const float below = item.max.y + kGap;
  // Flips above only if the box fits there. In a window from 0 to 600, an item from 560 to 586
  // with a box 28 high would end at 618 below, so the box goes to 560 - 4 - 28 = 528. With room on
  // neither side it stays below.
  const float y = below + box.y <= bottom || item.min.y - kGap - box.y < vp->Pos.y ? below : item.min.y - kGap - box.y;
  // Applies to the next window begun, so nothing may begin another between here and begin_tooltip.
  ImGui::SetNextWindowPos({std::floor(x), std::floor(y)});
  begin_tooltip();
  ImGui::PushFont(font.font);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopFont();
  ImGui::EndTooltip();
}

void begin_tooltip() {
  // The margin is the window's from its start: it may go once it has begun.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kTooltipMargin, kTooltipMargin});
  ImGui::BeginTooltip();
  ImGui::PopStyleVar();
}

// Reads the toolkit's last item, so call it straight after that item, before another is submitted.
void tooltip_beside_item(std::string_view text) {
  tooltip_beside({ImGui::GetItemRectMin(), ImGui::GetItemRectMax()}, text);
}

}  // namespace hv::ui

