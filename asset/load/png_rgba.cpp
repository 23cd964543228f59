/*
 * Reads a PNG's size from its first bytes, or decodes the whole file to RGBA8 under a byte limit
 * set by the caller. Decoding reads the header, applies the limit, sets up the conversion and only
 * then allocates and reads pixels; a failure carries the stage it belongs to. The libpng steps
 * that may jump run in small helpers, so a jump never crosses the objects owned by the decoder.
 */
#include "asset/load/png_rgba.h"

#include "asset/load/big_endian.h"
#include "asset/load/png_io.h"

namespace hv::asset {
namespace {

// libpng leaves by longjmp: these keep only plain values on their stack.
bool read_header(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height) {
  // The jump target dies with this function's frame, so each helper must set its own before
  // calling libpng.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  return true;
}

bool set_rgba8(png_structp png, png_infop info, png_size_t* row_bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_expand(png);
  // Keeps the high byte of each 16-bit sample: 0xABCD becomes 0xAB.
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Must follow the conversion settings; the row size read next would otherwise describe the
  // file's own layout.
  png_read_update_info(png, info);
  *row_bytes = png_get_rowbytes(png, info);
  return true;
}

bool read_pixels(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // Reads on to the end of the file, so data cut off after the last row still counts as a failure.
  png_read_end(png, info);
  return true;
}

bool has_signature(std::string_view bytes) {
  return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

}  // namespace

std::optional<PngSize> peek_png_size(std::string_view bytes) {
  // The signature takes 8 bytes and the chunk length 4, which puts the type at 12, the width at 16
  // and the height at 20, hence 24 bytes. The sizes are returned as stored, zero included.
  if (!has_signature(bytes) || bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  return PngSize{be32(bytes, 16), be32(bytes, 20)};
}

std::expected<PngRgba, PngRgbaError> decode_png_rgba8(std::string_view bytes, std::uint64_t max_pixel_bytes) {
  using Stage = PngRgbaError::Stage;
  if (!has_signature(bytes)) return std::unexpected(PngRgbaError{Stage::Header, "not a PNG file (wrong signature)"});
  png_io::Source source{bytes};
  png_structp png = png_io::open_reader(source);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Frees the libpng structs on every return below, including when only the first was created. It
  // points at the variables because libpng sets them to null.
  struct Release {
    png_structp* png;
    png_infop* info;
    ~Release() { png_destroy_read_struct(png, info, nullptr); }
  } release{&png, &info};
  if (!png || !info) return std::unexpected(PngRgbaError{Stage::Header, "out of memory"});
  // The callers' own limits stand below libpng's default ceiling, which
  // would refuse large images in its own words.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);

  png_uint_32 width = 0, height = 0;
  if (!read_header(png, info, &width, &height)) return std::unexpected(PngRgbaError{Stage::Header, source.message});
  // Computed in 64 bits: 40000 x 40000 x 4 is 6.4 billion, too much for 32. The limit is applied
  // before any pixel memory is allocated.
  const std::uint64_t pixel_bytes = std::uint64_t{width} * height * 4;
  if (pixel_bytes > max_pixel_bytes)
    return std::unexpected(PngRgbaError{Stage::TooLarge, std::to_string(width) + "x" + std::to_string(height) +
                                                            " pixels need more than " +
                                                            std::to_string(max_pixel_bytes >> 20) + " MiB to decode"});
  png_size_t row_bytes = 0;
  if (!set_rgba8(png, info, &row_bytes)) return std::unexpected(PngRgbaError{Stage::Header, source.message});
  // The buffer is sized from width x height x 4 but the rows are spaced by row_bytes, so the two
  // must agree or rows would run past its end.
  if (row_bytes != std::size_t{width} * 4)
    return std::unexpected(PngRgbaError{Stage::Pixels, std::to_string(width) + "x" + std::to_string(height) +
                                                          " image with " + std::to_string(row_bytes * height) +
                                                          " bytes of pixels"});
  PngRgba image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(pixel_bytes));
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + std::size_t{y} * row_bytes;
  if (!read_pixels(png, info, rows.data())) return std::unexpected(PngRgbaError{Stage::Pixels, source.message});
  return image;
}

}  // namespace hv::asset
