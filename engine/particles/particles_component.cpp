/*
 * Converts between an entity's field value and the emitters attached to it. Nothing is stored per
 * entity: the field is rebuilt by scanning the emitters for that entity, so what is read back
 * reflects their current state and can differ from what was applied.
 */
#include "engine/particles/particles_component.h"

#include "engine/desc/particles_form.h"

namespace hv::engine {
namespace {

// Gives all three forms as one list without copying the two that already hold one. The result
// refers to either `component` or `one`, so both must outlive it.
const std::vector<std::string>& names_in(const ParticlesField& component, std::vector<std::string>& one) {
  if (const auto* name = std::get_if<std::string>(&component)) {
    one = {*name};
    return one;
  }
  if (const auto* names = std::get_if<std::vector<std::string>>(&component)) return *names;
  return std::get<ParticlesFull>(component).emitters;
}

}  // namespace

Status check_particles_component(const Particles& particles, const ParticlesField& component) {
  std::vector<std::string> one;
  for (const std::string& name : names_in(component, one)) {
    if (auto def = particles.def(name); !def) return std::unexpected(def.error());
  }
  return {};
}

Status apply_particles_component(Particles& particles, EntityId entity, const std::optional<ParticlesField>& component,
                                 Vec3 position, Quat rotation) {
  if (!component) return {};
  if (Status s = check_particles_component(particles, *component); !s) return s;
  // Has to run before the starts below, or the new emitters would be detached too. Detached ones
  // no longer count as the entity's, so they vanish from its field at once.
  for (Emitter& e : particles.emitters) {
    if (e.attached && e.entity == entity) {
      e.attached = false;
      e.playing = false;
    }
  }
  const auto* full = std::get_if<ParticlesFull>(&*component);
  const bool playing = full ? full->playing : true;
  std::vector<std::string> one;
  for (const std::string& name : names_in(*component, one)) {
    if (Status s = particles.start(name, true, entity, position, rotation, playing); !s) return s;
  }
  return {};
}

std::optional<ParticlesField> entity_particles_component(const std::vector<Emitter>& emitters, EntityId entity) {
  std::vector<std::string> all, playing;
  for (const Emitter& e : emitters) {
    if (!e.attached || e.entity != entity) continue;
    all.push_back(e.name);
    if (e.playing) playing.push_back(e.name);
  }
  if (all.empty()) return std::nullopt;
  // Stopped emitters are left out as soon as one plays: with `smoke` playing and `fire` stopped,
  // the field is just the list holding `smoke`.
  if (!playing.empty()) return ParticlesField(std::move(playing));
  return ParticlesField(ParticlesFull{std::move(all), false});
}

bool has_particles_component(const std::vector<Emitter>& emitters, EntityId entity) {
  for (const Emitter& e : emitters) {
    if (e.attached && e.entity == entity) return true;
  }
  return false;
}

void particles_component_json(const std::vector<Emitter>& emitters, EntityId entity, json::Value& value) {
  if (!value.is_object()) return;
  if (auto component = entity_particles_component(emitters, entity)) {
    value.set("particles", particles_to_value(*component));
  }
}

}  // namespace hv::engine
