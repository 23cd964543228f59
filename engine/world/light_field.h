#pragma once
// An entity's `light` value: a switch (on/off) or light settings, each
// setting remembered as given or not.

#include <optional>
#include <string>
#include <variant>

#include "engine/math/color.h"

namespace hv::engine {

struct LightSettings {
  std::optional<std::string> type;  // "point" or "spot" when applied
  std::optional<Color> color;
  std::optional<float> intensity;
  std::optional<float> range;
  std::optional<float> angle;        // degrees
  std::optional<float> inner_angle;  // degrees
  std::optional<bool> shadows;
  bool operator==(const LightSettings&) const = default;
};

using LightField = std::variant<bool, LightSettings>;

}  // namespace hv::engine
