#include "engine/commands/components.h"

#include <cmath>
#include <string>

#include "engine/anim/anim_components.h"
#include "engine/core/engine.h"
#include "engine/world/entity_build.h"
#include "json/text/numbers.h"
#include "json/text/quote.h"

namespace hv::engine {
namespace {

// The component stores of these kinds are not part of this build; a block
// of theirs is refused before anything changes rather than dropped.
Status not_available(std::string_view key, std::string_view what) {
  return fail(std::string(key) + ": " + std::string(what) + " are not available in this build yet");
}

Status range(std::string_view field, float v, float high) {
  if (std::isfinite(v) && v > 0 && v <= high) return {};
  return fail("nav." + std::string(field) + " must be more than 0 and at most " + json::format_plain(high));
}

std::string_view body_word(BodyKind kind) { return kBodyNames[static_cast<std::size_t>(kind)]; }

}  // namespace

Status validate_nav(const NavField& nav) {
  if (Status s = range("speed", nav.speed, 200); !s) return s;
  if (Status s = range("accel", nav.accel, 10000); !s) return s;
  if (Status s = range("turn", nav.turn, 100000); !s) return s;
  if (!(std::isfinite(nav.radius) && nav.radius >= 0 && nav.radius <= 10)) return fail("nav.radius must be 0 to 10");
  if (nav.target) {
    if (const auto* point = std::get_if<std::array<float, 3>>(&*nav.target)) {
      for (float c : *point) {
        if (!std::isfinite(c)) return fail("nav.target must be finite numbers");
      }
    } else {
      const FollowDesc& follow = std::get<FollowDesc>(*nav.target);
      if (!(std::isfinite(follow.distance) && follow.distance >= 0)) {
        return fail("nav.target distance must be 0 or more");
      }
    }
  }
  return {};
}

Status check_stat_blocks(const Engine&, const EntityDesc& desc) {
  // Stats with effects, then particles.
  if (desc.stats) return not_available("stats", "stats and effects");
  if (desc.effects) return not_available("effects", "stats and effects");
  if (desc.particles) return not_available("particles", "particle emitters");
  return {};
}

Status check_entity_blocks(const Engine& engine, const EntityDesc& desc, const ComponentTarget& target) {
  // Nav values and the body rule; an existing entity would also be
  // checked when it already had an agent, which no entity has in this build.
  if (desc.nav) {
    if (Status s = validate_nav(*desc.nav); !s) return s;
    if (target.record && target.record->body != BodyKind::None && target.record->body != BodyKind::Kinematic) {
      return fail("nav: an agent moves its transform, so its body must be none or kinematic, not " +
                  std::string(body_word(target.record->body)));
    }
    if (desc.nav->target) {
      if (const auto* follow = std::get_if<FollowDesc>(&*desc.nav->target)) {
        // The entity being spawned may follow itself by its own name.
        bool self = target.new_name && *target.new_name == follow->follow;
        if (!self && !engine.entities.first_named(follow->follow)) {
          return fail("nav.target: no entity named " + json::quote(follow->follow));
        }
      }
    }
    return not_available("nav", "navigation agents");
  }
  // Spawn's ground rule.
  if (target.spawn_ground_rule && desc.ground.value_or(false)) {
    if (!engine.terrain.configured) {
      return fail("ground: true needs Terra terrain in the scene; give position y in meters instead");
    }
  }
  if (desc.ai) return not_available("ai", "AI definitions");
  // The graph is checked against the model the entity will show.
  if (desc.anim && target.record) {
    const std::string mesh(mesh_name_of(engine.asset_names, *target.record));
    if (Status s = check_anim_component(engine.anim, engine.playback, *desc.anim, mesh); !s) return s;
  }
  if (desc.attach) {
    if (Status s = check_attach_component(engine.anim, engine.playback, *desc.attach, target.existing, engine.entities,
                                          engine.asset_names);
        !s)
      return s;
  }
  if (desc.motion) {
    if (Status s = validate_motion_component(engine.motion, *desc.motion); !s) return s;
  }
  return {};
}

Status apply_components(Engine& engine, EntityId id, const EntityDesc& desc) {
  // In order: stats and effects, particles at the entity's transform, nav,
  // ai, anim, attach, motion.
  if (desc.anim) {
    const EntityRecord* record = engine.entities.get(id);
    const std::string mesh(record ? mesh_name_of(engine.asset_names, *record) : std::string_view());
    if (Status s = apply_anim_component(engine.anim, engine.playback, id, *desc.anim, mesh); !s) return s;
  }
  if (desc.attach) {
    if (Status s = attach_entity(engine.anim, engine.playback, id, *desc.attach, engine.entities, engine.asset_names);
        !s)
      return s;
  }
  if (desc.motion) {
    if (Status s = apply_motion_component(engine.motion, id, *desc.motion, engine.entities); !s) return s;
  }
  return {};
}

void add_component_blocks(const Engine& engine, EntityId id, json::Value& entity) {
  // Effects, particles, nav and AI come first once they exist; the object
  // keeps its members in key order whatever order they are added in.
  add_anim_blocks(entity, id, engine.anim, engine.motion, engine.entities);
}

bool has_component_blocks(const Engine& engine, EntityId id) {
  return has_anim_blocks(id, engine.anim, engine.motion);
}

}  // namespace hv::engine
