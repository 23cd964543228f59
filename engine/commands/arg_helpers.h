#pragma once
// Small readers and writers that command handlers share: three-number and
// two-number arguments, entity references and joint kinds, and the texts of
// two errors that carry lists of known names. Mixer bus names are read by
// audio/engine/bus.h.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vec.h"
#include "engine/physics/joint_record.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class EntityTable;
class Engine;

// Exactly three numbers; the reader's message otherwise ("invalid type:
// null, expected an array of length 3", "invalid length 2, ...").
Result<Vec3> read_vec3_arg(const json::Value& value);
// None when the key is absent or null; a failure reads "<key>: <reason>".
Result<std::optional<Vec3>> optional_vec3_arg(const json::Value& args, std::string_view key);
// Exactly two numbers.
Result<std::array<float, 2>> pair_arg(const json::Value& value);
// region.<key> read as a pair: "region.<key>: <reason>".
Result<std::array<float, 2>> region_corner_arg(const json::Value& region, std::string_view key);

// The brushes' point on the ground: at `x` and `z` (both numbers), or where
// the ray `from`, `dir` meets the ground. None when the land is not built or
// the point is off it; "this scene has no terrain" without a terrain.
Result<std::optional<Vec3>> terrain_point_arg(const Engine& engine, const json::Value& args);

// One [x, y, z] per point, in order; not finite: null.
json::Value points_to_json(std::span<const Vec3> points);
// Three decimals in 32-bit arithmetic; null when not finite.
json::Value rounded(float v);

// The argument `key`; none when it is absent or `args` is not an object.
const json::Value* member(const json::Value& args, std::string_view key);
// The same, when it is a string.
const json::Value* string_arg(const json::Value& args, std::string_view key);

// An entity by id (a non-negative integer) or by name (the first in table
// order); errors name the key: "a: no entity with id 4".
Result<EntityId> entity_ref_arg(const EntityTable& table, const json::Value& value, std::string_view key);
// {"id": id, "name": name}.
json::Value entity_ref_json(const EntityTable& table, EntityId id);

// Look items nearest first; equal distances keep their order, and NaN sorts
// by the total order of floating values.
template <class Item, class Distance>
void sort_look_items(std::vector<Item>& items, Distance distance_of) {
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    auto key = [](float d) {
      // Total order of floats: flip the bits of negatives.
      uint32_t bits;
      static_assert(sizeof bits == sizeof d);
      __builtin_memcpy(&bits, &d, sizeof bits);
      return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    };
    return key(distance_of(a)) < key(distance_of(b));
  });
}

// Errors of weather and motion clip lookups, as their texts.
struct WeatherError {
  enum class Kind : uint8_t { Labelled, UnknownWeather, UnknownEmitter, Other };
  Kind kind = Kind::Other;
  std::string a, b;                // Labelled: label and reason; UnknownEmitter: subject and emitter name
  std::vector<std::string> names;  // the known names
  std::string text() const;
};

struct MotionError {
  enum class Kind : uint8_t { Labelled, UnknownClip, Other };
  Kind kind = Kind::Other;
  std::string a, b;  // Labelled: label and reason; UnknownClip: the clip in `a`
  std::vector<std::string> names;
  std::string text() const;
};

}  // namespace hv::engine
