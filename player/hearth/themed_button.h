#pragma once
// The launcher's push button in six looks, its painter for callers that
// sense the pointer themselves, the text measure they share, and two chips.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::player {

enum class ButtonVariant : std::uint8_t { Primary = 0, Secondary, Positive, Glass, Quiet, Bright };

struct ButtonSpec {
  std::optional<float> width;       // none: as wide as the content
  std::optional<std::string> icon;  // one outlined glyph before the label
  std::string label = "Button";
  std::optional<std::string> accessible_label;
  float height = 32;
  bool enabled = true;
  ButtonVariant variant = ButtonVariant::Secondary;
};

// The width of `text` on one line in "fira-semibold" at `size`; 0 when empty.
float layout_semibold(std::string_view text, float size);

// The label's size and the side padding (both sides) for a height.
struct ButtonMetrics {
  float font_size;
  float padding;
};
ButtonMetrics button_metrics(float height);

// The width the button takes: the width it was given, else its content's (a square
// without a label).
float button_width(const ButtonSpec& spec);

// Allocates the button at the cursor, senses clicks (hover only when
// disabled) and paints it while it is in the clip.
ui::Response themed_button(bool dark, const ButtonSpec& spec);

// Paints a button into `rect` without sensing anything.
void paint_button(ImDrawList* painter, const ui::Rect& rect, bool dark, const ButtonSpec& spec, bool hovered);

// "All ages" in green.
void rating_chip(bool dark);
// A chip in the caller's colours (premultiplied).
void text_chip(std::string_view text, ui::Rgba fill, ui::Rgba text_colour);

}  // namespace hv::player
