#pragma once
// Everything about animation graphs and attachments in a running world:
// the loaded graphs, one instance per animated entity, the attachments,
// and the texts of the animation step's errors, each listed once.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/anim_instance.h"
#include "engine/anim/attach.h"
#include "engine/events/event_log.h"

namespace hv::engine {

class EntityTable;
struct AssetNames;

struct AnimState {
  GraphMap graphs;  // replaced whole by the anims loader
  std::map<EntityId, AnimInstance> instances;
  AttachmentMap attachments;
  std::vector<std::string> errors;  // for whoever shows them; each text once
  std::set<std::string> reported;

  // Appends each text not listed before.
  void report(std::vector<std::string>& texts);
};

// The graph step of the world tick (dt may be 0): rebinds reloaded graphs
// and models, advances states and fades, fires markers into `events`,
// takes at most one transition per instance and hands each pose to the
// model playback. An instance whose model left the table waits untouched.
void step_anim_graphs(AnimState& state, ModelPlayback& playback, const EntityTable& entities,
                      const AssetNames& names, float dt, std::vector<AnimEvent>& events);

// Fires a trigger parameter of the entity's graph.
Status fire_anim_trigger(AnimState& state, EntityId entity, const std::string& name);
// The current state of the entity's graph, or nothing.
const std::string* anim_state_name(const AnimState& state, EntityId entity);

}  // namespace hv::engine
