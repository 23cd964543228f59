#pragma once
// A scene's `sky` block: its presence starts the day and night cycle. Every
// member optional; ranges are checked when the scene is applied.

#include <cstdint>
#include <optional>
#include <string>

#include "json/read/form.h"

namespace hv::engine {

struct SkyDesc {
  std::optional<float> time;         // hour of the day
  std::optional<float> day_minutes;  // real minutes per game day
  std::optional<float> latitude;     // degrees north
  std::optional<uint32_t> day_of_year;
  std::optional<bool> paused;
  std::optional<std::string> weather;
  bool operator==(const SkyDesc&) const = default;
};

json::Form<SkyDesc> json_form(json::Tag<SkyDesc>);

}  // namespace hv::engine
