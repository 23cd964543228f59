#pragma once
// The kit's 68 named colours, each four bytes red, green, blue, alpha
// (8-bit sRGB); the dark Theme is the default.

#include <cstdint>

namespace hv::ui {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

struct Theme {
  Rgba bg;
  Rgba base;
  Rgba surface;
  Rgba hover;
  Rgba active;
  Rgba border;
  Rgba border_strong;
  Rgba text;
  Rgba muted;
  Rgba faint;
  Rgba accent;
  Rgba accent_light;
  Rgba accent_dark;
  Rgba accent_icon;
  Rgba accent_soft;
  Rgba dark_ink;
  Rgba danger;
  Rgba danger_soft;
  Rgba success;
  Rgba warning;
  Rgba warning_soft;
  Rgba field_bg;
  Rgba field_border;
  Rgba shade;
  Rgba control;
  Rgba control_hover;
  Rgba primary;
  Rgba primary_hover;
  Rgba primary_border;
  Rgba accent_muted;
  Rgba progress;
  Rgba success_soft;
  Rgba axis_x;
  Rgba axis_y;
  Rgba axis_z;
  Rgba highlight;
  Rgba swatch_1;
  Rgba swatch_2;
  Rgba swatch_3;
  Rgba swatch_4;
  Rgba swatch_5;
  Rgba swatch_6;
  Rgba agent_added;
  Rgba agent_changed;
  Rgba hue_1;
  Rgba hue_2;
  Rgba hue_3;
  Rgba hue_4;
  Rgba hue_5;
  Rgba hue_6;
  Rgba hue_7;
  Rgba code_1;
  Rgba code_2;
  Rgba code_3;
  Rgba code_4;
  Rgba code_5;
  Rgba code_6;
  Rgba code_7;
  Rgba code_8;
  Rgba code_9;
  Rgba code_10;
  Rgba code_11;
  Rgba code_12;
  Rgba code_13;
  Rgba code_14;
  Rgba code_15;
  Rgba code_16;
  Rgba code_17;

  bool operator==(const Theme&) const = default;
};

inline constexpr int kThemeColourCount = 68;
static_assert(sizeof(Theme) == kThemeColourCount * sizeof(Rgba));

// The colours in field order, for tables and the code view's palette.
const Rgba* theme_colours(const Theme& theme);

Theme dark_theme();
Theme light_theme();

// Dark exactly when `bg` is the dark Theme's, all four bytes.
bool theme_is_dark(const Theme& theme);

// The text colour that reads best on a fill of 0xRRGGBB: the dark side
// background 0x1B1C1E when its contrast ratio is at least white's, else white.
uint32_t contrast_text_colour(uint32_t rgb);

// The field names in order ("bg", "base", ...), for the game screens'
// colour names and for tests.
const char* theme_colour_name(int index);

}  // namespace hv::ui
