#include "player/hearth/home/hangout_loading.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "player/hearth/glow.h"
#include "player/hearth/hearth_images.h"
#include "player/hearth/home/home_area.h"
#include "player/hearth/home/home_layout.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/shelf_header.h"
#include "player/hearth/thumbnail.h"

namespace hv::player {

// Just under half of `size`: 800 gives 384, while 500 would give 240 and is raised to 260.
float loading_card_height(float size) { return clamp_between(0.48f * size, 260, 500); }

void hangout_loading(bool dark, float size) {
  const LauncherPalette& p = launcher_palette(dark);
  const float H = loading_card_height(size);
  const ui::Response card = ui::interact(ui::position_id("hangout-loading"), {ImGui::GetContentRegionAvail().x, H}, {});
  const ui::Rect& r = card.rect;
  hearth_backdrop(r, dark, false);
  // The ghost's figure height: a card of 384 gives 192, and from 440 on it stays at 220.
  const float g = std::min(0.5f * H, 220.0f);
  {
    HomeArea area("loading-ghosts", {{r.min.x + 12, r.max.y - g - 80}, {r.max.x - 12, r.max.y - 8}});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, ImGui::GetStyle().ItemSpacing.y});
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const Rgba first = dark ? Rgba{29, 44, 69, 255} : Rgba{238, 243, 249, 255};
    bool leading = true;
    for (const char* key : {"me", "brindle", "kestrel", "juno", "nyx", "mara"}) {
      if (!leading) ImGui::SameLine();
      leading = false;
      // Figure, gap of 10 and plate of 54, matching the rectangles drawn below. The keys differ,
      // so each ghost has its own ID.
      const ui::Response ghost = ui::interact(ui::position_id(key), {150, 10 + g + 54}, {});
      const float x = ghost.rect.min.x, y = ghost.rect.min.y;
      fit_image_bottom(painter, std::string("av/") + key, {{x, y}, {x + 150, y + g}}, {26, 26, 26, 26});
      painter->AddRectFilled({x, y + g + 10}, {x + 150, y + g + 64}, paint_colour(p.glass_fill), 8);
      // The plate's middle: it starts at g + 10 and is 54 high, so 10 + 27 = 37 below the figure.
      const float m = y + g + 37;
      painter->AddRectFilled({x + 12, m - 14}, {x + 72, m - 2}, paint_colour(first), 4);
      painter->AddRectFilled({x + 20, m + 5}, {x + 64, m + 15}, paint_colour(p.skeleton_fill), 4);
    }
    ImGui::PopStyleVar();
  }
  add_space(12);
  shelf_header(dark, "Where your friends are", "", "");
  add_space(8);
  // The 36 is three gaps of 12 between four blocks: 636 available gives 150 each. The floor of 40
  // keeps the width positive in a very narrow window.
  const float w = std::max((ImGui::GetContentRegionAvail().x - 36) / 4, 40.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, ImGui::GetStyle().ItemSpacing.y});
  for (int i = 0; i < 4; ++i) {
    if (i) ImGui::SameLine();
    skeleton_block(dark, w, 160);
  }
  ImGui::PopStyleVar();
}

}  // namespace hv::player
