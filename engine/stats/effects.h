#pragma once
// The store of stats and effects of all entities: the loaded definitions,
// one record per entity that was given stats or an effect, and the stat
// events of the current tick. An entity without a record costs nothing and
// reads every stat at its default. Simulation thread only.
//
// The operations answer with the store's texts: "no stat <name>; stats: ...",
// "no effect <name>; effects: ...", "a stat value must be a number" and the
// like; a failed operation changes nothing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/events/event_log.h"
#include "engine/stats/stat_defs.h"
#include "engine/world/entity_record.h"
#include "platform/core/result.h"

namespace hv::engine {

class EntityTable;

struct ActiveEffect {
  std::string name;
  std::optional<float> left;  // seconds; none: until removed
  uint32_t stacks = 1;
  float tick_timer = 0;       // seconds gathered toward the next tick
  bool operator==(const ActiveEffect&) const = default;
};

// One entity's record.
struct Stats {
  std::vector<ActiveEffect> effects;  // in the order they were put on
  // For each listed stat at a bound: kStatMin or kStatMax.
  std::unordered_map<std::string, uint8_t> bound_states;
  std::map<std::string, float, std::less<>> bases;  // the listed stats
};

// The lower and upper bound of a stat for one record; absent when none.
struct StatBounds {
  std::optional<float> min;
  std::optional<float> max;
};

// Lower bound first, then upper: a value that is not a number becomes the
// lower bound (or else the upper), and crossing bounds let the upper win.
float clamp_to_bounds(float value, const StatBounds& bounds);

// Stores the record's base of the stat, which becomes listed.
void set_base(Stats& record, std::string_view name, float value);

class Effects {
 public:
  std::vector<StatEvent> events;                  // since the list was last cleared
  std::unordered_map<EntityId, Stats> records;
  std::map<std::string, StatDef, std::less<>> stat_defs;
  std::map<std::string, EffectDef, std::less<>> effect_defs;

  // The loader's tables replace the old ones whole; records stay as they are.
  void replace_definitions(const std::map<std::string, StatDef>& stats,
                           std::map<std::string, EffectDef> effects);

  Result<const StatDef*> stat_def(std::string_view name) const;
  Result<const EffectDef*> effect_def(std::string_view name) const;

  // Bounds and current value for a record; `depth` counts references
  // followed from one stat's bound to another (16 and more give 0).
  StatBounds stat_bounds(const Stats& record, std::string_view name, int depth) const;
  float current_value(const Stats& record, std::string_view name, int depth) const;
  // The record's base, else the definition's base, else 0.
  float base_value(const Stats& record, std::string_view name) const;

  // Stat operations (scripts, commands, AI).
  Result<float> stat_value(EntityId entity, std::string_view name) const;
  Result<float> stat_base(EntityId entity, std::string_view name) const;
  // Stores the value clamped by the bounds as the stat's base; the new
  // current value.
  Result<float> set_stat(EntityId entity, std::string_view name, double value);
  Result<float> add_stat(EntityId entity, std::string_view name, double amount);
  bool has_stats(EntityId entity) const { return records.contains(entity); }
  const Stats* record(EntityId entity) const;

  // Effect operations. `seconds` replaces the definition's duration.
  Status add_for_seconds(EntityId entity, std::string_view name, std::optional<double> seconds);
  Result<bool> remove(EntityId entity, std::string_view name);
  uint32_t remove_tagged(EntityId entity, std::string_view tag);
  Result<bool> has(EntityId entity, std::string_view name) const;

  // Brings the bound states of the record's listed stats up to date; with
  // `report`, a stat that arrives at a bound becomes an event.
  void refresh_bound_states(EntityId entity, Stats& record, bool report);

  // The per-tick update: drops the records of entities that are gone, then
  // in ascending id order runs each effect's ticks and expiry, then
  // refreshes the entity's bound states with events.
  void step(float dt, const EntityTable& entities);
};

}  // namespace hv::engine
