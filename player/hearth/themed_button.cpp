/*
 * Sizes, places and paints the launcher's buttons and small chips. themed_button takes a
 * ButtonSpec, asks button_width for the size, registers the item and hands its rectangle to
 * paint_button, which can also be called alone for a rectangle placed elsewhere. look_of picks the
 * colours by variant and state, and button_metrics gives the font size and padding that both the
 * measuring and the painting use.
 */
#include "player/hearth/themed_button.h"

#include <algorithm>
#include <imgui.h>

#include "player/hearth/launcher_palette.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

ui::KitFont button_semibold(float size) { return ui::kit_font(ui::FontFamily::FiraSemibold, size); }

// The colours chosen for one painting of a button. An unset fill or outline means that part isn't
// drawn at all.
struct ButtonLook {
  std::optional<Rgba> fill;
  std::optional<Rgba> outline;
  Rgba ink;
  bool highlight = false;
};

// Expects `hovered` to be false for a disabled button, which paint_button sees to; most cases
// don't check `enabled` themselves. Only an enabled Primary button gets the highlight line.
ButtonLook look_of(const LauncherPalette& p, const ButtonSpec& spec, bool hovered) {
  ButtonLook look;
  switch (spec.variant) {
    case ButtonVariant::Primary:
      if (!spec.enabled) {
        look.fill = scaled_colour(p.accent, 102);
      } else {
        look.fill = hovered ? p.accent_hover : p.accent;
        look.highlight = true;
      }
      look.ink = p.accent_ink;
      break;
    case ButtonVariant::Secondary:
      look.fill = hovered ? p.control_hover : p.control_fill;
      look.outline = p.hairline;
      look.ink = p.ink;
      break;
    case ButtonVariant::Positive:
      look.fill = hovered ? p.green : p.green_wash;
      look.outline = p.green_line;
      look.ink = hovered ? p.green_ink : p.green;
      break;
    case ButtonVariant::Glass:
      look.fill = hovered ? p.control_fill : p.glass_fill;
      look.outline = p.hairline;
      look.ink = p.ink;
      break;
    case ButtonVariant::Quiet:
      // Quiet has no fill until hovered, so the background shows through.
      if (hovered) look.fill = p.control_hover;
      look.outline = p.hairline;
      look.ink = p.ink_muted;
      break;
    case ButtonVariant::Bright:
      look.fill = p.bright_fill;
      look.ink = p.bright_ink;
      break;
  }
  // Comes after the switch so that it fades the ink of every variant. Only Primary also fades its
  // fill.
  if (!spec.enabled) look.ink = scaled_colour(look.ink, 107);
  return look;
}

// A chip: the text centred on a fill, hover only.
void chip(std::string_view text, float size, ImVec2 box, Rgba fill, Rgba ink) {
  const ui::Response r = ui::interact(ui::position_id("hearth-chip"), box, {});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(r.rect.min, r.rect.max, paint_colour(fill), 6);
  const ImVec2 c = r.rect.centre();
  ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, text, button_semibold(size), paint_colour(ink));
}

}  // namespace

// Measures in the same font the buttons draw with, so other files can work out room for a label.
// Empty text is 0 without being measured.
float layout_semibold(std::string_view text, float size) {
  return text.empty() ? 0.0f : ui::text_size(text, button_semibold(size)).x;
}

// Read from the tallest down, each limit inclusive: 40 gives font 14 and padding 36, while 39
// gives 13 and 26. The padding is the total for both sides.
ButtonMetrics button_metrics(float h) {
  if (h >= 46) return {15, 36};
  if (h >= 40) return {14, 36};
  if (h >= 32) return {13, 26};
  return {12.5f, 22};
}

