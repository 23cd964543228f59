#pragma once
// The game's icon: a square PNG named by game.json, checked, resized and
// turned into the icon images of the exported program.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace hv::play {

struct SquareImage {
  std::string pixels;  // RGBA, 8 bits a channel, side * side * 4 bytes
  std::uint32_t side = 0;
};

inline constexpr std::array<std::uint32_t, 7> kIconSizes = {16, 24, 32, 48, 64, 128, 256};
inline constexpr std::uint32_t kMinIconSide = 16;
inline constexpr std::uint32_t kMaxIconSide = 1024;

struct IconImage {
  std::uint32_t size = 0;
  std::string png;
};

// Loads `icon_path` (as written in game.json) from inside the project.
// Messages: "game.json: icon: <path problem>" or "game.json: icon "<path>":
// <problem>".
Result<SquareImage> load_icon_png(const std::filesystem::path& project, std::string_view icon_path);

// A box filter weighted by alpha, so fully transparent pixels add no colour.
SquareImage resize_square_rgba(const SquareImage& image, std::uint32_t side);

// Every size of kIconSizes up to max(16, side), ascending, as 8-bit RGBA PNG.
Result<std::vector<IconImage>> make_icon_images(const SquareImage& image);

}  // namespace hv::play
