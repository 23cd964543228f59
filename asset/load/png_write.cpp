/*
 * Turns raw 8-bit pixels into PNG bytes in memory with libpng and, on request, stores them on
 * disk. encode_png checks the dimensions, sets up the libpng structures and passes them to
 * run_png_write, which makes the encoding calls. The callbacks share one PngWriteState: encoded
 * bytes are appended to its string, and an error leaves its text there before jumping out.
 * save_png encodes first, so a rejected image creates no folder or file.
 */
#include "asset/load/png_write.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "platform/fs/files.h"

namespace hv::asset {

namespace {

struct PngWriteState {
  std::string* out = nullptr;
  std::string message;
};

// libpng does not allow an error handler to return, so this jumps to the setjmp in run_png_write.
// The text is stored first because nothing after the jump runs.
void png_write_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
  state->message = message ? message : "PNG encoding failed";
  png_longjmp(png, 1);
}

void png_write_warning(png_structp, png_const_charp) {}

void png_write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
  state->out->append(reinterpret_cast<const char*>(data), length);
}

void png_flush_nothing(png_structp) {}

// Kept apart from anything with a destructor: longjmp leaves this frame.
bool run_png_write(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height, int color_type,
                   png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Result<std::string> encode_png(std::string_view pixels, std::uint32_t width, std::uint32_t height, int channels) {
  // The product is taken in 64 bits: in 32 bits, 65536 x 65536 would wrap to 0 and match an empty
  // buffer.
  if ((channels != 3 && channels != 4) || width == 0 || height == 0 ||
      pixels.size() != std::uint64_t{width} * height * static_cast<std::uint64_t>(channels))
    return fail(std::to_string(width) + "x" + std::to_string(height) + " image with " + std::to_string(pixels.size()) +
                " bytes of pixels");
  std::string out;
  PngWriteState state;
  state.out = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, png_write_error, png_write_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return fail("out of memory");
  }
  png_set_write_fn(png, &state, png_write_bytes, png_flush_nothing);
  std::vector<png_bytep> rows(height);
  // libpng wants one non-const pointer per row, though writing only reads through them. With width
  // 3 and 4 channels, row 2 starts at byte 24.
  for (std::uint32_t y = 0; y < height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(const_cast<char*>(pixels.data())) +
              std::size_t{y} * width * static_cast<std::size_t>(channels);
  const bool ok =
      run_png_write(png, info, width, height, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, rows.data());
  // Reached after success and after an error jump alike, so both paths free the structures.
  png_destroy_write_struct(&png, &info);
  if (!ok) return fail(state.message);
  return out;
}

Status save_png(const std::filesystem::path& path, std::string_view rgba, std::uint32_t width, std::uint32_t height) {
  Result<std::string> encoded = encode_png(rgba, width, height, 4);
  if (!encoded) return std::unexpected(encoded.error());
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail(path.parent_path().string() + ": " + ec.message());
  }
  if (Status written = write_file_atomic(path, *encoded); !written)
    return fail(path.string() + ": " + written.error().message);
  return {};
}

}  // namespace hv::asset
