/*
 * Cuts a span to whole seconds, raises negatives to zero and splits by 60; 3700 s gives "61m40s".
 */
#include "platform/text/duration_text.h"

#include <algorithm>
#include <cstdint>

namespace hv {

std::string minutes_seconds(std::chrono::nanoseconds span, std::string_view between) {
  const auto s = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(span).count(), 0);
  return std::to_string(s / 60) + "m" + std::string(between) + std::to_string(s % 60) + "s";
}

}  // namespace hv
