#include "engine/text/text_forms.h"

#include <charconv>
#include <cmath>

#include "json/text/numbers.h"

namespace hv::engine {

std::string float_fixed_text(float value, int decimals) {
  if (!std::isfinite(value)) return json::format_plain(value);
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc{}) return json::format_plain(value);
  return std::string(buf, res.ptr);
}

std::string num(float v) { return json::format_plain(v); }

}  // namespace hv::engine
