#pragma once
// Incoming JSON (commands, scene text, prefab and sequence files) is read
// into 32-bit number fields; this check refuses a number too large for them
// before it quietly becomes an infinity.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// Fails when a number does not fit, else succeeds. Walks the value depth
// first (object members in byte order of their names); the first
// non-integer number above the largest 32-bit float gives "<path> is
// <number>, larger than a number field holds (about 3.4e38)", the path
// reading like a.b[2], or "a value" for the bare number. Integers are never
// refused.
Status check_json_numbers_fit(const json::Value& value);

}  // namespace hv::engine
