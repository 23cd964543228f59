#pragma once
// How launcher pages put text on the page: a text run in one of the
// launcher's weights, three kinds of label, the framed single-line field,
// and space between items.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/theme/theme.h"
#include "ui/widgets/rich_text.h"

namespace hv::player {

// 0 the proportional family, 1 "fira-medium", any other "fira-semibold".
ui::FontFamily weight_family(std::uint8_t weight);

// One run of `text` at `size` in the weight's family and `colour`.
ui::RichText styled_text(std::string_view text, float size, std::uint8_t weight, ui::Rgba colour);

// A label of the run at the cursor, wrapped at the available width.
void text_label(const ui::RichText& run);

// text_label of one styled run.
void text_line(std::string_view text, float size, std::uint8_t weight, ui::Rgba colour);

// Space of `points` before the next item (the item spacing comes on top).
void add_space(float points);

// 12 points, the proportional family, the caller's colour.
void plain_label(std::string_view text, ui::Rgba colour);
// "fira-medium" 12 in the muted colour, then 4 points of space.
void caption_label(bool dark, std::string_view text);
// 12 points of space, "fira-semibold" 14 in the main colour, 4 points.
void section_heading(bool dark, std::string_view text);

// A single-line editor at the cursor with no frame of its own, for fields
// that paint their own box: `label` under the id scope `scope` names it.
struct FramelessEdit {
  const char* scope = "";
  std::string label;  // "##…"
  std::string hint;
  ui::FontFamily family = ui::FontFamily::Proportional;
  float size = 14;
  ui::Rgba ink, hint_ink;
  float width = 0, height = 0;
  bool masked = false;
};
void frameless_text_edit(std::string& text, const FramelessEdit& edit);
// The toolkit id that edit has, for reading its focus.
unsigned int frameless_edit_id(const char* scope, const std::string& label);

// A framed field (width + 16) × 32 editing `text` in place, the hint shown
// while it is empty; true in the frame in which Enter left the field.
bool themed_text_field(bool dark, std::string& text, std::string_view hint, float width);

}  // namespace hv::player
