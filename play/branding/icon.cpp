/*
 * Loads a project's icon, scales square RGBA images and encodes them at the standard icon sizes.
 * load_icon_png checks in stages, from path to file to PNG to dimensions, and each failure returns
 * a message for the author of game.json. make_icon_images takes a loaded image and runs each
 * wanted size through resize_square_rgba and the PNG encoder.
 */
#include "play/branding/icon.h"

#include <algorithm>

#include "platform/fs/inside.h"
#include "platform/fs/project_file.h"
#include "platform/text/quote.h"
#include "play/branding/png_codec.h"

namespace hv::play {
namespace {

// An icon file or its decoded pixels never need more than this.
constexpr std::uint64_t kIconDecodeLimit = std::uint64_t{64} << 20;

}  // namespace

Result<SquareImage> load_icon_png(const std::filesystem::path& project, std::string_view icon_path) {
  // Checked on its own so that a bad path is reported without the quoted-path prefix used below.
  if (auto path = project_path(project, icon_path); !path) return fail("game.json: icon: " + path.error().message);
  const std::string prefix = "game.json: icon " + quote(icon_path) + ": ";
  // The read opens what was checked in the same step, so a link put in
  // place meanwhile is refused rather than followed.
  Result<ProjectFile> file = open_project_file(project, icon_path, ProjectLinks::none);
  if (!file) return fail(prefix + file.error().message);
  auto bytes = file->read(kIconDecodeLimit);
  if (!bytes) return fail(prefix + bytes.error().message);
  // The limit is far above the largest accepted icon (1024 * 1024 * 4 bytes is 4 MiB), so a
  // 2048-pixel image still decodes and can be refused with its actual size.
  auto decoded = decode_png_rgba(*bytes, kIconDecodeLimit);
  if (!decoded) {
    const PngError& e = decoded.error();
    if (e.stage == PngError::Stage::Pixels) return fail(prefix + e.message);
    return fail(prefix + "not a PNG the engine can read (" + e.message + ")");
  }
  if (decoded->width != decoded->height)
    return fail(prefix + "must be square, but it is " + std::to_string(decoded->width) + " by " +
                std::to_string(decoded->height) + " pixels");
  const std::uint32_t side = decoded->width;
  if (side < kMinIconSide || side > kMaxIconSide)
    return fail(prefix + "is " + std::to_string(side) + " pixels; use " + std::to_string(kMinIconSide) + " to " +
                std::to_string(kMaxIconSide) + " (256 or more looks sharp everywhere)");
  return SquareImage{std::move(decoded->pixels), side};
}

// Both sides must be above zero, and pixels must hold side * side * 4 bytes; neither is checked
// here.
SquareImage resize_square_rgba(const SquareImage& image, std::uint32_t side) {
  const std::uint64_t s = image.side;
  const std::uint64_t t = side;
  SquareImage out;
  out.side = side;
  out.pixels.assign(t * t * 4, '\0');
  // Source range [from, to) for output index i. Shrinking 5 to 2 gives 0 to 2 and 2 to 5;
  // enlarging 2 to 4 repeats 0, 0, 1, 1. The max keeps at least one pixel in the range, so count
  // below is never zero.
  auto span = [&](std::uint64_t i) {
    std::uint64_t from = s * i / t;
    std::uint64_t to = std::max(from + 1, s * (i + 1) / t);
    return std::pair{from, to};
  };
  auto px = [&](std::uint64_t x, std::uint64_t y, int c) -> std::uint64_t {
    // Plain char may be signed; without the cast an alpha of 255 could read as -1.
    return static_cast<unsigned char>(image.pixels[(y * s + x) * 4 + c]);
  };
  for (std::uint64_t y = 0; y < t; ++y) {
    auto [y0, y1] = span(y);
    for (std::uint64_t x = 0; x < t; ++x) {
      auto [x0, x1] = span(x);
      std::uint64_t sum[3] = {0, 0, 0}, alpha = 0, count = 0;
      for (std::uint64_t sy = y0; sy < y1; ++sy)
        for (std::uint64_t sx = x0; sx < x1; ++sx) {
          std::uint64_t a = px(sx, sy, 3);
          for (int c = 0; c < 3; ++c) sum[c] += px(sx, sy, c) * a;
          alpha += a;
          ++count;
        }
      char* o = out.pixels.data() + (y * t + x) * 4;
      // Adding half the divisor rounds to nearest. One opaque red and one clear pixel give red
      // 65025 / 255 = 255 with alpha 128, not a darkened red.
      for (int c = 0; c < 3; ++c) o[c] = static_cast<char>(alpha == 0 ? 0 : (sum[c] + alpha / 2) / alpha);
      o[3] = static_cast<char>((alpha + count / 2) / count);
    }
  }
  return out;
}

Result<std::vector<IconImage>> make_icon_images(const SquareImage& image) {
  std::vector<IconImage> images;
  for (std::uint32_t size : kIconSizes) {
    // Skips sizes that would enlarge the icon, except 16: a side of 100 yields 16, 24, 32, 48 and
    // 64.
    if (size > std::max(kMinIconSide, image.side)) continue;
    SquareImage resized = resize_square_rgba(image, size);
    auto png = encode_png_rgba(resized.pixels, size, size);
    if (!png) return std::unexpected(png.error());
    images.push_back({size, std::move(*png)});
  }
  return images;
}

}  // namespace hv::play
