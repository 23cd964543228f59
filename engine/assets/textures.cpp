#include "engine/assets/textures.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace hv::engine {
namespace {

// libpng reports errors by longjmp: the functions that call it keep only
// plain values on their stack, and the message lands here.
struct Input {
  std::string_view bytes;
  std::size_t at = 0;
  char message[256] = {};
};

void on_error(png_structp png, png_const_charp text) {
  auto* in = static_cast<Input*>(png_get_error_ptr(png));
  std::snprintf(in->message, sizeof in->message, "%s", text ? text : "PNG error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* in = static_cast<Input*>(png_get_io_ptr(png));
  if (in->bytes.size() - in->at < n) png_error(png, "the PNG data ends too early");
  std::memcpy(out, in->bytes.data() + in->at, n);
  in->at += n;
}

struct Header {
  png_uint_32 width = 0, height = 0;
  int color_type = 0;
  png_size_t row_bytes = 0;
};

bool read_header(png_structp png, png_infop info, Header* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, png_get_error_ptr(png), read_bytes);
  png_read_info(png, info);
  h->width = png_get_image_width(png, info);
  h->height = png_get_image_height(png, info);
  return true;
}

bool set_transforms(png_structp png, png_infop info, Header* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  h->color_type = png_get_color_type(png, info);
  h->row_bytes = png_get_rowbytes(png, info);
  return true;
}

bool read_rows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

std::string size_text(uint64_t width, uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

Status validate_texture_pixels(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return fail("texture has no pixels");
  if (image.width > kMaxTextureSide || image.height > kMaxTextureSide)
    return fail("texture is " + size_text(image.width, image.height) + "; the limit is " +
                std::to_string(kMaxTextureSide));
  const uint64_t needed = uint64_t{image.width} * image.height * 4;
  if (image.pixels.size() != needed)
    return fail("texture is " + size_text(image.width, image.height) + " so it needs " + std::to_string(needed) +
                " bytes, but has " + std::to_string(image.pixels.size()));
  return {};
}

Result<TextureImage> decode_png_rgba(std::string_view bytes, bool color) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
    return fail("not a PNG file (wrong signature)");
  // The size stands in the first chunk; a texture too large is refused
  // before anything else of the file is read.
  if (bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR") {
    auto be32 = [&](std::size_t at) {
      uint32_t v = 0;
      for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
      return v;
    };
    const uint32_t width = be32(16), height = be32(20);
    if (width > kMaxTextureSide || height > kMaxTextureSide)
      return fail("texture is " + size_text(width, height) + "; the limit is " + std::to_string(kMaxTextureSide));
  }
  Input in;
  in.bytes = bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  struct Release {
    png_structp* png;
    png_infop* info;
    ~Release() { png_destroy_read_struct(png, info, nullptr); }
  } release{&png, &info};
  if (!png || !info) return fail("out of memory");
  // libpng's own ceiling would refuse large images with its own words.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  Header h;
  if (!read_header(png, info, &h)) return fail(in.message);
  if (h.width > kMaxTextureSide || h.height > kMaxTextureSide)
    return fail("texture is " + size_text(h.width, h.height) + "; the limit is " + std::to_string(kMaxTextureSide));
  if (!set_transforms(png, info, &h)) return fail(in.message);
  if (h.color_type == PNG_COLOR_TYPE_PALETTE) return fail("palette image was not expanded");
  std::vector<png_byte> data(h.row_bytes * h.height);
  std::vector<png_bytep> rows(h.height);
  for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = data.data() + std::size_t{y} * h.row_bytes;
  if (!read_rows(png, info, rows.data())) return fail(in.message);

  TextureImage out;
  out.color = color;
  out.image.width = h.width;
  out.image.height = h.height;
  out.image.pixels.resize(std::size_t{h.width} * h.height * 4);
  const int channels = h.color_type == PNG_COLOR_TYPE_GRAY         ? 1
                       : h.color_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : h.color_type == PNG_COLOR_TYPE_RGB        ? 3
                                                                   : 4;
  uint8_t* px = out.image.pixels.data();
  for (png_uint_32 y = 0; y < h.height; ++y) {
    const png_byte* row = rows[y];
    for (png_uint_32 x = 0; x < h.width; ++x, px += 4) {
      const png_byte* s = row + std::size_t{x} * channels;
      switch (channels) {
        case 1: px[0] = px[1] = px[2] = s[0], px[3] = 255; break;
        case 2: px[0] = px[1] = px[2] = s[0], px[3] = s[1]; break;
        case 3: px[0] = s[0], px[1] = s[1], px[2] = s[2], px[3] = 255; break;
        default: std::memcpy(px, s, 4); break;
      }
    }
  }
  if (Status ok = validate_texture_pixels(out.image); !ok) return std::unexpected(ok.error());
  return out;
}

Result<uint32_t> load_texture(Assets& assets, std::string_view name, TextureImage image) {
  if (Status ok = validate_texture_pixels(image.image); !ok)
    return fail("texture " + std::string(name) + ": " + ok.error().message);
  const uint64_t size = image.image.pixels.size();
  auto known = assets.textures.find(name);
  uint64_t old = 0;
  if (known != assets.textures.end()) {
    if (auto s = assets.texture_sizes.find(known->second); s != assets.texture_sizes.end()) old = s->second;
  }
  const uint64_t total = assets.texture_total + size - old;
  if (assets.texture_limit && total > *assets.texture_limit)
    return fail("texture " + std::string(name) + ": textures would use " + std::to_string(total >> 20) +
                " MB; the limit on this PC is " + std::to_string(*assets.texture_limit >> 20) + " MB");
  uint32_t id = 0;
  if (known != assets.textures.end()) {
    id = known->second;
  } else {
    id = assets.texture_count++;
    assets.textures.emplace(std::string(name), id);
  }
  assets.texture_sizes[id] = size;
  assets.texture_total = total;
  assets.texture_uploads.push_back({id, std::move(image.image), image.color});
  return id;
}

}  // namespace hv::engine
