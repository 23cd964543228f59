/*
 * Draws the world tab: the lighting fields by section, then the terrain's status. The lighting
 * rows come from the table lighting_fields() returns, each entry naming a WorldSettings member
 * whose type picks the widget. The rows' change results are dropped; instead the edited settings
 * are compared with their base after all rows have run, and the differences are queued as one
 * action. The terrain section only reads, and is drawn even while the lighting is still loading.
 */
#include <imgui.h>

#include <cmath>

#include "editor/inspector/inspector.h"
#include "editor/inspector/rows.h"
#include "editor/values/entity_changes.h"
#include "platform/core/overloaded.h"
#include "shell/ui_root/stat_rows.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/value_fields.h"

namespace hv::editor {

namespace {

// The fog colour's row: its colour, or the sky's with a button to set one.
bool fog_colour_row(const LightingField& f, std::optional<Rgb8>& colour, const Rgb8& horizon) {
  const ui::Rgba faint = ui::ui_theme().faint;
  return custom_row(f.label, [&] {
    // An empty colour means the fog follows the sky. Set copies the sky's horizon colour in, and
    // the colour button takes over from the next frame.
    if (colour) return colour_button(f.name, *colour);
    const float top = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY(top + 5);
    caption("Follows the sky", 12, faint);
    ImGui::SameLine();
    // SameLine returns to the caption's line, 5 points down, so the height is set again from the
    // row's top; 2 points centre the 22-high button in 26.
    ImGui::SetCursorPosY(top + 2);
    if (!panel_button("Set", 1, true)) return false;
    colour = horizon;
    return true;
  });
}

// One field's row, as its type says.
void field_row(WorldSettings& w, const LightingField& f) {
  using W = WorldSettings;
  // The variant holds pointers to members, so one table can serve every field type. A new member
  // type needs its own case here, or the visit does not compile.
  std::visit(Overloaded{
                 [&](float W::*m) {
                   number_row(f.label, f.name, w.*m, f.speed, f.range, f.tooltip);
                   // A count is a whole number whatever the drag gave.
                   if (f.whole) w.*m = round_half_away(w.*m);
                 },
                 [&](Vec3f W::*m) { custom_row(f.label, [&] { return ui::drag_vec3(f.name, (w.*m).data(), f.speed); }); },
                 [&](Rgb8 W::*m) { custom_row(f.label, [&] { return colour_button(f.name, w.*m); }); },
                 [&](bool W::*m) { switch_row(f.label, f.name, w.*m); },
                 [&](std::optional<Rgb8> W::*m) { fog_colour_row(f, w.*m, w.sky_horizon); },
             },
             f.member);
}

void lighting_sections(EditorState& s, WorldSettings& w) {
  static constexpr std::pair<LightingSection, std::string_view> kSections[] = {
      {LightingSection::Sun, "Sun"},       {LightingSection::Sky, "Sky"},         {LightingSection::Fog, "Fog"},
      {LightingSection::Wind, "Wind"},     {LightingSection::Image, "Image"},     {LightingSection::Shadows, "Shadows"},
      {LightingSection::Detail, "Detail"}};
  // Every section walks the whole table, so rows keep the table's order within a section, and a
  // field whose section is not listed above is not drawn.
  for (const auto& [which, title] : kSections)
    section(s.collapsed_sections, title, [&] {
      for (const LightingField& f : lighting_fields())
        if (f.section == which) field_row(w, f);
    });
}

void terrain_state_row(const TerrainStatus& t) {
  const ui::Theme theme = ui::ui_theme();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x, h = 22;
  // The position is read before this, because Dummy moves the cursor on; the texts are then
  // painted over the space it reserved.
  ImGui::Dummy({width, h});
  const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 12);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  ui::aligned_text(painter, at.x, at.y + h / 2, ui::Align::Left, "State", font, ui::col32(theme.muted));
  ui::aligned_text(painter, at.x + width, at.y + h / 2, ui::Align::Right, terrain_state_word(t), font,
                   ui::col32(theme.text));
}

}  // namespace

std::string_view terrain_state_word(const TerrainStatus& t) {
  // Ready wins when both flags are set.
  if (t.ready) return "Ready";
  if (t.building) return "Building";
  return "Waiting";
}

void draw_world_tab(EditorState& s, ActionQueue& actions) {
  if (!s.world_settings || !s.world_settings_base) {
    caption("Loading...", 12, ui::ui_theme().faint);
  } else {
    lighting_sections(s, *s.world_settings);
    // Compares with the base without updating it, so an action is queued in each frame in which a
    // difference is found.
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
    // Rounding NaN or an infinity to an integer has no defined result, so such a time shows as 0
    // ms; 12.6 shows as 13 ms.
    shell::stat_row("Build Time", std::to_string(std::lround(std::isfinite(t.build_ms) ? t.build_ms : 0)) + " ms");
  });
}

}  // namespace hv::editor
