#pragma once
// The launcher's images as textures of the window's renderer: one registry
// per window turns an image into a texture once and keeps it by name, and
// the brand mark is painted from the kit's bitmaps through it.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::player {

struct LauncherTexture {
  ImTextureID id = nullptr;
  std::uint32_t width = 0, height = 0;
};

// The window's side: makes a texture from RGBA rows (straight alpha),
// linear filtering and no mipmaps.
class TextureMaker {
 public:
  virtual ~TextureMaker() = default;
  virtual ImTextureID make_texture(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) = 0;
};

class ImageRegistry {
 public:
  explicit ImageRegistry(TextureMaker& maker) : maker_(maker) {}

  // The texture kept under `name`, made from the pixels the first time.
  LauncherTexture texture(const std::string& name, std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> rgba);
  // The texture kept under `name`, if one is.
  std::optional<LauncherTexture> find(std::string_view name) const;
  std::size_t size() const { return textures_.size(); }

 private:
  TextureMaker& maker_;
  std::map<std::string, LauncherTexture, std::less<>> textures_;
};

// The window lends its registry to the current UI context each frame.
void set_image_registry(ImageRegistry* registry);
ImageRegistry* image_registry();

// Which of the kit's four mark bitmaps a 28-point mark takes at this many
// pixels a point: 28 × 13 up to 1, 42 × 19 up to 1.5, 56 × 25 up to 2, else
// 84 × 38.
int brand_mark_level(float pixels_per_point);

// The mark stretched over `rect`, white tint; nothing without a registry.
void paint_brand_mark(ImDrawList* painter, const ui::Rect& rect);

}  // namespace hv::player
