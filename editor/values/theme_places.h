#pragma once
// The kit's colours the editor's pictures use, by their place in its list
// of 68, read from the Theme of the current UI context.

#include <cstdint>

#include "ui/theme/theme.h"

namespace hv::editor {

enum class Colour : int {
  Surface = 0, SurfaceDeep = 1, SurfaceRaised = 2, SurfaceHover = 3, Border = 5, StrokeSoft = 6,
  TextBright = 7, TextMuted = 8, TextFaint = 9, Primary = 10, Accent = 13, SelectionFill = 14,
  Danger = 16, DangerFill = 17, Success = 18, Warning = 19, PanelRaised = 24, PanelRaisedHover = 25,
  IconLight = 35, IconMesh = 36, IconBehaviour = 37, IconGroup = 38, IconScript = 41,
};

ui::Rgba theme_colour(Colour colour);
// The same at the toolkit's edge, optionally faded.
uint32_t theme_col32(Colour colour, float opacity = 1.0f);

}  // namespace hv::editor
