/*
 * Converts editor numbers and colours into the forms stored as JSON or text, choosing short
 * decimals and clamped whole numbers.
 */
#include "editor/values/tidy_json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace hv::editor {

// 0.1f widened directly would be 0.10000000149...; going through its shortest text gives the
// double 0.1. NaN and infinity become null, as JSON has no number for them.
json::Value tidy_number(float v) {
  if (!std::isfinite(v)) return nullptr;
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, v);
  double back = 0;
  std::from_chars(text, written.ptr, back);
  return back;
}

json::Value vec3_to_tidy_json(const Vec3f& v) {
  return json::Value::array({tidy_number(v[0]), tidy_number(v[1]), tidy_number(v[2])});
}

std::string colour_text(Rgb8 colour) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (uint8_t channel : colour) {
    // High half first: 128 is 8 and 0, giving "80".
    out += kDigits[channel >> 4];
    out += kDigits[channel & 15];
  }
  return out;
}

int64_t whole_clamped(double v, int64_t low, int64_t high) {
  if (std::isnan(v)) return low;
  const double r = std::round(v);  // halves away from zero
  if (r <= static_cast<double>(low)) return low;
  // INT64_MAX as a double rounds up to 2^63, so comparing with >= keeps that value away from the
  // cast, where it would not fit.
  if (r >= static_cast<double>(high)) return high;
  return static_cast<int64_t>(r);
}

// -3 and NaN give 0, and 5e9 gives 4294967295.
uint32_t whole_u32(double v) {
  return static_cast<uint32_t>(whole_clamped(v, 0, std::numeric_limits<uint32_t>::max()));
}

}  // namespace hv::editor
