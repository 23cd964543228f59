#pragma once
// The launcher's palette: fixed pairs of colours, dark look and light look,
// that every launcher widget and page picks from by the caller's dark flag.
// Colours are premultiplied where their alpha is below 255.

#include "ui/theme/theme.h"

namespace hv::player {

using ui::Rgba;

// Opaque white: text over pictures, and the tint that draws an image as it is.
inline constexpr Rgba kWhite{255, 255, 255, 255};

struct LauncherPalette {
  Rgba ink;            // strong text, glyphs on controls
  Rgba ink_muted;      // secondary text
  Rgba ink_dim;        // tertiary text, idle navigation icons
  Rgba page_fill;      // backdrops
  Rgba card_fill;      // cards, panels, badges
  Rgba well_fill;      // feature rows, bars and inner panels
  Rgba control_fill;   // resting controls, icon tiles
  Rgba control_hover;  // hovered controls
  Rgba selected_fill;  // the selected navigation item
  Rgba skeleton_fill;  // loading placeholders
  Rgba hairline;       // outline of controls and pills
  Rgba outline;        // outline of cards, tiles, badges; dividers
  Rgba glass_fill;
  Rgba accent;
  Rgba accent_hover;
  Rgba accent_ink;
  Rgba accent_soft;
  Rgba accent_bar;
  Rgba accent_outline;
  Rgba accent_wash;
  Rgba green;
  Rgba green_wash;
  Rgba green_line;
  Rgba green_ink;
  Rgba alert;  // error text
  Rgba bright_fill;
  Rgba bright_ink;
  Rgba close_red;
};

const LauncherPalette& launcher_palette(bool dark);

// A palette colour as the toolkit draws it (straight alpha).
unsigned int paint_colour(Rgba premultiplied);

// Every channel times k / 255, rounded: how a disabled control dims.
Rgba scaled_colour(Rgba colour, int k);

}  // namespace hv::player
