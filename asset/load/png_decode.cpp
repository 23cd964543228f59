// PNG decoding by libpng. libpng reports errors by longjmp, so the function
// that calls setjmp owns no object with a destructor: everything it fills is
// owned by its caller.

#include <new>

#include "asset/load/images.h"
#include "asset/load/png_io.h"
#include "platform/os/memory_hint.h"

namespace hv::asset {

namespace {

// Fills `out` and `rows`; false with state.message on any fault.
bool decode_into(png_io::Source& state, gltf::MemoryBudget& budget, DecodedImage& out,
                 std::vector<png_bytep>& rows) {
  png_structp png = png_io::open_reader(state);
  if (!png) {
    std::snprintf(state.message, sizeof state.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(state.message, sizeof state.message, "out of memory");
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  // The chunk checksums already cover every compressed byte; zlib's own
  // Adler-32 over the inflated rows would be a second pass over the pixels.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (std::uint64_t{width} * height > kMaxDecodedPixels) {
    std::snprintf(state.message, sizeof state.message, "image is %ux%u; the decoder takes at most %llu pixels",
                  static_cast<unsigned>(width), static_cast<unsigned>(height),
                  static_cast<unsigned long long>(kMaxDecodedPixels));
    png_longjmp(png, 1);
  }
  // Anything of 8 bits or less is opened up to RGBA8 by libpng row by row
  // (palettes, low depths, grey copied to the three colours, transparency
  // as alpha, opaque alpha added), so its pixels need no second pass;
  // 16-bit images keep their channels and depth.
  const int depth = png_get_bit_depth(png, info);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) {
    png_set_swap(png);
  } else {
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int channels = png_get_channels(png, info);
  const bool wide = png_get_bit_depth(png, info) == 16;
  static constexpr PixelLayout kWide[] = {PixelLayout::Grey16, PixelLayout::GreyAlpha16, PixelLayout::Rgb16,
                                          PixelLayout::Rgba16};
  if (channels < 1 || channels > 4 || (!wide && channels != 4)) png_error(png, "unsupported PNG channel layout");
  out.layout = wide ? kWide[channels - 1] : PixelLayout::Rgba8;
  out.width = width;
  out.height = height;

  const std::size_t row_bytes = png_get_rowbytes(png, info);
  const std::uint64_t total = std::uint64_t{row_bytes} * height;
  // An RGBA8 image is moved whole into the model; a 16-bit one needs its
  // RGBA8 copy besides.
  if (!budget.take(total + (wide ? std::uint64_t{width} * height * 4 : 0))) png_error(png, "over the memory budget");
  bool allocated = false;
  try {
    out.bytes.reserve(static_cast<std::size_t>(total));
    prefer_large_pages(out.bytes.data(), static_cast<std::size_t>(total));
    out.bytes.resize(static_cast<std::size_t>(total));
    rows.resize(height);
    allocated = true;
  } catch (const std::bad_alloc&) {
  }
  if (!allocated) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.bytes.data() + std::size_t{y} * row_bytes;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Result<DecodedImage> decode_png(std::string_view bytes, gltf::MemoryBudget& budget) {
  DecodedImage out;
  std::vector<png_bytep> rows;
  png_io::Source state{bytes};
  if (!decode_into(state, budget, out, rows)) return fail(state.message);
  return out;
}

}  // namespace hv::asset
