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

using ScreenImageLoader = std::function<Result<RgbaImage>(std::string_view name)>;

// One loader per read of the ui folder: each call resolves the name inside
// the project, reads and decodes it, and charges its pixel bytes to the
// budget the loader's calls share.
ScreenImageLoader make_screen_image_loader(std::filesystem::path project);

// The loader of one image: `total` is the running sum of the ui read.
Result<RgbaImage> load_screen_image(const std::filesystem::path& project, std::uint64_t& total,
                                    std::string_view name);

// The name ends in ".png" in any letter case.
bool ends_with_png(std::string_view name);

// The built-in dialogue screen names no images.
Result<RgbaImage> refuse_builtin_screen_image(std::string_view name);

}  // namespace hv::play
