#include "player/hearth/thumbnail.h"

#include <imgui.h>

#include <string>

#include "player/hearth/hearth_images.h"
#include "player/hearth/launcher_palette.h"

namespace hv::player {

void thumbnail_image(ImDrawList* painter, std::string_view key, const ui::Rect& rect, float radius, ui::Rgba tint) {
  const LauncherTexture t = load_logo_images(key);
  if (!t.id) return;
  const UvRect uv = cover_uv(static_cast<float>(t.width), static_cast<float>(t.height), rect.width(), rect.height());
  painter->AddImageRounded(t.id, rect.min, rect.max, uv.min, uv.max, paint_colour(tint), radius);
}

ui::Rect skeleton_block(bool dark, float width, float height) {
  const float w = width > 0 ? width : ImGui::GetContentRegionAvail().x;
  const ui::Response r = ui::interact(ui::position_id("hearth-skeleton"), {w, height}, {});
  ImGui::GetWindowDrawList()->AddRectFilled(r.rect.min, r.rect.max, paint_colour(launcher_palette(dark).skeleton_fill),
                                            10);
  return r.rect;
}

void accessible_label(std::string_view text, const ui::Rect& rect) {
  // Named by the text and the whole-point corner, so two labels of one
  // text in different places stay apart.
  char corner[32];
  std::snprintf(corner, sizeof corner, "@%d,%d", static_cast<int>(rect.min.x), static_cast<int>(rect.min.y));
  const std::string name = std::string(text) + corner;
  (void)ui::interact_at(ImGui::GetID(name.c_str()), rect, {});
}

}  // namespace hv::player
