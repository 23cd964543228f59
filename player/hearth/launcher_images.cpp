#include "player/hearth/launcher_images.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/mark/mark_bitmaps.h"

namespace hv::player {

namespace {

ImGuiID registry_id() { return ui::ui_flag_id("hearth image registry"); }

}  // namespace

LauncherTexture ImageRegistry::texture(const std::string& name, std::uint32_t width, std::uint32_t height,
                                       std::span<const std::uint8_t> rgba) {
  if (auto it = textures_.find(name); it != textures_.end()) return it->second;
  LauncherTexture made{maker_.make_texture(width, height, rgba), width, height};
  textures_.emplace(name, made);
  return made;
}

LauncherTexture ImageRegistry::painted(const std::string& name, std::uint32_t width, std::uint32_t height,
                                       const ImDrawList& drawn, ImVec2 origin, float scale, ImVec2 corner) {
  if (auto it = textures_.find(name); it != textures_.end()) return it->second;
  LauncherTexture made{maker_.paint_texture(width, height, drawn, origin, scale), width, height, corner};
  if (!made.id) return made;
  ++painted_;
  return textures_.emplace(name, made).first->second;
}

std::optional<LauncherTexture> ImageRegistry::find(std::string_view name) const {
  if (auto it = textures_.find(name); it != textures_.end()) return it->second;
  return std::nullopt;
}

void set_image_registry(ImageRegistry* registry) { ui::set_kit_memory<ImageRegistry*>(registry_id(), registry); }

ImageRegistry* image_registry() {
  ImageRegistry** kept = ui::kit_memory<ImageRegistry*>(registry_id());
  return kept ? *kept : nullptr;
}

int brand_mark_level(float pixels_per_point) { return int(ui::mark_bitmap_level(pixels_per_point)); }

void paint_brand_mark(ImDrawList* painter, const ui::Rect& rect) {
  ImageRegistry* registry = image_registry();
  if (!registry) return;
  const ui::MarkBitmap bitmap = ui::mark_bitmap(brand_mark_level(ImGui::GetIO().DisplayFramebufferScale.x));
  const LauncherTexture t = registry->texture(bitmap.texture_name(), bitmap.width, bitmap.height, bitmap.rgba);
  painter->AddImage(t.id, rect.min, rect.max, {0, 0}, {1, 1}, IM_COL32_WHITE);
}

namespace {

// Enough for every still picture at every place a scroll leaves it within
// a pixel; past it the pictures are painted directly.
constexpr std::size_t kMostPaintedStills = 64;

}  // namespace

void paint_still(ImDrawList* painter, const ui::Rect& rect, std::string_view key,
                 const std::function<void(ImDrawList*, const ui::Rect&)>& paint) {
  ImageRegistry* registry = image_registry();
  ImDrawCallback premultiplied = registry ? registry->maker().premultiplied_blending() : nullptr;
  const float scale = ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1;
  if (!premultiplied) return paint(painter, rect);
  // The edges cover pixels by where the rectangle stands within one, so
  // that is part of the name, exactly.
  const float px = rect.min.x * scale, py = rect.min.y * scale;
  char place[160];
  std::snprintf(place, sizeof place, ":%a:%a:%a:%a:%a", rect.width(), rect.height(), px - std::floor(px),
                py - std::floor(py), scale);
  const std::string name = "still:" + std::string(key) + place;
  std::optional<LauncherTexture> kept = registry->find(name);
  if (!kept) {
    if (registry->painted_count() >= kMostPaintedStills) return paint(painter, rect);
    ImDrawList drawn(ImGui::GetDrawListSharedData());
    drawn._ResetForNewFrame();
    drawn.PushClipRectFullScreen();
    drawn.PushTextureID(ImGui::GetIO().Fonts->TexID);
    paint(&drawn, rect);
    if (drawn.VtxBuffer.empty()) return;
    ImVec2 lo = drawn.VtxBuffer[0].pos, hi = lo;
    for (const ImDrawVert& v : drawn.VtxBuffer) {
      lo = {std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y)};
      hi = {std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y)};
    }
    // Whole pixels around every vertex, one spare on each side.
    const float x0 = std::floor(lo.x * scale) - 1, y0 = std::floor(lo.y * scale) - 1;
    const float x1 = std::ceil(hi.x * scale) + 1, y1 = std::ceil(hi.y * scale) + 1;
    LauncherTexture made = registry->painted(name, static_cast<std::uint32_t>(x1 - x0),
                                             static_cast<std::uint32_t>(y1 - y0), drawn,
                                             {x0 / scale, y0 / scale}, scale, {x0 - px, y0 - py});
    if (!made.id) return paint(painter, rect);
    kept = made;
  }
  const ImVec2 at{std::round(px + kept->origin.x) / scale, std::round(py + kept->origin.y) / scale};
  const ImVec2 end{at.x + static_cast<float>(kept->width) / scale, at.y + static_cast<float>(kept->height) / scale};
  painter->AddCallback(premultiplied, nullptr);
  // The texture's rows run from the bottom.
  painter->AddImage(kept->id, at, end, {0, 1}, {1, 0}, IM_COL32_WHITE);
  painter->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace hv::player
