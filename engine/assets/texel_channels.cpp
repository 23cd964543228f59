#include "engine/assets/texel_channels.h"

#include <cmath>

namespace hv::engine {
namespace {

double srgb_code_to_linear(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

}  // namespace

const SrgbTables& srgb_tables() {
  static const SrgbTables tables = [] {
    SrgbTables t;
    for (size_t i = 0; i < t.decode.size(); ++i) t.decode[i] = static_cast<float>(srgb_code_to_linear(i / 255.0));
    for (size_t i = 0; i < t.thresholds.size(); ++i)
      t.thresholds[i] = static_cast<float>(srgb_code_to_linear((i + 0.5) / 255.0));
    return t;
  }();
  return tables;
}

}  // namespace hv::engine
