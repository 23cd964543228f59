#pragma once
// The forms the editor writes values in when it builds command arguments:
// floats through their shortest text (0.1 stays 0.1, not the 32-bit float's
// longer double), a non-finite float as null, colours as #rrggbb in lower
// case, and whole numbers held in floats rounded with saturation.

#include <array>
#include <cstdint>
#include <string>

#include "engine/world/entity_snapshot.h"
#include "json/value/value.h"

namespace hv::editor {

using engine::Rgb8;
using Vec3f = std::array<float, 3>;

// The shortest decimal text that reads back as the same 32-bit float, read
// as a 64-bit float; null when the float is not finite.
json::Value tidy_number(float v);
json::Value vec3_to_tidy_json(const Vec3f& v);

// "#rrggbb", two lower-case hexadecimal digits a channel.
std::string colour_text(Rgb8 colour);

// Rounded half away from zero, then held to 0 .. 4294967295; NaN gives 0.
uint32_t whole_u32(double v);
// Rounded half away from zero, then held to [low, high]; NaN gives `low`.
int64_t whole_clamped(double v, int64_t low, int64_t high);

// A float differs when the two are not equal; NaN on either side always does.
inline bool float_differs(float a, float b) { return !(a == b); }
inline bool vec_differs(const Vec3f& a, const Vec3f& b) {
  return float_differs(a[0], b[0]) || float_differs(a[1], b[1]) || float_differs(a[2], b[2]);
}

}  // namespace hv::editor
