#pragma once
// Images that a game's UI screens name, loaded while the project's ui folder
// is read, within one byte budget for the whole read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/core/result.h"
#include "play/branding/png_codec.h"

namespace hv::play {

// Decoded bytes all images of one ui read may take together.
inline constexpr std::uint64_t kScreenImageBudget = std::uint64_t{256} << 20;

// The loader of one image: `total` is the running sum of the ui read.
Result<RgbaImage> load_screen_image(const std::filesystem::path& project, std::uint64_t& total,
                                    std::string_view name);

// The name ends in ".png" in any letter case.
bool ends_with_png(std::string_view name);

}  // namespace hv::play
