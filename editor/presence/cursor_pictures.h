#pragma once
// The pictures of the cursors that show where an agent or another person
// acts in the viewport: 23 shapes, each drawn here from a few outlines (no
// image files) at display scales 1 to 4, white so that a colour tints them,
// and kept once drawn.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace hv::editor {

inline constexpr std::uint8_t kCursorShapeCount = 23;
inline constexpr std::uint8_t kCursorArrow = 0, kCursorText = 8, kCursorWorking = 22;

// "arrow", "select", ... "working"; "arrow" for a shape out of range.
std::string_view cursor_shape_name(std::uint8_t shape);

struct CursorPicture {
  std::uint16_t width = 0, height = 0;  // pixels
  std::uint16_t hot_x = 0, hot_y = 0;   // pixels from the top-left corner
  std::vector<std::uint8_t> rgba;       // rows top down, straight alpha
};

// Width and height in pixels of a shape's picture at a display scale (1..4).
std::pair<std::uint16_t, std::uint16_t> cursor_picture_size(std::uint8_t shape, std::uint32_t scale);

// The picture, drawn on first use and kept for the run.
const CursorPicture& cursor_picture(std::uint8_t shape, std::uint32_t scale);

// The picture scale for a window's pixels per point: rounded up with a
// hundredth of slack, held to 1..4.
std::uint32_t cursor_display_scale(float pixels_per_point);

}  // namespace hv::editor
