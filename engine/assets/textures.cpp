/*
 * Turns PNG bytes into checked RGBA images and books them in the texture tables of the assets. A
 * decoded image passes the size check before it is handed out, and load_texture runs the same
 * check again, since its caller may have built the image by other means. Registration keeps four
 * things in step: the name to id table, the size per id, the running byte total and the upload
 * queue.
 */
#include "engine/assets/textures.h"

#include <string>
#include <utility>

#include "asset/load/png_rgba.h"

namespace hv::engine {
namespace {

std::string size_text(uint64_t width, uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

Status validate_texture_size(uint32_t width, uint32_t height, uint64_t needed, uint64_t have) {
  if (width == 0 || height == 0) return fail("texture has no pixels");
  if (width > kMaxTextureSide || height > kMaxTextureSide)
    return fail("texture is " + size_text(width, height) + "; the limit is " + std::to_string(kMaxTextureSide));
  if (have != needed)
    return fail("texture is " + size_text(width, height) + " so it needs " + std::to_string(needed) +
                " bytes, but has " + std::to_string(have));
  return {};
}

Status validate_texture_pixels(const RgbaImage& image) {
  // The product is taken in 64 bits because the sides are not yet checked here: 65536 x 65536
  // would wrap to 0 in 32 bits and match an empty pixel list.
  return validate_texture_size(image.width, image.height, uint64_t{image.width} * image.height * 4,
                               image.pixels.size());
}

Result<TextureImage> decode_png_rgba(std::string_view bytes, bool color) {
  // The size stands in the first chunk; a texture too large is refused
  // before anything else of the file is read.
  if (auto size = asset::peek_png_size(bytes);
      size && (size->width > kMaxTextureSide || size->height > kMaxTextureSide))
    return fail("texture is " + size_text(size->width, size->height) + "; the limit is " +
                std::to_string(kMaxTextureSide));
  // A header that could not be read also lands here, so the decoder words that error. The second
  // argument is the byte size of the largest texture, 8192 x 8192 x 4 = 268435456.
  auto decoded = asset::decode_png_rgba8(bytes, uint64_t{kMaxTextureSide} * kMaxTextureSide * 4);
  if (!decoded) return fail(std::move(decoded.error().message));
  TextureImage out;
  out.color = color;
  out.image.width = decoded->width;
  out.image.height = decoded->height;
  out.image.pixels = std::move(decoded->pixels);
  if (Status ok = validate_texture_pixels(out.image); !ok) return std::unexpected(ok.error());
  return out;
}

Result<uint32_t> load_texture(Assets& assets, std::string_view name, TextureImage image) {
  if (Status ok = validate_texture_pixels(image.image); !ok)
    return fail("texture " + std::string(name) + ": " + ok.error().message);
  // Read now because the pixels are moved into the upload queue below.
  const uint64_t size = image.image.pixels.size();
  auto known = assets.textures.find(name);
  uint64_t old = 0;
  if (known != assets.textures.end()) {
    if (auto s = assets.texture_sizes.find(known->second); s != assets.texture_sizes.end()) old = s->second;
  }
  // A replaced texture gives its old bytes back: with 100 in use, swapping a 30 byte image for one
  // of 50 makes 120, not 150.
  const uint64_t total = assets.texture_total + size - old;
  if (assets.texture_limit && total > *assets.texture_limit)
    return fail("texture " + std::string(name) + ": textures would use " + std::to_string(total >> 20) +
                " MB; the limit on this PC is " + std::to_string(*assets.texture_limit >> 20) + " MB");
  uint32_t id = 0;
  if (known != assets.textures.end()) {
    id = known->second;
  } else {
    // Ids count up from the table's counter, and it moves only after the limit check, so a refused
    // texture uses up no id.
    id = assets.texture_count++;
    assets.textures.emplace(std::string(name), id);
  }
  assets.texture_sizes[id] = size;
  assets.texture_total = total;
  assets.texture_uploads.push_back({id, std::move(image.image), image.color});
  return id;
}

}  // namespace hv::engine
