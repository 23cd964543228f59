/*
 * Draws a finished view into the background draw list from back to front, since later shapes cover
 * earlier ones. It keeps no state between frames; the width moves only the right-hand edges and
 * the wrapping.
 */
#include "player/update_window/update_window_paint.h"

#include <algorithm>

#include "player/hearth/launcher_images.h"
#include "ui/kit/kit.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

void paint_update_window(const UpdateWindowView& view, ImVec2 size) {
  const ui::Theme t = ui::ui_theme();
  ImDrawList* painter = ImGui::GetBackgroundDrawList();
  const float w = size.x;
  painter->AddRectFilled({0, 0}, size, ui::col32(t.base));
  // The toolkit strokes the line half a point inside the rectangle.
  painter->AddRect({0, 0}, size, ui::col32(t.border), 0, 0, 1);
  paint_brand_mark(painter, {{24, 24}, {52, 36}});
  ui::aligned_text(painter, 64, 30, ui::Align::Left, "Updating Halvern Rire",
                   ui::kit_font(ui::FontFamily::FiraSemibold, 14), ui::col32(t.text));
  const ui::KitFont small = ui::kit_font(ui::FontFamily::Proportional, 12);
  ui::aligned_text(painter, w - 24, 30, ui::Align::Right, view.release, small, ui::col32(t.faint));
  painter->AddRectFilled({24, 72}, {w - 24, 76}, ui::col32(t.field_bg), 2);
  // The track is w - 48 wide, so at w = 400 a fill of 0.5 runs from 24 to 200.
  if (view.show_fill) painter->AddRectFilled({24, 72}, {24 + view.fill * (w - 48), 76}, ui::col32(t.muted), 2);
  const ui::Rgba status = view.status_is_error ? t.danger : t.muted;
  // A wrap width of 0 would turn wrapping off, so a very narrow window still passes 1.
  painter->AddText(small.font, small.size, {24, 88}, ui::col32(status), view.status.data(),
                   view.status.data() + view.status.size(), std::max(w - 48, 1.0f));
}

}  // namespace hv::player
