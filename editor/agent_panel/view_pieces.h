#pragma once
// Small pieces the Agent tab's views share: kit buttons placed in a row
// from either end, and glyphs by code point.

#include <optional>
#include <string>
#include <string_view>

#include "editor/agent_panel/panel_draw.h"
#include "ui/theme/theme.h"
#include "ui/widgets/buttons.h"

namespace hv::editor {

// A text button of `height` with an optional leading icon.
ui::TextButton view_button(std::string_view label, char32_t icon = 0, float height = 22, bool enabled = true,
                            ui::ButtonKind kind = ui::ButtonKind::Secondary);
// The button at the row's left or right end.
ui::Response row_button(PanelRow& row, const ui::TextButton& button, bool right = false);
// A square icon button of `size` at the row's left or right end.
ui::Response row_icon_button(PanelRow& row, char32_t glyph, float size, std::string_view tooltip, bool right = false);

// The error icon and `text` wrapped beside it, both in the error colour.
void error_line(const ui::Theme& theme, std::string_view text, float width);

}  // namespace hv::editor
