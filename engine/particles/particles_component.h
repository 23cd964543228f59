#pragma once
// The entity field `particles` (one name, a list of names, or
// { emitters, playing }) applied to the running emitters, and written back
// from them. The field's reader is engine/desc/particles_form.h.

#include <optional>
#include <vector>

#include "engine/particles/particles.h"
#include "engine/world/component_fields.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// The first name, in the field's order, with no loaded definition.
Status check_particles_component(const Particles& particles, const ParticlesField& component);

// Checks every name first (a failure changes nothing); then the entity's
// emitters are detached and stopped (their particles live out their lives)
// and each named emitter starts attached at the entity's transform, playing
// unless the full form says otherwise. No field: nothing happens.
Status apply_particles_component(Particles& particles, EntityId entity, const std::optional<ParticlesField>& component,
                                 Vec3 position, Quat rotation);

// The entity's emitters as a field: the playing ones as a list of names;
// when none plays, all of them in the full form with playing false; none
// when it has no emitters.
std::optional<ParticlesField> entity_particles_component(const std::vector<Emitter>& emitters, EntityId entity);

// Whether any emitter is attached to the entity.
bool has_particles_component(const std::vector<Emitter>& emitters, EntityId entity);

// Sets "particles" on an entity's JSON object when it has emitters.
void particles_component_json(const std::vector<Emitter>& emitters, EntityId entity, json::Value& value);

}  // namespace hv::engine
