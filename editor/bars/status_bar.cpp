/*
 * Draws the status bar straight into the window's draw list: entities, save age and agent progress
 * from the left, frame time and graphics device name from the right. Two running edges, x and
 * right, move towards each other as items are placed.
 */
#include <imgui.h>

#include "editor/bars/bar_texts.h"
#include "editor/bars/bars.h"
#include "shell/app/editor_link.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

void draw_status_bar(EditorState& s, const ScreenRect& strip) {
  const ui::Theme t = ui::ui_theme();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 12);
  const float mid = (strip.y0 + strip.y1) / 2;
  float x = strip.x0 + 8;
  const auto item = [&](const std::string& text, ui::Rgba colour) {
    // An empty text takes no room, so callers pass it freely and no double gap appears.
    if (text.empty()) return;
    x = ui::aligned_text(painter, x, mid, ui::Align::Left, text, font, ui::col32(colour)).max.x + 16;
  };
  // multi_selection is counted on top of the main selection: two entries in it give "3 selected".
  const size_t selected = s.has_selection ? 1 + s.multi_selection.size() : 0;
  item(world_item_text(s.outliner_entities.size(), s.entity_total, selected), t.muted);
  const EditorClock::time_point now = s.now();
  std::string save;
  // With unsaved changes the autosave's age shows only while its change count equals the scene's;
  // one more edit hides it until the next matching autosave.
  if (s.scene_unsaved()) {
    if (s.autosave_time && s.autosaved_change_count == s.scene_change_count())
      save = "Autosaved " + age_text(now - *s.autosave_time);
  } else if (s.last_save_time) {
    save = "Saved " + age_text(now - *s.last_save_time);
  }
  item(save, t.faint);
  if (s.chat) item(agent_item_text(*s.chat), t.muted);
  if (s.prefs.layout != EditorLayout::Full) return;
  float right = strip.x1 - 8;
  const shell::FrameRings* rings = s.frame_rings;
  // With no frames measured, right stays at the edge and the device name takes that place.
  if (rings && rings->summary.count > 0) {
    const ui::KitFont small = ui::kit_font(ui::FontFamily::Proportional, 11.5f);
    const ui::Rect r = ui::aligned_text(painter, right, mid, ui::Align::Right, frame_time_text(rings->summary.mean_ms),
                                        small, ui::col32(t.faint));
    if (ImGui::IsMouseHoveringRect(r.min, r.max)) {
      const std::string hover = frame_hover_text(rings->summary.count, rings->summary.fps, rings->summary.p99_ms);
      ui::tooltip_beside(r, hover);
    }
    right = r.min.x - 16;
  }
  if (!s.gpu_name.empty()) ui::aligned_text(painter, right, mid, ui::Align::Right, s.gpu_name, font, ui::col32(t.faint));
}

}  // namespace hv::editor
