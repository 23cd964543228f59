/*
 * Turns PNG files on disk into picture results small enough to send. Both entry points read a
 * file, decode it to RgbImage, shrink it with box_scale and encode it again; the files themselves
 * are not written to. screenshot_result falls back to the bytes as read when it cannot scale them,
 * while contact_sheet_result gives up with a text note at the first frame it cannot load. The
 * sheet's geometry comes from contact_sheet_frames and contact_sheet_layout, which touch no
 * pixels.
 */
#include "play/mcp/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/fs/files.h"
#include "play/branding/png_codec.h"
#include "play/mcp/tool_result.h"

namespace hv::play {
namespace {

// The caller must have checked that four bytes exist at the offset. The cast to unsigned char
// keeps bytes from 0x80 up from being sign-extended: 00 00 01 00 gives 256.
std::uint32_t read_be32(std::string_view b, std::size_t at) {
  auto u = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + k])); };
  return (u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3);
}

std::string size_text(std::uint32_t w, std::uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

Result<std::string> encode_rgb(const RgbImage& image) {
  return encode_png_rgb(image.pixels, image.width, image.height);
}

std::string two_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace

Result<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view bytes) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || std::string_view(reinterpret_cast<const char*>(kSignature), 8) != bytes.substr(0, 8))
    return fail("not a PNG file (wrong signature)");
  // After the 8-byte signature come a 4-byte chunk length, the type at 12, the width at 16 and the
  // height at 20, so 24 bytes are enough to know the size without decoding.
  if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return fail("the PNG header is missing");
  std::uint32_t w = read_be32(bytes, 16), h = read_be32(bytes, 20);
  if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return fail("the PNG header gives a size of " + size_text(w, h));
  return std::pair{w, h};
}

Result<RgbImage> decode_png_rgb(std::string_view bytes) {
  auto size = png_size(bytes);
  if (!size) return std::unexpected(size.error());
  const auto [w, h] = *size;
  // Width times height times 3 always fits in 64 bits here (both below 2^31).
  if (std::uint64_t{w} * h * 3 > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return fail("the picture is too large to decode");
  auto rgba = decode_png_rgba(bytes, kPictureDecodeLimit);
  if (!rgba) return fail(rgba.error().message);
  RgbImage out;
  out.width = rgba->width;
  out.height = rgba->height;
  out.pixels.resize(std::size_t{out.width} * out.height * 3);
  const char* src = rgba->pixels.data();
  char* dst = out.pixels.data();
  // The source has four bytes per pixel and the target three; alpha is skipped without blending,
  // so a transparent pixel keeps its stored colour.
  for (std::size_t i = 0, n = std::size_t{out.width} * out.height; i < n; ++i) {
    dst[i * 3] = src[i * 4];
    dst[i * 3 + 1] = src[i * 4 + 1];
    dst[i * 3 + 2] = src[i * 4 + 2];
  }
  return out;
}

RgbImage box_scale(const RgbImage& source, std::uint32_t width, std::uint32_t height) {
  RgbImage out;
  out.width = width;
  out.height = height;
  out.pixels.assign(std::size_t{width} * height * 3, '\0');
  const std::uint64_t W = source.width, H = source.height;
  // The half-open range of source pixels behind target pixel i. Shrinking 10 to 4 gives 0-2, 2-5,
  // 5-7 and 7-10, with no gap or overlap. Enlarging 2 to 4 would give empty ranges, so the end is
  // at least a + 1 and source pixels repeat. The final min keeps an empty source from being read.
  auto span = [](std::uint64_t i, std::uint64_t from, std::uint64_t to) {
    std::uint64_t a = i * from / to;
    std::uint64_t b = std::max((i + 1) * from / to, a + 1);
    return std::pair{std::min(a, from), std::min(b, from)};
  };
  const auto* src = reinterpret_cast<const unsigned char*>(source.pixels.data());
  auto* dst = reinterpret_cast<unsigned char*>(out.pixels.data());
  for (std::uint32_t y = 0; y < height; ++y) {
    auto [y0, y1] = span(y, H, height);
    for (std::uint32_t x = 0; x < width; ++x) {
      auto [x0, x1] = span(x, W, width);
      std::uint64_t sum[3] = {0, 0, 0};
      for (std::uint64_t sy = y0; sy < y1; ++sy)
        for (std::uint64_t sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 3; ++c) sum[c] += src[(sy * W + sx) * 3 + c];
      // Adding half the count before dividing rounds half up: a sum of 5 over 2 pixels gives 3.
      // The minimum of 1 avoids dividing by zero when the source is empty.
      std::uint64_t count = std::max<std::uint64_t>((y1 - y0) * (x1 - x0), 1);
      for (int c = 0; c < 3; ++c)
        dst[(std::size_t{y} * width + x) * 3 + c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

// Sides are rounded up and are at least 1, so a thin picture keeps both dimensions: 1000x333 at
// size 500 becomes 500x167. At least one side must be above zero, or the division by longest
// fails; screenshot_result gets that from png_size.
std::pair<std::uint32_t, std::uint32_t> scaled_size(std::uint32_t width, std::uint32_t height, std::uint32_t size) {
  const std::uint64_t longest = std::max(width, height);
  auto side = [&](std::uint64_t v) {
    std::uint64_t s = (std::uint64_t{size} * v + longest - 1) / longest;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(s, 1));
  };
  return {side(width), side(height)};
}

json::Value screenshot_result(std::string_view path, std::uint32_t size) {
  std::string note = "Saved " + std::string(path);
  auto bytes = read_file(std::string(path));
  if (!bytes) return text_tool_result(note + ", but reading it failed: " + bytes.error().message, false);
  auto full_size = [&](const std::string& error) {
    return picture_tool_result(*bytes, note + " (sent at full size: " + error + ")");
  };
  auto dims = png_size(*bytes);
  if (!dims) return full_size(dims.error().message);
  const auto [w, h] = *dims;
  // A picture already within the limit goes out as it is, neither decoded nor enlarged.
  if (size == 0 || size >= std::max(w, h)) return picture_tool_result(*bytes, note);
  auto image = decode_png_rgb(*bytes);
  if (!image) return full_size(image.error().message);
  const auto [tw, th] = scaled_size(image->width, image->height, size);
  auto png = encode_rgb(box_scale(*image, tw, th));
  if (!png) return full_size(png.error().message);
  return picture_tool_result(*png, note + " (sent at " + size_text(tw, th) + "; the file keeps the full size)");
}

std::vector<std::size_t> contact_sheet_frames(std::size_t n) {
  std::vector<std::size_t> out;
  if (n <= 16) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(i);
    return out;
  }
  // The step (n - 1) / 15 is above 1 here, so no index repeats: 31 frames give 0, 2, 4 up to 30,
  // and 17 frames give all but 15.
  for (std::size_t k = 0; k < 16; ++k) out.push_back(k * (n - 1) / 15);
  return out;
}

// Ten frames of 1920x1080 at budget 0 get 4 columns and 3 rows. The three 4-pixel gaps leave 1588
// pixels, so cells are 397x223 and the sheet is 1600x677. n must be at least 1, or the height
// would wrap below zero; contact_sheet_result returns before that.
SheetLayout contact_sheet_layout(std::size_t n, std::uint32_t w0, std::uint32_t h0, std::uint32_t budget) {
  SheetLayout l;
  l.columns = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<float>(n))));
  if (l.columns == 0) l.columns = 1;
  const std::int64_t b = budget == 0 ? 1600 : budget;
  const std::int64_t space = std::max<std::int64_t>(b - 4 * (std::int64_t{l.columns} - 1), 0);
  const std::int64_t cell = space < l.columns ? 0 : space / l.columns;
  // Cells are not made wider than the first frame, but are at least 16 wide even if the sheet then
  // exceeds its budget: 16 frames at budget 50 give a width of 76.
  l.cell_width = cell < 16 ? 16 : static_cast<std::uint32_t>(std::min<std::int64_t>(cell, std::max<std::uint32_t>(w0, 16)));
  l.cell_height = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, std::uint64_t{h0} * l.cell_width / std::max<std::uint32_t>(w0, 1)));
  l.rows = static_cast<std::uint32_t>((n + l.columns - 1) / l.columns);
  l.width = l.columns * l.cell_width + 4 * (l.columns - 1);
  l.height = l.rows * (l.cell_height + 4) - 4;
  return l;
}

