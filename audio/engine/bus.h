#pragma once
// The four audio buses a sound plays on. Per-bus tables are indexed by the
// number and walked in this order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::audio {

enum class Bus : uint8_t { Music = 0, Sfx = 1, Voice = 2, Ui = 3 };

inline constexpr std::size_t kBusCount = 4;
inline constexpr std::array<Bus, kBusCount> kAllBuses{Bus::Music, Bus::Sfx, Bus::Voice, Bus::Ui};

// "music", "sfx", "voice", "ui".
const char* bus_name(Bus bus);

// Exact match of the four names; another name is "no bus \"x\"; the buses
// are music, sfx, voice and ui".
Result<Bus> bus_from_name(std::string_view name);

// A bus name as data gives it; another name is "unknown variant `x`,
// expected one of `music`, `sfx`, `voice`, `ui`".
json::Form<Bus> json_form(json::Tag<Bus>);

}  // namespace hv::audio
