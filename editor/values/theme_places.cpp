/*
 * Looks colours up in the current UI theme at each call, so a theme change shows at the next one.
 */
#include "editor/values/theme_places.h"

#include "ui/kit/kit.h"

namespace hv::editor {

// The enum's value is the index itself, so its numbers must follow the kit's order.
ui::Rgba theme_colour(Colour colour) { return ui::theme_colours(ui::ui_theme())[static_cast<int>(colour)]; }

uint32_t theme_col32(Colour colour, float opacity) { return ui::col32(theme_colour(colour), opacity); }

}  // namespace hv::editor
