/*
 * Holds the entity tab's value rules apart from its drawing; except for the light reset, which
 * rewrites the snapshot it is given, each takes values and returns a new one.
 */
#include "editor/inspector/entity_fields.h"

#include <cmath>

#include "editor/values/add_items.h"

namespace hv::editor {

Vec3f scale_together(const Vec3f& old_scale, const Vec3f& new_scale) {
  for (size_t axis = 0; axis < 3; ++axis) {
    if (!float_differs(old_scale[axis], new_scale[axis])) continue;
    const float to = new_scale[axis];
    // Tested before the ratio, which would divide by zero: old {0, 1, 2} with x set to 3 gives {3,
    // 3, 3}. Otherwise old {2, 4, 1} with y set to 6 has ratio 1.5 and gives {3, 6, 1.5}.
    if (old_scale[axis] == 0) return {to, to, to};
    const float ratio = to / old_scale[axis];
    return {old_scale[0] * ratio, old_scale[1] * ratio, old_scale[2] * ratio};
  }
  return new_scale;
}

void reset_light_fields(EntitySnapshot& e, bool on) {
  e.light_is_spot = false;
  e.light_intensity = 10;
  e.light_range = 10;
  e.light_angle = 30;
  e.light_inner_angle = 24;
  e.light_color = {255, 255, 255};
  e.light_shadows = on ? 0 : engine::kNoLight;
}

std::string script_path_of(std::string_view script) {
  if (script.empty() || script.find_first_of("/\\") != std::string_view::npos) return std::string(script);
  return "scripts/" + std::string(script);
}

KindGlyph kind_glyph(EntityKind kind, std::string_view mesh, const ui::Theme& t) {
  switch (kind) {
    case EntityKind::Light: return {glyph_text(0xE90F), t.highlight};
    case EntityKind::Behaviour: return {glyph_text(0xF0D3), t.swatch_2};
    case EntityKind::Scripted: return {glyph_text(0xE86F), t.swatch_6};
    case EntityKind::Plain: break;
  }
  return {primitive_icon(mesh), t.swatch_1};
}

std::string selection_note(size_t others) {
  if (others == 0) return {};
  return std::to_string(others + 1) + " selected, editing this one";
}

}  // namespace hv::editor
