/*
 * Keeps a record for each entity with its own base values, its running effects and the bounds its
 * stats were last seen at. Current values are never stored: current_value works them out from the
 * base, the effects and the bounds on each read. Changes to a record end in refresh_bound_states,
 * which queues an event when a stat arrives at a bound. step clears that queue before it does
 * anything else, so events have to be read before the next step.
 */
#include "engine/stats/effects.h"

#include <algorithm>
#include <cmath>

#include "engine/text/name_list.h"
#include "engine/world/entity_table.h"
#include "json/text/numbers.h"

namespace hv::engine {
namespace {

// Bound chains longer than this read as 0; the loader refuses cycles, so
// only very long chains meet it.
constexpr int kBoundDepth = 16;
// A tick of `every` far below the step (or an enormous step) would fire
// without end; past this many in one step the rest are dropped.
constexpr int kMostTicksPerStep = 10000;
// Repeated float sums can stop just short of their mark, so ticks and expiry fire this many
// seconds early rather than a whole step late.
constexpr float kTickTolerance = 0.0001f;

}  // namespace

float clamp_to_bounds(float value, const StatBounds& b) {
  // Negated so that NaN lands on the bound. The maximum is applied last and wins if the two cross:
  // with min 5 and max 3, a 4 becomes 5, then 3.
  if (b.min && !(value > *b.min)) value = *b.min;
  if (b.max && !(value < *b.max)) value = *b.max;
  return value;
}

void set_base(Stats& record, std::string_view name, float value) {
  if (auto it = record.bases.find(name); it != record.bases.end()) {
    it->second = value;
  } else {
    // The name is copied into a string only when the record has no entry for it yet.
    record.bases.emplace(std::string(name), value);
  }
}

void Effects::replace_definitions(const std::map<std::string, StatDef>& stats,
                                  std::map<std::string, EffectDef> effects) {
  // Running effects refer to definitions by name, so the records outlive the swap. Pointers given
  // out earlier by stat_def and effect_def do not.
  stat_defs = {stats.begin(), stats.end()};
  effect_defs = {std::make_move_iterator(effects.begin()), std::make_move_iterator(effects.end())};
}

Result<const StatDef*> Effects::stat_def(std::string_view name) const {
  if (auto it = stat_defs.find(name); it != stat_defs.end()) return &it->second;
  return fail("no stat " + std::string(name) + "; " + list_names_message("stats", map_keys(stat_defs)));
}

Result<const EffectDef*> Effects::effect_def(std::string_view name) const {
  if (auto it = effect_defs.find(name); it != effect_defs.end()) return &it->second;
  return fail("no effect " + std::string(name) + "; " + list_names_message("effects", map_keys(effect_defs)));
}

const Stats* Effects::record(EntityId entity) const {
  auto it = records.find(entity);
  return it == records.end() ? nullptr : &it->second;
}

// The record's own base comes first, then the definition's, then 0 for an unknown name.
float Effects::base_value(const Stats& record, std::string_view name) const {
  if (auto it = record.bases.find(name); it != record.bases.end()) return it->second;
  if (auto it = stat_defs.find(name); it != stat_defs.end()) return it->second.base;
  return 0;
}

StatBounds Effects::stat_bounds(const Stats& record, std::string_view name, int depth) const {
  StatBounds out;
  auto it = stat_defs.find(name);
  if (it == stat_defs.end()) return out;
  auto resolve = [&](const std::optional<Bound>& bound) -> std::optional<float> {
    if (!bound) return std::nullopt;
    if (const float* number = std::get_if<float>(&*bound)) return *number;
    if (depth >= kBoundDepth) return 0.0f;
    // A bound that names a stat takes that stat's current value, effects and its own bounds
    // included. This and current_value call each other, and `depth` is what ends the recursion.
    return current_value(record, std::get<std::string>(*bound), depth + 1);
  };
  out.min = resolve(it->second.min);
  out.max = resolve(it->second.max);
  return out;
}

float Effects::current_value(const Stats& record, std::string_view name, int depth) const {
  float sum = 0, product = 1;
  for (const ActiveEffect& effect : record.effects) {
    auto def = effect_defs.find(effect.name);
    // An effect whose definition is gone stays on the entity but changes nothing.
    if (def == effect_defs.end()) continue;
    const auto stacks = static_cast<float>(effect.stacks);
    for (const Modifier& m : def->second.modifiers) {
      if (m.stat != name) continue;
      // Every add is summed before any multiplier applies, so the order of effects has no say.
      // Base 10 with two stacks of add 5 and mul 1.5 gives (10 + 10) x 2.25 = 45, before the
      // bounds.
      sum += m.add.value_or(0.0f) * stacks;
      product *= std::pow(m.mul.value_or(1.0f), stacks);
    }
  }
  return clamp_to_bounds((base_value(record, name) + sum) * product, stat_bounds(record, name, depth));
}

Result<float> Effects::stat_value(EntityId entity, std::string_view name) const {
  if (auto def = stat_def(name); !def) return std::unexpected(def.error());
  // Entities without a record are read through an empty one, so a read never creates a record.
  static const Stats kEmpty;
  const Stats* r = record(entity);
  return current_value(r ? *r : kEmpty, name, 0);
}

Result<float> Effects::stat_base(EntityId entity, std::string_view name) const {
  Result<const StatDef*> def = stat_def(name);
  if (!def) return std::unexpected(def.error());
  const Stats* r = record(entity);
  return r ? base_value(*r, name) : (*def)->base;
}

Result<float> Effects::set_stat(EntityId entity, std::string_view name, double value) {
  if (auto def = stat_def(name); !def) return std::unexpected(def.error());
  if (!std::isfinite(value)) return fail("a stat value must be a number");
  // The record is created only after the name and value pass, so a refused call leaves nothing
  // behind.
  Stats& r = records[entity];
  // The base itself is clamped, and effects then apply on top. With a maximum of 100, setting 150
  // stores 100, and an effect adding -20 makes the returned value 80.
  set_base(r, name, clamp_to_bounds(static_cast<float>(value), stat_bounds(r, name, 0)));
  refresh_bound_states(entity, r, true);
  return current_value(r, name, 0);
}

Result<float> Effects::add_stat(EntityId entity, std::string_view name, double amount) {
  if (!std::isfinite(amount)) return fail("an amount must be a number");
  Result<float> base = stat_base(entity, name);
  if (!base) return base;
  // The amount goes onto the base, not the current value, so effects are not baked in. A sum that
  // overflows to infinity is refused by set_stat.
  return set_stat(entity, name, static_cast<double>(static_cast<float>(amount) + *base));
}

void Effects::refresh_bound_states(EntityId entity, Stats& record, bool report) {
  // Only stats with a base in the record are looked at; one still on its definition's base raises
  // no event.
  for (const auto& [name, base] : record.bases) {
    const float v = current_value(record, name, 0);
    const StatBounds b = stat_bounds(record, name, 0);
    std::optional<uint8_t> at;
    // The maximum is tested first, so a stat whose bounds are equal counts as at its maximum.
    if (b.max && v >= *b.max) {
      at = kStatMax;
    } else if (b.min && v <= *b.min) {
      at = kStatMin;
    }
    if (!at) {
      // Forgetting the state lets the next arrival at the bound be reported again.
      record.bound_states.erase(name);
      continue;
    }
    auto [it, fresh] = record.bound_states.try_emplace(name, *at);
    // Staying at the same bound is silent; jumping straight from one bound to the other is
    // reported.
    if (!fresh && it->second == *at) continue;
    it->second = *at;
    if (report) events.push_back(StatEvent{entity, name, *at});
  }
}

Status Effects::add_for_seconds(EntityId entity, std::string_view name, std::optional<double> seconds) {
  Result<const EffectDef*> found = effect_def(name);
  if (!found) return std::unexpected(found.error());
  const EffectDef& def = **found;
  // Given seconds replace the definition's duration. With neither, `left` stays empty and the
  // effect lasts until it is removed.
  std::optional<float> left = def.duration;
  if (seconds) {
    if (!(std::isfinite(*seconds) && *seconds > 0)) {
      return fail("seconds must be above 0, got " + json::format_plain(*seconds));
    }
    left = static_cast<float>(*seconds);
  }
  Stats& r = records[entity];
  auto on = std::find_if(r.effects.begin(), r.effects.end(), [&](const ActiveEffect& e) { return e.name == name; });
  if (on != r.effects.end()) {
    switch (def.stacking) {
      case Stacking::Refresh:
        // The tick timer is left alone, so renewing an effect does not delay its next tick.
        on->left = left;
        break;
      case Stacking::Stack:
        // Added in 64 bits so the count cannot wrap before the cap. At max_stacks 3, a fourth
        // application leaves 3 stacks but still renews the time.
        on->stacks = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{on->stacks} + 1, def.max_stacks));
        on->left = left;
        break;
      case Stacking::Ignore:
        break;
    }
  } else {
    // Starts with one stack and an empty timer, so the first tick comes after a full `every`.
    r.effects.push_back(ActiveEffect{std::string(name), left, 1, 0});
  }
  refresh_bound_states(entity, r, true);
  return {};
}

