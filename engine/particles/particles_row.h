/*
 * Connects the emitters to the generic handling of entity components through a table row of small
 * functions, each forwarding to the particle code. State lives in the world's `particles`, while
 * the start transform comes from its `entities`, so an entity's record should be in place before
 * its row is applied.
 */
#pragma once
// The `particles` row of the component registry: the emitters attached to
// an entity, started at its transform.

#include "engine/desc/block_read.h"
#include "engine/desc/component_row.h"
#include "engine/desc/particles_form.h"
#include "engine/particles/particles_component.h"
#include "engine/world/entity_table.h"

namespace hv::engine {

// `World` needs members `particles` and `entities`. The lambdas capture nothing and work only on
// the world passed to them.
template <class World>
constexpr ComponentRow<World> particles_component_row() {
  return {
      .key = "particles",
      .stage = ComponentStage::Description,
      .check = [](const World& w, const EntityDesc& d, const ComponentTarget&) -> Status {
        if (!d.particles) return {};
        return check_particles_component(w.particles, *d.particles);
      },
      .apply = [](World& w, EntityId id, const EntityDesc& d) -> Status {
        if (!d.particles) return {};
        const EntityRecord* record = w.entities.get(id);
        // An id without a record falls back to a default record's transform instead of failing.
        const EntityRecord at = record ? *record : EntityRecord{};
        return apply_particles_component(w.particles, id, d.particles, at.position, at.rotation);
      },
      .capture = [](const World& w, EntityId id, EntityDesc& d) {
        // Assigned unconditionally, so an entity without emitters has its field emptied.
        d.particles = entity_particles_component(w.particles.emitters, id);
      },
      .to_json = [](const World& w, EntityId id, json::Value& e) {
        particles_component_json(w.particles.emitters, id, e);
      },
      .clear = [](World& w) { w.particles.clear(); },
  };
}

}  // namespace hv::engine
