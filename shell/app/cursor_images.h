#pragma once
// The program's own cursor images: 24 pictures drawn here from a few
// outlines (no image files), each at 32, 64, 96 or 128 pixels for window
// scales 1 to 4. A picture is drawn once per scale and kept, and so is a
// failure, so nothing is ever drawn twice in a run.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/kit/kit.h"

namespace hv::shell {

inline constexpr std::uint8_t kCursorImageCount = 24;
// One side of a cursor picture at scale 1.
inline constexpr std::uint32_t kCursorBaseSide = 32;

// One drawn cursor picture; copies share the pixels, which never change.
struct CursorImage {
  std::shared_ptr<const std::string> pixels;  // RGBA8, rows top down, width x height x 4 bytes
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t hot_x = 0;
  std::uint16_t hot_y = 0;
};

// The picture shown for a kind; none for the kind that hides the cursor.
std::optional<std::uint8_t> cursor_image_number(ui::CursorKind kind);

// The picture scale for a window scale factor: rounded up (with a hundredth
// of slack) and held to 1..4.
std::uint32_t cursor_scale(float scale_factor);

// Draws picture `number` at `scale`; fails for a number or scale outside
// the set.
std::optional<CursorImage> draw_cursor_image(std::uint8_t number, std::uint32_t scale);

class CursorImageCache {
 public:
  // The picture for `kind` at the window's scale factor; none for the kind
  // that hides the cursor or when the picture could not be made.
  std::optional<CursorImage> image_for(ui::CursorKind kind, float scale_factor);

 private:
  std::map<std::pair<std::uint8_t, std::uint32_t>, std::optional<CursorImage>> images_;
};

}  // namespace hv::shell
