#include "engine/commands/components.h"

#include <cmath>
#include <string>

#include "engine/anim/anim_components.h"
#include "engine/commands/nav_ai_blocks.h"
#include "engine/commands/stat_particle_blocks.h"
#include "engine/core/engine.h"
#include "engine/world/entity_build.h"
#include "json/text/numbers.h"
#include "json/text/quote.h"

namespace hv::engine {

Status check_stat_blocks(const Engine& engine, const EntityDesc& desc) {
  // Stats with effects, then particles.
  return check_stat_particle_blocks(engine, desc);
}

Status check_entity_blocks(const Engine& engine, const EntityDesc& desc, const ComponentTarget& target) {
  // Nav values and the body rule (for set, also an agent's own values).
  if (Status s = check_nav_block(engine, desc, target); !s) return s;
  // Spawn's ground rule.
  if (target.spawn_ground_rule && desc.ground.value_or(false)) {
    if (!engine.terrain.configured) {
      return fail("ground: true needs Terra terrain in the scene; give position y in meters instead");
    }
  }
  if (Status s = check_ai_block(engine, desc, target); !s) return s;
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
  if (Status s = apply_stat_particle_blocks(engine, id, desc); !s) return s;
  if (Status s = apply_nav_ai_blocks(engine, id, desc); !s) return s;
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
  add_stat_particle_json(engine, id, entity);
  add_nav_ai_json(engine, id, entity);
  add_anim_blocks(entity, id, engine.anim, engine.motion, engine.entities);
}

bool has_component_blocks(const Engine& engine, EntityId id) {
  return has_stat_particle_json(engine, id) || has_nav_ai_json(engine, id) ||
         has_anim_blocks(id, engine.anim, engine.motion);
}

void capture_components(const Engine& engine, EntityId id, EntityDesc& desc) {
  capture_stat_particle_fields(engine, id, desc);
  capture_nav_ai_fields(engine, id, desc);
}

void clear_components(Engine& engine) {
  engine.effects.records.clear();
  engine.particles.clear();
  clear_nav_ai(engine);
  clear_anim_components(engine.anim, engine.motion, engine.playback);
}

}  // namespace hv::engine
