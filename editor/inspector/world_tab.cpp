#include <imgui.h>

#include <cmath>

#include "editor/inspector/inspector.h"
#include "editor/inspector/rows.h"
#include "editor/values/entity_changes.h"
#include "shell/ui_root/stat_rows.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/value_fields.h"

namespace hv::editor {

namespace {

using WorldRange = std::optional<std::pair<float, float>>;
constexpr WorldRange kNoRange = std::nullopt;
WorldRange world_range(float lo, float hi) { return std::pair{lo, hi}; }

void lighting_sections(EditorState& s, WorldSettings& w) {
  SectionSet& closed = s.collapsed_sections;
  const ui::Rgba faint = ui::ui_theme().faint;
  section(closed, "Sun", [&] {
    custom_row("Direction", [&] { return ui::drag_vec3("Sun Direction", w.sun_direction.data(), 0.01f); });
    custom_row("Color", [&] { return colour_button("Sun Color", w.sun_color); });
    number_row("Power", "Sun Power", w.sun_intensity, 0.05f, world_range(0, 100));
  });
  section(closed, "Sky", [&] {
    custom_row("Top", [&] { return colour_button("Sky Top", w.sky_top); });
    custom_row("Horizon", [&] { return colour_button("Sky Horizon", w.sky_horizon); });
    custom_row("Ground", [&] { return colour_button("Ground", w.ground); });
    number_row("Ambient", "Ambient", w.ambient, 0.01f, world_range(0, 10));
  });
  section(closed, "Fog", [&] {
    number_row("Density", "Fog Density", w.fog, 0.0002f, world_range(0, 1));
    number_row("Height", "Fog Height", w.fog_height, 0.5f, kNoRange);
    number_row("Falloff", "Fog Falloff", w.fog_falloff, 0.001f, world_range(0, 10));
    number_row("Sun Glow", "Fog Sun Glow", w.fog_sun, 0.01f, world_range(0, 10));
    custom_row("Color", [&] {
      if (w.fog_color) return colour_button("Fog Color", *w.fog_color);
      const float top = ImGui::GetCursorPosY();
      ImGui::SetCursorPosY(top + 5);
      caption("Follows the sky", 12, faint);
      ImGui::SameLine();
      ImGui::SetCursorPosY(top + 2);
      if (!panel_button("Set", 1, true)) return false;
      w.fog_color = w.sky_horizon;
      return true;
    });
  });
  section(closed, "Wind", [&] {
    number_row("Direction", "Wind Direction", w.wind_direction, 1, kNoRange, "Degrees");
    number_row("Speed", "Wind Speed", w.wind_speed, 0.05f, world_range(0, 100));
  });
  section(closed, "Image", [&] {
    number_row("Exposure", "Exposure", w.exposure, 0.02f, world_range(0, 20));
    number_row("Bloom", "Bloom", w.bloom, 0.01f, world_range(0, 1));
    number_row("GI", "GI", w.gi, 0.01f, world_range(0, 1));
  });
  section(closed, "Shadows", [&] {
    switch_row("Sun Shadows", "Sun Shadows", w.shadows);
    number_row("Distance", "Shadow Distance", w.shadow_distance, 1, world_range(1, 5000));
    number_row("Lights", "Shadowed Lights", w.light_shadows, 0.1f, world_range(0, 64), "Max Shadowed Lights");
    number_row("Map Size", "Light Shadow Map Size", w.light_shadow_size, 8, world_range(128, 2048));
    w.light_shadows = round_half_away(w.light_shadows);
    w.light_shadow_size = round_half_away(w.light_shadow_size);
  });
  section(closed, "Detail", [&] {
    number_row("LOD Pixels", "LOD Pixels", w.lod_pixels, 0.1f, world_range(0, 100), "Simpler mesh below this size");
  });
}

void terrain_state_row(const TerrainStatus& t) {
  const ui::Theme theme = ui::ui_theme();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x, h = 22;
  ImGui::Dummy({width, h});
  const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 12);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  ui::aligned_text(painter, at.x, at.y + h / 2, ui::Align::Left, "State", font, ui::col32(theme.muted));
  ui::aligned_text(painter, at.x + width, at.y + h / 2, ui::Align::Right, terrain_state_word(t), font,
                   ui::col32(theme.text));
}

}  // namespace

std::string_view terrain_state_word(const TerrainStatus& t) {
  if (t.ready) return "Ready";
  if (t.building) return "Building";
  return "Waiting";
}

void draw_world_tab(EditorState& s, ActionQueue& actions) {
  if (!s.world_settings || !s.world_settings_base) {
    caption("Loading...", 12, ui::ui_theme().faint);
  } else {
    lighting_sections(s, *s.world_settings);
    if (std::optional<json::Value> changes = world_changes_json(*s.world_settings_base, *s.world_settings))
      actions.push_back(action::EditLighting{std::move(*changes)});
  }
  section(s.collapsed_sections, "Terrain", [&] {
    const TerrainStatus& t = s.terrain;
    if (!t.present) return caption("No Terrain", 12, ui::ui_theme().faint);
    terrain_state_row(t);
    shell::stat_row("Tiles", std::to_string(t.tiles));
    shell::stat_row("Scattered", std::to_string(t.scattered));
    shell::stat_row("Streamed In", std::to_string(t.streamed_in));
    shell::stat_row("Streamed Out", std::to_string(t.streamed_out));
    shell::stat_row("Build Time", std::to_string(std::lround(std::isfinite(t.build_ms) ? t.build_ms : 0)) + " ms");
  });
}

}  // namespace hv::editor
