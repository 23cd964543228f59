#pragma once
// The entity tab's rules that are not drawing: scaling the three axes
// together, the light fields a new light starts with, the script path as
// shown, the header's glyph by the entity's kind and the tag's rounding.

#include <string>
#include <string_view>

#include "editor/values/entity_changes.h"
#include "editor/values/entity_summary.h"
#include "ui/theme/theme.h"

namespace hv::editor {

// The Scale row's change with the axes held together: the first axis
// (x, y, z) whose value changed sets the others, by its ratio, or to its
// own value when its old value was 0. Nothing when no axis changed.
Vec3f scale_together(const Vec3f& old_scale, const Vec3f& new_scale);

// The Emits Light switch flipped to `on`: the light fields take a new
// light's values, shadows off, or the entity has no light.
void reset_light_fields(EntitySnapshot& edited, bool on);

// A path without '/' or '\' is shown under "scripts/"; any other unchanged.
std::string script_path_of(std::string_view script);

// The header glyph and its colour by the entity list's kind.
struct KindGlyph {
  std::string glyph;
  ui::Rgba colour;
};
KindGlyph kind_glyph(EntityKind kind, std::string_view mesh, const ui::Theme& theme);

// "n selected, editing this one" for n = the others + 1; empty for one.
std::string selection_note(size_t others);

}  // namespace hv::editor