Result<bool> Effects::remove(EntityId entity, std::string_view name) {
  if (auto def = effect_def(name); !def) return std::unexpected(def.error());
  auto it = records.find(entity);
  // False means a known effect that was not on the entity; an unknown name is an error.
  if (it == records.end()) return false;
  const auto removed = std::erase_if(it->second.effects, [&](const ActiveEffect& e) { return e.name == name; });
  if (removed == 0) return false;
  refresh_bound_states(entity, it->second, true);
  return true;
}

uint32_t Effects::remove_tagged(EntityId entity, std::string_view tag) {
  auto it = records.find(entity);
  if (it == records.end()) return 0;
  const auto removed = std::erase_if(it->second.effects, [&](const ActiveEffect& e) {
    auto def = effect_defs.find(e.name);
    // Tags live in the definition, so an effect whose definition is gone matches none and stays.
    return def != effect_defs.end() &&
           std::find(def->second.tags.begin(), def->second.tags.end(), tag) != def->second.tags.end();
  });
  if (removed > 0) refresh_bound_states(entity, it->second, true);
  return static_cast<uint32_t>(removed);
}

Result<bool> Effects::has(EntityId entity, std::string_view name) const {
  if (auto def = effect_def(name); !def) return std::unexpected(def.error());
  const Stats* r = record(entity);
  return r && std::any_of(r->effects.begin(), r->effects.end(), [&](const ActiveEffect& e) { return e.name == name; });
}

