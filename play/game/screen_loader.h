#pragma once
// The pictures of the project's screens.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/game_ui/screen_reader.h"

namespace hv::play {

// The most bytes of pixels the screens' pictures of one load may take.
inline constexpr uint64_t kScreenImageBytes = 268435456;

// Reads a screen's picture from the project: a PNG name (any letter case)
// inside the folder, its decoded bytes added to `used_bytes`, refused past
// kScreenImageBytes. `used_bytes` must outlive the loader.
engine::ImageLoader project_screen_images(const std::filesystem::path& folder, uint64_t& used_bytes);

// A 1 x 1 picture of four zero bytes with a fresh image number: what a
// screen is given for each image it names while its file is only checked.
std::shared_ptr<const engine::UiImage> blank_image();

}  // namespace hv::play
