#pragma once
// The entity fields `stats` (base values of listed stats) and `effects` (the
// effects that are on): checked and applied wherever a description reaches
// an entity (spawn, set, scenes, cells, scripts), and written back from the
// live store into entity JSON, descriptions and the inspection reply.
//
// Numbers written here are rounded to 4 decimals in 32-bit floats and carry
// the shortest decimal text of that float (0.1, not 0.10000000149011612);
// a value that is not finite is written as null.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/stats/effects.h"
#include "engine/world/component_fields.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class EntityTable;

// Each stat in name order (defined, a finite number), then each effect in
// order (defined, listed once, `left` above 0, `stacks` 1 to max_stacks).
// Changes nothing.
Status check_stats_component(const Effects& store, const std::optional<std::map<std::string, double>>& stats,
                             const std::optional<std::vector<EffectEntry>>& effects);

// Checks, then applies: every listed base is stored, then each is clamped
// by its bounds as they read at that moment; a given effect list replaces
// the entity's whole list. Bound states are brought up to date without
// events. Neither field given: nothing happens.
Status parse_stats_component(Effects& store, EntityId entity,
                             const std::optional<std::map<std::string, double>>& stats,
                             const std::optional<std::vector<EffectEntry>>& effects);

// The entity's listed bases and its effects as they go into its description;
// none when it has no record, or nothing listed or on.
std::optional<std::map<std::string, double>> stats_component_map(const Effects& store, EntityId entity);
std::optional<std::vector<EffectEntry>> effect_entries(const Effects& store, EntityId entity);

// Adds `stats`, or `effects`, to an entity's JSON object when there is
// something to show; anything but an object is left alone.
void stats_component_json(const Effects& store, EntityId entity, json::Value& value);
void effects_component_json(const Effects& store, EntityId entity, json::Value& value);

// The reply of the game's stats and effect commands: the entity's id and
// name, every defined stat with base, current, min and max, and its effects.
json::Value stats_effects_json(const Effects& store, const EntityTable& entities, EntityId entity);

// x rounded to 4 decimals in 32-bit floats, as the 64-bit number whose
// shortest text is that float's shortest text.
double stat_number(float x);

}  // namespace hv::engine