void Effects::step(float dt, const EntityTable& entities) {
  events.clear();
  if (records.empty()) return;
  // Entities the table has no position for lose their record here, with no expiry events for their
  // effects.
  std::erase_if(records, [&](const auto& entry) { return !entities.position(entry.first); });

  std::vector<EntityId> ids;
  ids.reserve(records.size());
  for (const auto& [id, record] : records) {
    if (!record.effects.empty()) ids.push_back(id);
  }
  // Sorted so that the order of events does not depend on how `records` is stored.
  std::sort(ids.begin(), ids.end());

  for (EntityId id : ids) {
    Stats& r = records.at(id);
    std::size_t i = 0;
    while (i < r.effects.size()) {
      ActiveEffect& effect = r.effects[i];
      auto def = effect_defs.find(effect.name);
      if (def != effect_defs.end() && def->second.tick) {
        const EffectTick& tick = *def->second.tick;
        effect.tick_timer += dt;
        int fired = 0;
        // Subtracting `every` instead of zeroing the timer keeps the remainder: with every 0.5 and
        // a step of 1.2 it fires twice and carries 0.2 over.
        while (effect.tick_timer + kTickTolerance >= tick.every) {
          if (++fired > kMostTicksPerStep) {
            effect.tick_timer = 0;
            break;
          }
          effect.tick_timer -= tick.every;
          // The bounds read from depth 1: a bound naming a stat takes that
          // stat's value before this change.
          const float value = base_value(r, tick.stat) + static_cast<float>(effect.stacks) * tick.add;
          set_base(r, tick.stat, clamp_to_bounds(value, stat_bounds(r, tick.stat, 1)));
        }
      }
      // Time is taken after the ticks, so a tick due at the moment of expiry still fires: in steps
      // of 1 second, a 3-second effect with every 1 ticks three times.
      if (effect.left) {
        *effect.left -= dt;
        if (*effect.left <= kTickTolerance) {
          // The event is queued before the erase, which would invalidate `effect` and its name.
          events.push_back(StatEvent{id, effect.name, kStatExpired});
          r.effects.erase(r.effects.begin() + static_cast<std::ptrdiff_t>(i));
          // The erase moved the next effect into slot `i`, so the index must not advance.
          continue;
        }
      }
      ++i;
    }
    // Checked once, after all of the entity's effects have run: a stat that touches a bound and
    // leaves it within the step is not reported.
    refresh_bound_states(id, r, true);
  }
}

}  // namespace hv::engine
