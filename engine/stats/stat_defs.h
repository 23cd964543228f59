#pragma once
// Layer 2 of the engine, the stats system: the stats and timed effects a game
// defines (stats.json, effects/<name>.json), the store of every entity's
// stats and effects with its per-tick step, and the entity fields `stats`
// and `effects`. It uses no other world system.
//
// The readers of the two kinds of definition file. They keep no state: the
// project loader reads, reports a failure and hands what read to the store
// (Effects::replace_definitions). Every failure is one text for a person,
// starting with the file's name.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::engine {

// A fixed bound, or the name of another stat whose current value (for the
// same entity) is the bound.
using Bound = std::variant<float, std::string>;

struct StatDef {
  float base = 0;
  std::optional<Bound> min;
  std::optional<Bound> max;
  bool operator==(const StatDef&) const = default;
};

// The whole stats.json; its names in ascending byte order.
struct StatsFile {
  std::map<std::string, StatDef> stats;
  bool operator==(const StatsFile&) const = default;
};

enum class Stacking : uint8_t { Refresh, Stack, Ignore };

// A change of a stat's current value while the effect is on.
struct Modifier {
  std::string stat;
  std::optional<float> add;  // times the stack count
  std::optional<float> mul;  // to the power of the stack count
  bool operator==(const Modifier&) const = default;
};

// A change of one stat's base every `every` seconds.
struct EffectTick {
  float every = 0;
  std::string stat;
  float add = 0;  // times the stack count
  bool operator==(const EffectTick&) const = default;
};

struct EffectDef {
  std::optional<float> duration;  // none: on until removed
  Stacking stacking = Stacking::Refresh;
  uint32_t max_stacks = 1;
  std::vector<std::string> tags;
  std::vector<Modifier> modifiers;
  std::optional<EffectTick> tick;
  bool operator==(const EffectDef&) const = default;
};

json::Form<StatDef> json_form(json::Tag<StatDef>);
json::Form<StatsFile> json_form(json::Tag<StatsFile>);
json::Form<Modifier> json_form(json::Tag<Modifier>);
json::Form<EffectTick> json_form(json::Tag<EffectTick>);
json::Form<EffectDef> json_form(json::Tag<EffectDef>);

// stats.json: its shape ("<file>: <reader message> at line L column C"),
// then each stat in name order ("<file>: stat <name>: <message>"), then
// reference cycles ("<file>: stats refer to each other in a cycle: a -> b -> a").
Result<StatsFile> read_stats_file(std::string_view file, std::string_view text);

// One effect file, `file` being its path in the project (effects/poison.json):
// its shape, then duration, max_stacks, each modifier, the tick. Stat names
// are not looked at here.
Result<EffectDef> read_effect_defs(std::string_view file, std::string_view text);

// The loader's check of an effect against the loaded stats: every stat of
// its modifiers in order, then of its tick, must be defined, else
// "<file>: unknown stat \"<name>\"; <the defined stats>".
Status check_effect_stats(std::string_view file, const EffectDef& effect,
                          const std::map<std::string, StatDef>& stats);

// The keys of a map in its order, for the lists of known names in messages.
template <class Map>
std::vector<std::string> map_keys(const Map& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& [key, value] : map) keys.emplace_back(key);
  return keys;
}

}  // namespace hv::engine
