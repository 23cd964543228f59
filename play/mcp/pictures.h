#pragma once
// Pictures sent back to agents: screenshots scaled down so a model can take
// them, and recordings as one contact sheet of up to 16 frames.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

// 8-bit RGB, rows top to bottom, 3 bytes per pixel, no padding.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string pixels;
};

// Decoding never takes more memory than this.
inline constexpr std::uint64_t kPictureDecodeLimit = std::uint64_t{64} << 20;

// Width and height from a PNG's header.
Result<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view bytes);
// Any PNG as 8-bit RGB: alpha dropped, grey copied to the three channels,
// 16-bit channels reduced.
Result<RgbImage> decode_png_rgb(std::string_view bytes);

// Each target pixel averages its block of source pixels, rounded half up.
RgbImage box_scale(const RgbImage& source, std::uint32_t width, std::uint32_t height);

// The size a picture is sent at: its longest side becomes `size`.
std::pair<std::uint32_t, std::uint32_t> scaled_size(std::uint32_t width, std::uint32_t height, std::uint32_t size);

// The screenshot at `path` as a picture result, scaled so its longest side
// is at most `size` (0: as it is).
json::Value screenshot_result(std::string_view path, std::uint32_t size);

// The frames a contact sheet shows out of n: all up to 16, else 16 evenly
// spaced with the first and the last.
std::vector<std::size_t> contact_sheet_frames(std::size_t n);

struct SheetLayout {
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint32_t cell_width = 0;
  std::uint32_t cell_height = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// n frames whose first is w0 x h0, on a sheet `budget` wide (0: 1600).
SheetLayout contact_sheet_layout(std::size_t n, std::uint32_t w0, std::uint32_t h0, std::uint32_t budget);

// A record command's result as the note and one contact sheet.
json::Value contact_sheet_result(const json::Value& record_result, std::uint32_t size);

}  // namespace hv::play