// A set width wins, even over the label's need. Without a label the button is a square of its
// height; otherwise "Pick" 28 wide at height 40, with a glyph, gives 28 + 20 + 36 = 84.
float button_width(const ButtonSpec& spec) {
  if (spec.width) return *spec.width;
  if (spec.label.empty()) return spec.height;
  const ButtonMetrics m = button_metrics(spec.height);
  return layout_semibold(spec.label, m.font_size) + (spec.icon ? 20.0f : 0.0f) + m.padding;
}

ui::Response themed_button(bool dark, const ButtonSpec& spec) {
  const ImVec2 size{button_width(spec), spec.height};
  // The item is registered even when scrolled out of view, so layout and the returned response
  // stay the same; only the painting below is skipped.
  const ui::Response r =
      ui::interact(ui::position_id("hearth-button"), size, {.click = spec.enabled, .enabled = spec.enabled});
  if (r.hovered) ui::request_cursor(r.enabled ? ui::CursorKind::Pointer : ui::CursorKind::Default);
  if (ImGui::IsRectVisible(r.rect.min, r.rect.max)) {
    ImDrawList* painter = ImGui::GetWindowDrawList();
    paint_button(painter, r.rect, dark, spec, r.hovered && r.enabled);
    // Where the keyboard is, for Space or Return to press it.
    if (r.focused) {
      const ui::Rect ring = r.rect.expanded(3);
      painter->AddRect(ring.min, ring.max, paint_colour(launcher_palette(dark).accent), 8, 0, 2);
    }
  }
  return r;
}

// Uses the rectangle as given and ignores spec.width; the height in the spec still picks the font
// size, so it should agree with the rectangle.
void paint_button(ImDrawList* painter, const ui::Rect& rect, bool dark, const ButtonSpec& spec, bool hovered) {
  const LauncherPalette& p = launcher_palette(dark);
  const ButtonLook look = look_of(p, spec, hovered && spec.enabled);
  if (look.fill) painter->AddRectFilled(rect.min, rect.max, paint_colour(*look.fill), 6);
  if (look.highlight)
    painter->AddRectFilled({rect.min.x + 6, rect.min.y}, {rect.max.x - 6, rect.min.y + 1},
                           paint_colour({56, 56, 56, 56}));
  if (look.outline) painter->AddRect(rect.min, rect.max, paint_colour(*look.outline), 6, 0, 1);

  const ButtonMetrics m = button_metrics(spec.height);
  const float tw = layout_semibold(spec.label, m.font_size);
  const float room = spec.icon && !spec.label.empty() ? 20.0f : 0.0f;
  // Centres glyph and label as one block. In a button from 0 to 100 with a label 40 wide, start is
  // 50 - 30 = 20: the glyph is centred at 28 and the label runs from 40 to 80.
  const float start = (rect.min.x + rect.max.x) * 0.5f - (tw + room) * 0.5f;
  const float cy = (rect.min.y + rect.max.y) * 0.5f;
  const unsigned int ink = paint_colour(look.ink);
  if (spec.icon) {
    const ui::KitFont icons = ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 15);
    // Without a label no room was added, so the glyph goes to the middle of the rectangle.
    const float x = spec.label.empty() ? rect.centre().x : start + 8;
    ui::aligned_text(painter, x, cy, ui::Align::Centre, *spec.icon, icons, ink);
  }
  if (!spec.label.empty())
    ui::aligned_text(painter, start + room, cy, ui::Align::Left, spec.label, button_semibold(m.font_size), ink);
}

void rating_chip(bool dark) {
  const LauncherPalette& p = launcher_palette(dark);
  const float tw = layout_semibold("All ages", 11);
  // 8 points each side of the text, and never narrower than it is high.
  chip("All ages", 11, {std::max(tw + 16, 22.0f), 22}, p.green_wash, p.green);
}

// The width is measured at size 12, the size passed on to chip, which leaves 11 points each side;
// changing one size means changing both.
void text_chip(std::string_view text, Rgba fill, Rgba text_colour) {
  chip(text, 12, {layout_semibold(text, 12) + 22, 24}, fill, text_colour);
}

}  // namespace hv::player
