#pragma once
// The kit's push buttons: a framed text button in four kinds and a square
// icon button, both drawn from the Theme.

#include <optional>
#include <string>

#include "ui/kit/response.h"

namespace hv::ui {

enum class ButtonKind : uint8_t { Primary = 0, Secondary = 1, Quiet = 2, Danger = 3 };

struct TextButton {
  std::string label;
  std::string lead_icon;
  IconStyle lead_style = IconStyle::None;
  std::string trail_icon;
  IconStyle trail_style = IconStyle::None;
  float min_width = 0;
  float height = 26;
  ButtonKind kind = ButtonKind::Secondary;
  bool enabled = true;
};

struct IconButton {
  std::optional<Rgba> color;
  std::string glyph;
  IconStyle style = IconStyle::Outlined;
  std::optional<std::string> tooltip;
  float size = 26;
  bool highlighted = false;
  bool selected = false;
};

Response text_button(const TextButton& button);
// The size text_button takes for `button`.
ImVec2 text_button_size(const TextButton& button);
Response text_icon_button(const IconButton& button);

// Shows the text as the item's tooltip once the pointer has rested on it
// (0.5 s, or at once within 0.2 s of the last tooltip shown), beside it.
Response show_tooltip(const Response& response, std::string_view text);

// Shows the text as a tooltip now, beside `item` (tooltip_beside_item: the
// last item drawn): under it with their left edges together, or over it
// where the window ends below, so its label stays in sight.
void tooltip_beside(const Rect& item, std::string_view text);
void tooltip_beside_item(std::string_view text);

// A tooltip's inner margin, the toolkit's menu margin: the same on every
// side whatever margin the panel it is opened from has.
inline constexpr float kTooltipMargin = 4;

// Begins a tooltip window with that margin; ImGui::EndTooltip ends it.
void begin_tooltip();

}  // namespace hv::ui
