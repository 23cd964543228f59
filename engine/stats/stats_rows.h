#pragma once
// The `stats` and `effects` rows of the component registry. Both blocks
// live in the one Effects store, each checked and applied on its own: the
// stats first, so that an effect list sees the new bases.

#include <map>
#include <optional>
#include <string>

#include "engine/desc/block_read.h"
#include "engine/desc/component_forms.h"
#include "engine/desc/component_row.h"
#include "engine/stats/stats_fields.h"

namespace hv::engine {

template <class World>
constexpr ComponentRow<World> stats_component_row() {
  return {
      .key = "stats",
      .stage = ComponentStage::Description,
      .check = [](const World& w, const EntityDesc& d, const ComponentTarget&) -> Status {
        return check_stats_component(w.effects, d.stats, std::nullopt);
      },
      .apply = [](World& w, EntityId id, const EntityDesc& d) -> Status {
        return parse_stats_component(w.effects, id, d.stats, std::nullopt);
      },
      .capture = [](const World& w, EntityId id, EntityDesc& d) { d.stats = stats_component_map(w.effects, id); },
      .to_json = [](const World& w, EntityId id, json::Value& e) { stats_component_json(w.effects, id, e); },
      .clear = [](World& w) { w.effects.records.clear(); },
  };
}

template <class World>
constexpr ComponentRow<World> effects_component_row() {
  return {
      .key = "effects",
      .stage = ComponentStage::Description,
      .check = [](const World& w, const EntityDesc& d, const ComponentTarget&) -> Status {
        return check_stats_component(w.effects, std::nullopt, d.effects);
      },
      .apply = [](World& w, EntityId id, const EntityDesc& d) -> Status {
        return parse_stats_component(w.effects, id, std::nullopt, d.effects);
      },
      .capture = [](const World& w, EntityId id, EntityDesc& d) { d.effects = effect_entries(w.effects, id); },
      .to_json = [](const World& w, EntityId id, json::Value& e) { effects_component_json(w.effects, id, e); },
      // The store the stats row empties too.
      .clear = [](World& w) { w.effects.records.clear(); },
  };
}

}  // namespace hv::engine
