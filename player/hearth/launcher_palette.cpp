#include "player/hearth/launcher_palette.h"

#include <cmath>

#include "ui/kit/kit.h"

namespace hv::player {

namespace {

constexpr LauncherPalette kDark{
    .ink = {238, 245, 252, 255},
    .ink_muted = {186, 202, 219, 255},
    .ink_dim = {138, 155, 176, 255},
    .page_fill = {9, 16, 25, 255},
    .card_fill = {17, 27, 41, 255},
    .well_fill = {13, 21, 33, 255},
    .control_fill = {29, 44, 66, 255},
    .control_hover = {37, 54, 79, 255},
    .selected_fill = {22, 34, 52, 255},
    .skeleton_fill = {22, 35, 58, 255},
    .hairline = {28, 34, 38, 38},
    .outline = {15, 18, 20, 20},
    .glass_fill = {6, 11, 16, 168},
    .accent = {34, 194, 255, 255},
    .accent_hover = {79, 209, 255, 255},
    .accent_ink = {3, 19, 31, 255},
    .accent_soft = {98, 213, 255, 255},
    .accent_bar = {34, 194, 255, 255},
    .accent_outline = {20, 116, 153, 153},
    .accent_wash = {5, 27, 36, 36},
    .green = {94, 224, 138, 255},
    .green_wash = {13, 32, 19, 36},
    .green_line = {33, 78, 48, 89},
    .green_ink = {15, 36, 20, 255},
    .alert = {255, 107, 107, 255},
    .bright_fill = {255, 247, 240, 255},
    .bright_ink = {42, 29, 23, 255},
    .close_red = {196, 43, 28, 255},
};

constexpr LauncherPalette kLight{
    .ink = {15, 28, 43, 255},
    .ink_muted = {61, 76, 94, 255},
    .ink_dim = {86, 102, 122, 255},
    .page_fill = {255, 255, 255, 255},
    .card_fill = {255, 255, 255, 255},
    .well_fill = {244, 247, 250, 255},
    .control_fill = {227, 234, 242, 255},
    .control_hover = {214, 224, 235, 255},
    .selected_fill = {234, 240, 246, 255},
    .skeleton_fill = {227, 236, 245, 255},
    .hairline = {2, 7, 14, 46},
    .outline = {1, 4, 8, 26},
    .glass_fill = {219, 219, 219, 219},
    .accent = {18, 174, 235, 255},
    .accent_hover = {43, 192, 247, 255},
    .accent_ink = {3, 19, 31, 255},
    .accent_soft = {10, 111, 158, 255},
    .accent_bar = {8, 120, 173, 255},
    .accent_outline = {11, 104, 141, 153},
    .accent_wash = {2, 19, 26, 28},
    .green = {22, 128, 74, 255},
    .green_wash = {2, 13, 8, 26},
    .green_line = {8, 45, 26, 89},
    .green_ink = {15, 36, 20, 255},
    .alert = {194, 58, 58, 255},
    .bright_fill = {255, 247, 240, 255},
    .bright_ink = {42, 29, 23, 255},
    .close_red = {196, 43, 28, 255},
};

}  // namespace

const LauncherPalette& launcher_palette(bool dark) { return dark ? kDark : kLight; }

unsigned int paint_colour(Rgba premultiplied) { return ui::premultiplied_col32(premultiplied); }

Rgba scaled_colour(Rgba c, int k) {
  auto ch = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * k / 255.0)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

}  // namespace hv::player
