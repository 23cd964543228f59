#pragma once
// The four audio buses a sound plays on. Per-bus tables are indexed by the
// number and walked in this order.

#include <cstdint>
#include <optional>

#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::audio {

enum class Bus : uint8_t { Music = 0, Sfx = 1, Voice = 2, Ui = 3 };

// "music", "sfx", "voice", "ui".
const char* bus_name(Bus bus);

// A bus name as data gives it; another name is "unknown variant `x`,
// expected one of `music`, `sfx`, `voice`, `ui`".
json::Form<Bus> json_form(json::Tag<Bus>);

// Null is no bus; otherwise the form above.
Result<std::optional<Bus>> bus_from_value(const json::Value& value);

}  // namespace hv::audio
