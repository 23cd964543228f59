#pragma once
// The one PNG writer: 8-bit RGBA (or RGB) at compression level 6 with every
// row filter tried, for screenshots, recordings, terrain images and icons.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace hv::asset {

// `channels` is 4 (RGBA) or 3 (RGB); rows top to bottom. The error is the
// encoder's text, or says the pixel count does not match.
Result<std::string> encode_png(std::string_view pixels, std::uint32_t width, std::uint32_t height, int channels = 4);

// Encodes and writes atomically, making the missing parent folders. Errors:
// "<folder>: <system text>" when a folder cannot be made, "<path>: <system
// text>" when the file cannot be written, or the encoder's text.
Status save_png(const std::filesystem::path& path, std::string_view rgba, std::uint32_t width, std::uint32_t height);

}  // namespace hv::asset
