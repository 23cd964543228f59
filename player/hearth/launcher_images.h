#pragma once
// The launcher's images as textures of the window's renderer: one registry
// per window turns an image into a texture once and keeps it by name, and
// the brand mark is painted from the kit's bitmaps through it. A still
// picture made of many shapes is painted once into a texture the same way
// and then shown as one quad, since every vertex costs the software
// renderer time on the frame's own thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/kit/response.h"

struct ImDrawList;
struct ImDrawCmd;

namespace hv::player {

struct LauncherTexture {
  ImTextureID id = nullptr;
  std::uint32_t width = 0, height = 0;
  // A painted picture's top-left corner from the rectangle it was painted
  // for, in pixels.
  ImVec2 origin{};
};

// The window's side: makes a texture from RGBA rows (straight alpha),
// linear filtering and no mipmaps.
class TextureMaker {
 public:
  virtual ~TextureMaker() = default;
  virtual ImTextureID make_texture(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) = 0;
  // Renders `drawn` (points, `origin` at the texture's top-left corner,
  // `scale` pixels a point) into a new texture of premultiplied colours
  // over transparency, rows from the bottom; null where the window cannot.
  virtual ImTextureID paint_texture(std::uint32_t width, std::uint32_t height, const ImDrawList& drawn,
                                    ImVec2 origin, float scale) {
    (void)width, (void)height, (void)drawn, (void)origin, (void)scale;
    return nullptr;
  }
  // Renders `drawn` as `paint_texture` does into a texture it made of that
  // size, over transparency again; false where the window cannot.
  virtual bool repaint_texture(ImTextureID texture, std::uint32_t width, std::uint32_t height, const ImDrawList& drawn,
                               ImVec2 origin, float scale) {
    (void)texture, (void)width, (void)height, (void)drawn, (void)origin, (void)scale;
    return false;
  }
  // Lets go of a texture it made; nothing may show it afterwards.
  virtual void release_texture(ImTextureID texture) { (void)texture; }
  // The draw callback that makes the next draws blend premultiplied
  // colours; null where the window has none.
  virtual void (*premultiplied_blending() const)(const ImDrawList*, const ImDrawCmd*) { return nullptr; }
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

  // The texture kept under `name`, painted from `drawn` the first time
  // (`corner`: its top-left corner from the rectangle it stands for); a
  // null id when the window cannot paint offscreen (nothing is kept).
  LauncherTexture painted(const std::string& name, std::uint32_t width, std::uint32_t height, const ImDrawList& drawn,
                          ImVec2 origin, float scale, ImVec2 corner);
  std::size_t painted_count() const { return painted_; }
  TextureMaker& maker() const { return maker_; }

 private:
  TextureMaker& maker_;
  std::map<std::string, LauncherTexture, std::less<>> textures_;
  std::size_t painted_ = 0;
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

// A picture that looks the same every frame it is shown: what `paint` adds
// for `rect` is rendered once into a texture of the registry, kept by `key`
// (what else the picture depends on, such as its colours), the rectangle's
// size and where it stands within a pixel, and from then on added as one
// quad of the same pixels. Painted directly without a registry that can
// paint offscreen, or past a bound on the textures painted so.
void paint_still(ImDrawList* painter, const ui::Rect& rect, std::string_view key,
                 const std::function<void(ImDrawList*, const ui::Rect&)>& paint);

}  // namespace hv::player
