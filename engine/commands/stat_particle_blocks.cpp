/*
 * Passes the stats, effects and particles blocks of an entity description on to the effect and
 * particle stores. Stats and effects share one store and are handled as a pair, ahead of
 * particles. Checking takes a const engine and comes before applying; the other functions read the
 * live state back as JSON or as description fields.
 */
#include "engine/commands/stat_particle_blocks.h"

#include "engine/core/engine.h"
#include "engine/particles/particles_component.h"
#include "engine/stats/stats_fields.h"

namespace hv::engine {

Status check_stat_particle_blocks(const Engine& engine, const EntityDesc& desc) {
  if (Status s = check_stats_component(engine.effects, desc.stats, desc.effects); !s) return s;
  if (desc.particles) return check_particles_component(engine.particles, *desc.particles);
  return {};
}

Status apply_stat_particle_blocks(Engine& engine, EntityId id, const EntityDesc& desc) {
  if (Status s = parse_stats_component(engine.effects, id, desc.stats, desc.effects); !s) return s;
  // Without a particles block the entity's emitters are left alone.
  if (!desc.particles) return {};
  const EntityRecord* record = engine.entities.get(id);
  // An id without a record falls back to a default EntityRecord, whose position and rotation are
  // then used.
  const EntityRecord at = record ? *record : EntityRecord{};
  return apply_particles_component(engine.particles, id, desc.particles, at.position, at.rotation);
}

void add_stat_particle_json(const Engine& engine, EntityId id, json::Value& entity) {
  effects_component_json(engine.effects, id, entity);
  particles_component_json(engine.particles.emitters, id, entity);
}

bool has_stat_particle_json(const Engine& engine, EntityId id) {
  // A stats record with neither bases nor effects counts as having nothing. For emitters both
  // tests matter: the entity id counts only while the emitter is attached.
  if (const Stats* r = engine.effects.record(id); r && (!r->bases.empty() || !r->effects.empty())) return true;
  for (const Emitter& e : engine.particles.emitters) {
    if (e.attached && e.entity == id) return true;
  }
  return false;
}

// Overwrites all three fields of the description, whatever they held before.
void capture_stat_particle_fields(const Engine& engine, EntityId id, EntityDesc& desc) {
  desc.stats = stats_component_map(engine.effects, id);
  desc.effects = effect_entries(engine.effects, id);
  desc.particles = entity_particles_component(engine.particles.emitters, id);
}

}  // namespace hv::engine
