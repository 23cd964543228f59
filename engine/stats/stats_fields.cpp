/*
 * Moves an entity's stats and effects between the live store and its description or JSON. On the
 * way in, check_stats_component tests everything and parse_stats_component then writes the record.
 * On the way out, stats_component_map and effect_entries read the record, and the two component
 * JSON functions build their keys from those results. The inspection reply reads the store
 * directly instead, because it shows every defined stat and not just the listed ones. Stat values
 * and remaining times leave through stat_number.
 */
#include "engine/stats/stats_fields.h"

#include <charconv>
#include <cmath>
#include <set>

#include "engine/world/entity_table.h"
#include "json/text/numbers.h"

namespace hv::engine {
namespace {

json::Value number_or_null(float x) {
  const double d = stat_number(x);
  return std::isfinite(d) ? json::Value(d) : json::Value();
}

json::Value bound_json(const std::optional<float>& bound) { return bound ? number_or_null(*bound) : json::Value(); }

}  // namespace

// For 2.34567 the product rounds to 23457 and the division gives the float nearest 2.3457. Its
// shortest text, "2.3457", is parsed again as a double. Widening the float directly would keep its
// binary error and show extra digits in the JSON.
double stat_number(float x) {
  if (!std::isfinite(x)) return x;
  const float r = std::round(x * 10000.0f) / 10000.0f;
  char text[32];
  // to_chars writes no terminating zero, so the returned end marks where the text stops. The
  // shortest form of a float fits easily in 32 characters.
  const auto end = std::to_chars(text, text + sizeof text, r).ptr;
  double out = r;
  std::from_chars(text, end, out);
  return out;
}

Status check_stats_component(const Effects& store, const std::optional<std::map<std::string, double>>& stats,
                             const std::optional<std::vector<EffectEntry>>& effects) {
  if (stats) {
    for (const auto& [name, value] : *stats) {
      if (auto def = store.stat_def(name); !def) return std::unexpected(def.error());
      if (!std::isfinite(value)) return fail("stat " + name + " must be a number");
    }
  }
  if (effects) {
    // The views point into the names of the given entries, which stay unchanged for the whole
    // call.
    std::set<std::string_view> seen;
    for (const EffectEntry& entry : *effects) {
      Result<const EffectDef*> def = store.effect_def(entry.name);
      if (!def) return std::unexpected(def.error());
      if (!seen.insert(entry.name).second) return fail("effect " + entry.name + " is listed twice");
      if (entry.left && !(std::isfinite(*entry.left) && *entry.left > 0)) {
        return fail("effect " + entry.name + ": left must be above 0, got " + json::format_plain(*entry.left));
      }
      // The limit comes from the effect's own definition: with max_stacks 3, a count of 0 or 4 is
      // refused and an absent count passes.
      const uint32_t most = (*def)->max_stacks;
      if (entry.stacks && (*entry.stacks < 1 || *entry.stacks > most)) {
        return fail("effect " + entry.name + ": stacks must be 1 to " + std::to_string(most) + ", got " +
                    std::to_string(*entry.stacks));
      }
    }
  }
  return {};
}

Status parse_stats_component(Effects& store, EntityId entity,
                             const std::optional<std::map<std::string, double>>& stats,
                             const std::optional<std::vector<EffectEntry>>& effects) {
  // Checking comes before the first write, so a bad entry late in the effect list cannot leave the
  // stats half applied. It also lets the code below look up definitions without testing for a
  // miss.
  if (Status s = check_stats_component(store, stats, effects); !s) return s;
  if (!stats && !effects) return {};
  // This creates the record if the entity had none, which is why it waits until the input has
  // passed and at least one field is given.
  Stats& r = store.records[entity];
  if (stats) {
    // All raw values first, so that a bound naming another listed stat sees
    // that stat's new value.
    for (const auto& [name, value] : *stats) r.bases[name] = static_cast<float>(value);
    // Suppose hp is bounded by max_hp, which was 100, and the input lists hp 150 and max_hp 200.
    // Name order reaches hp first; storing and clamping in one pass would cut it to 100 against
    // the old bound.
    for (const auto& [name, value] : *stats) {
      float& base = r.bases[name];
      base = clamp_to_bounds(base, store.stat_bounds(r, name, 0));
    }
  }
  if (effects) {
    // A list that is given but empty takes every effect off, while an absent list leaves them on.
    r.effects.clear();
    for (const EffectEntry& entry : *effects) {
      const EffectDef& def = store.effect_defs.find(entry.name)->second;
      // The entry's own time wins over the definition's duration. With a duration of 5, an entry
      // without left starts at 5 seconds; if neither is given the effect has no time limit.
      std::optional<float> left = def.duration;
      if (entry.left) left = static_cast<float>(*entry.left);
      r.effects.push_back(ActiveEffect{entry.name, left, entry.stacks.value_or(1), 0});
    }
  }
  // This comes last because the states depend on the final bases and effects.
  store.refresh_bound_states(entity, r, false);
  return {};
}

// Goes by the record alone, so a stat that still reads its definition's base is not written out.
std::optional<std::map<std::string, double>> stats_component_map(const Effects& store, EntityId entity) {
  const Stats* r = store.record(entity);
  if (!r || r->bases.empty()) return std::nullopt;
  std::map<std::string, double> out;
  for (const auto& [name, base] : r->bases) out.emplace(name, stat_number(base));
  return out;
}

// The time gathered toward the next tick is not part of an entry. An effect that is captured and
// applied again therefore starts its tick period from 0.
std::optional<std::vector<EffectEntry>> effect_entries(const Effects& store, EntityId entity) {
  const Stats* r = store.record(entity);
  if (!r || r->effects.empty()) return std::nullopt;
  std::vector<EffectEntry> out;
  out.reserve(r->effects.size());
  for (const ActiveEffect& e : r->effects) {
    EffectEntry entry{e.name, std::nullopt, e.stacks};
    if (e.left) entry.left = stat_number(*e.left);
    out.push_back(std::move(entry));
  }
  return out;
}

void stats_component_json(const Effects& store, EntityId entity, json::Value& value) {
  if (!value.is_object()) return;
  if (auto stats = stats_component_map(store, entity)) {
    json::Value object = json::Value::object();
    for (const auto& [name, number] : *stats) {
      object.set(name, std::isfinite(number) ? json::Value(number) : json::Value());
    }
    value.set("stats", std::move(object));
  }
}

void effects_component_json(const Effects& store, EntityId entity, json::Value& value) {
  if (!value.is_object()) return;
  if (auto entries = effect_entries(store, entity)) {
    json::Value list = json::Value::array();
    for (const EffectEntry& entry : *entries) {
      json::Value item = json::Value::object();
      // An effect without a time limit gets no left key at all here, unlike in stats_effects_json,
      // which writes null for it.
      if (entry.left) item.set("left", std::isfinite(*entry.left) ? json::Value(*entry.left) : json::Value());
      item.set("name", entry.name);
      item.set("stacks", entry.stacks.value_or(1));
      list.push_back(std::move(item));
    }
    value.set("effects", std::move(list));
  }
}

json::Value stats_effects_json(const Effects& store, const EntityTable& entities, EntityId entity) {
  // Stands in for a missing record, so such an entity shows the defaults and an empty effect list
  // without a record being added to the store.
  static const Stats kEmpty;
  const Stats* found = store.record(entity);
  const Stats& r = found ? *found : kEmpty;
  json::Value stats = json::Value::object();
  // Walks the definitions, not the record's bases, so unlisted stats appear too, and a base whose
  // stat is no longer defined does not.
  for (const auto& [name, def] : store.stat_defs) {
    const StatBounds b = store.stat_bounds(r, name, 0);
    json::Value stat = json::Value::object();
    stat.set("base", number_or_null(store.base_value(r, name)));
    stat.set("current", number_or_null(store.current_value(r, name, 0)));
    stat.set("max", bound_json(b.max));
    stat.set("min", bound_json(b.min));
    stats.set(name, std::move(stat));
  }
  json::Value effects = json::Value::array();
  for (const ActiveEffect& e : r.effects) {
    json::Value item = json::Value::object();
    item.set("left", e.left ? number_or_null(*e.left) : json::Value());
    item.set("name", e.name);
    item.set("stacks", e.stacks);
    effects.push_back(std::move(item));
  }
  json::Value out = json::Value::object();
  out.set("effects", std::move(effects));
  out.set("id", entity);
  out.set("name", entities.name(entity));
  out.set("stats", std::move(stats));
  return out;
}

}  // namespace hv::engine
