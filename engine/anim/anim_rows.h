/*
 * Connects three optional blocks of an entity description to the animation and motion data of a
 * world. Each function returns a constexpr row of capture-free lambdas, so whatever they need
 * comes from the World argument and its `anim`, `playback`, `motion`, `entities` and `asset_names`
 * members. Checking takes a const world and applying a mutable one. Capturing and JSON output read
 * the same field function, so both describe the same state.
 */
#pragma once
// The `anim`, `attach` and `motion` rows of the component registry: an
// animation graph running on the entity's model, the entity following
// another one, and a motion clip keying its transform.

#include <string>

#include "engine/anim/anim_components.h"
#include "engine/anim/model_playback.h"
#include "engine/anim/motion.h"
#include "engine/desc/component_forms.h"
#include "engine/desc/component_row.h"
#include "engine/world/entity_table.h"

namespace hv::engine {

template <class World>
constexpr ComponentRow<World> anim_component_row() {
  return {
      .key = "anim",
      .stage = ComponentStage::Entity,
      // The graph is checked against the model the entity will show.
      .check = [](const World& w, const EntityDesc& d, const ComponentTarget& t) -> Status {
        // Without a target record the shown model is unknown, so the block passes here unchecked.
        if (!d.anim || !t.record) return {};
        return check_anim_component(w.anim, w.playback, *d.anim, std::string(mesh_name_of(w.asset_names, *t.record)));
      },
      .apply = [](World& w, EntityId id, const EntityDesc& d) -> Status {
        // A description without the block leaves the entity's present graph alone; it does not
        // remove it.
        if (!d.anim) return {};
        const EntityRecord* record = w.entities.get(id);
        // An entity without a record gets an empty mesh name, and the apply call decides what that
        // means.
        const std::string mesh(record ? mesh_name_of(w.asset_names, *record) : std::string_view());
        return apply_anim_component(w.anim, w.playback, id, *d.anim, mesh);
      },
      .capture = [](const World& w, EntityId id, EntityDesc& d) { d.anim = anim_component_field(w.anim, id); },
      .to_json = [](const World& w, EntityId id, json::Value& e) {
        // An entity without a graph gets no key at all, rather than a null.
        if (std::optional<AnimField> f = anim_component_field(w.anim, id)) e.set("anim", anim_field_to_value(*f));
      },
      // The poses of models without a graph go with the world too.
      .clear = [](World& w) { clear_anim_instances(w.anim, w.playback); },
  };
}

// Unlike the graph row, check and apply need the entity table, because the block gives its parent
// by name while an attachment stores an id.
template <class World>
constexpr ComponentRow<World> attach_component_row() {
  return {
      .key = "attach",
      .stage = ComponentStage::Entity,
      .check = [](const World& w, const EntityDesc& d, const ComponentTarget& t) -> Status {
        if (!d.attach) return {};
        return check_attach_component(w.anim, w.playback, *d.attach, t.existing, w.entities, w.asset_names);
      },
      .apply = [](World& w, EntityId id, const EntityDesc& d) -> Status {
        if (!d.attach) return {};
        return attach_entity(w.anim, w.playback, id, *d.attach, w.entities, w.asset_names);
      },
      .capture = [](const World& w, EntityId id, EntityDesc& d) {
        d.attach = attach_component_field(w.anim, id, w.entities);
      },
      .to_json = [](const World& w, EntityId id, json::Value& e) {
        if (std::optional<AttachField> f = attach_component_field(w.anim, id, w.entities)) {
          e.set("attach", attach_field_to_value(*f));
        }
      },
      .clear = [](World& w) { w.anim.attachments.clear(); },
  };
}

// Works on `w.motion` alone, apart from the graphs in `w.anim`. The check ignores its target,
// since the block is validated against the motion data only.
template <class World>
constexpr ComponentRow<World> motion_component_row() {
  return {
      .key = "motion",
      .stage = ComponentStage::Entity,
      .check = [](const World& w, const EntityDesc& d, const ComponentTarget&) -> Status {
        if (!d.motion) return {};
        return validate_motion_component(w.motion, *d.motion);
      },
      .apply = [](World& w, EntityId id, const EntityDesc& d) -> Status {
        if (!d.motion) return {};
        return apply_motion_component(w.motion, id, *d.motion, w.entities);
      },
      .capture = [](const World& w, EntityId id, EntityDesc& d) { d.motion = motion_component_field(w.motion, id); },
      .to_json = [](const World& w, EntityId id, json::Value& e) {
        if (std::optional<MotionField> f = motion_component_field(w.motion, id)) {
          e.set("motion", motion_field_to_value(*f));
        }
      },
      .clear = [](World& w) { w.motion.runners.clear(); },
  };
}

}  // namespace hv::engine
