#include "player/hearth/launcher_images.h"

#include <imgui.h>

#include <cstring>

#include "ui/mark/mark_bitmaps.h"

namespace hv::player {

namespace {

ImGuiID registry_id() { return ui::ui_flag_id("hearth image registry"); }

std::uint32_t read_u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace

LauncherTexture ImageRegistry::texture(const std::string& name, std::uint32_t width, std::uint32_t height,
                                       std::span<const std::uint8_t> rgba) {
  if (auto it = textures_.find(name); it != textures_.end()) return it->second;
  LauncherTexture made{maker_.make_texture(width, height, rgba), width, height};
  textures_.emplace(name, made);
  return made;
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
  const std::vector<std::uint8_t>& bitmap =
      ui::mark_bitmaps()[brand_mark_level(ImGui::GetIO().DisplayFramebufferScale.x)];
  const std::uint32_t w = read_u32(bitmap.data()), h = read_u32(bitmap.data() + 4);
  const std::string name = "halvern-mark-" + std::to_string(w) + "x" + std::to_string(h);
  const LauncherTexture t = registry->texture(name, w, h, std::span(bitmap).subspan(8));
  painter->AddImage(t.id, rect.min, rect.max, {0, 0}, {1, 1}, IM_COL32_WHITE);
}

}  // namespace hv::player
