#include "code/syntax/highlight_run.h"

#include <string_view>

namespace hv::code {

std::size_t palette_slot(HighlightKind kind) {
  switch (kind) {
    case HighlightKind::Heading:
      return 0;
    case HighlightKind::Emphasis:
      return 10;
    case HighlightKind::Section:
      return 6;
    default:
      return static_cast<std::size_t>(kind);
  }
}

SyntaxPalette syntax_palette(const ui::Theme& theme) {
  static const int first = [] {
    int i = 0;
    while (i < ui::kThemeColourCount && std::string_view(ui::theme_colour_name(i)) != "code_1") ++i;
    return i;
  }();
  const ui::Rgba* colours = ui::theme_colours(theme);
  SyntaxPalette palette;
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = colours[static_cast<std::size_t>(first) + i];
  return palette;
}

}  // namespace hv::code
