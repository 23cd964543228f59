#pragma once
// The wind of a lighting block: where it blows toward and how fast. The
// reader checks JSON forms only; the environment that applies the block
// checks the ranges.

#include <optional>

#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

struct WindDesc {
  float direction = 0;  // degrees clockwise from north (-z), the way it blows toward
  float speed = 0;      // metres per second

  // Null is "not given"; an object of `direction` and `speed` or an array
  // [direction, speed] (missing values stay 0). A null field is a type error.
  static Result<std::optional<WindDesc>> from_value(const json::Value& value);
  bool operator==(const WindDesc&) const = default;
};

json::Form<WindDesc> json_form(json::Tag<WindDesc>);

}  // namespace hv::engine