json::Value contact_sheet_result(const json::Value& record_result, std::uint32_t size) {
  std::vector<std::string> frames;
  if (const json::Value* list = record_result.find("frames"); list && list->is_array())
    for (const json::Value& f : list->items())
      if (f.is_string()) frames.emplace_back(f.as_string());
  const std::size_t n = frames.size();
  const json::Value* between = record_result.find("seconds_between");
  const json::Value* dir = record_result.find("dir");
  std::string note = "Recorded " + std::to_string(n) + " frames, " +
                     (between && between->is_number() ? two_decimals(between->as_double()) : std::string("?")) +
                     " s apart, in " + (dir && dir->is_string() ? std::string(dir->as_string()) : std::string("?")) +
                     ".";
  // Failures keep the recording's note, so the agent still learns where the frames are.
  auto failed = [&](const std::string& text) { return text_tool_result(note + " The contact sheet failed: " + text, false); };

  const std::vector<std::size_t> chosen = contact_sheet_frames(n);
  std::vector<RgbImage> loaded;
  for (std::size_t index : chosen) {
    const std::string& path = frames[index];
    auto bytes = read_file(path);
    if (!bytes) return failed(path + ": " + bytes.error().message);
    auto image = decode_png_rgb(*bytes);
    if (!image) return failed(image.error().message);
    loaded.push_back(std::move(*image));
  }
  if (loaded.empty()) return failed("no frames");

  // The first frame sets the cell shape; frames of other proportions are stretched to it.
  const SheetLayout l = contact_sheet_layout(loaded.size(), loaded[0].width, loaded[0].height, size);
  RgbImage sheet;
  sheet.width = l.width;
  sheet.height = l.height;
  // The dark grey fill stays visible in the gaps and in unused cells of the last row.
  sheet.pixels.assign(std::size_t{l.width} * l.height * 3, static_cast<char>(16));
  for (std::size_t j = 0; j < loaded.size(); ++j) {
    RgbImage cell = box_scale(loaded[j], l.cell_width, l.cell_height);
    const std::size_t x0 = (j % l.columns) * (l.cell_width + 4);
    const std::size_t y0 = (j / l.columns) * (l.cell_height + 4);
    // Rows are copied singly because a sheet row is longer than a cell row.
    for (std::uint32_t y = 0; y < l.cell_height; ++y)
      std::copy_n(cell.pixels.data() + std::size_t{y} * l.cell_width * 3, std::size_t{l.cell_width} * 3,
                  sheet.pixels.data() + ((y0 + y) * l.width + x0) * 3);
  }
  auto png = encode_rgb(sheet);
  if (!png) return failed(png.error().message);
  std::string list;
  for (std::size_t i = 0; i < chosen.size(); ++i) list += (i ? ", " : "") + std::to_string(chosen[i]);
  note += " The picture shows frames " + list + " left to right, top to bottom, " + std::to_string(l.columns) +
          " to a row. Each frame is frame_NNN.png in that folder.";
  return picture_tool_result(*png, note);
}

}  // namespace hv::play
