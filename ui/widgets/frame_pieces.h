#pragma once
// The pieces that frame panels: the resize seam on a docked panel's edge,
// section headings, collapsible inspector headers, view tabs and status bar
// items.

#include <string>
#include <string_view>

#include "ui/kit/response.h"

namespace hv::ui {

enum class SplitEdge : uint8_t { Left = 0, Right = 1, Top = 2 };

struct SplitterResponse {
  float delta = 0;  // how much the panel grows this frame
  bool double_clicked = false;
  bool drag_stopped = false;
  bool engaged = false;
};

// The seam's hit strip and pill for a panel rectangle.
Rect splitter_strip(const Rect& panel, SplitEdge edge);
Rect splitter_pill(const Rect& panel, SplitEdge edge);

SplitterResponse splitter(std::string_view id_text, const Rect& panel, SplitEdge edge);

struct TabBadge {
  enum class Kind : uint8_t { None, Hint, Alert, Busy } kind = Kind::None;
  std::string text;
  std::string glyph;  // Alert
  Rgba colour;        // Alert
};

Response section_header(std::string_view text);
Response inspector_section(std::string_view title, bool open);
Response view_tab(std::string_view label, bool selected, const TabBadge& badge);
Response status_bar_item(std::string_view text, Rgba colour);

// Called inside a scroll area before its content: whether the area stood at
// its end, or had nothing to scroll, as the last frame left it.
bool scrolled_to_end();
// Called after a scroll area's content: the next frame shows its end. A list
// that grows at its end stays there while it was there:
// `const bool at_end = scrolled_to_end(); ... if (at_end) scroll_to_end();`
void scroll_to_end();

// The text cut to fit `max_width` in the font, ending in "…" when cut.
std::string elide_text(std::string_view text, KitFont font, float max_width);

}  // namespace hv::ui
