#pragma once
// The mark as small images: the four title-bar bitmaps and the window icon,
// rendered once from the geometry onto a transparent background.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ui/mark/mark_painter.h"

namespace hv::ui {

// The mark fitted into width x height pixels as RGBA rows from the top,
// straight alpha, halos and the cut left transparent.
std::vector<uint8_t> render_mark_rgba(uint32_t width, uint32_t height, MarkStyle style);

// The four mark bitmaps (28 x 13, 42 x 19, 56 x 25, 84 x 38: a 28-point mark
// at pixel densities of about 1, 1.5, 2 and 3), header and pixels.
const std::array<std::vector<uint8_t>, 4>& mark_bitmaps();
// Which of the four a 28-point mark takes at this pixel density: by
// s = pixels per point x 28 - 0.5, up to 28, 42, 56, else the largest.
size_t mark_bitmap_level(float pixels_per_point);

// One of the four read from its header, with the name its texture takes,
// "halvern-mark-<width>x<height>".
struct MarkBitmap {
  uint32_t width = 0, height = 0;
  std::span<const uint8_t> rgba;
  std::string texture_name() const;
};
MarkBitmap mark_bitmap(size_t level);

// The 64 x 64 window icon, RGBA rows.
inline constexpr uint32_t kWindowIconSide = 64;
std::span<const uint8_t> window_icon_rgba();

}  // namespace hv::ui
