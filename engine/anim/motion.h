#pragma once
// Motion clips playing on entities: one runner per entity keys its
// position offset (world axes), rotation (in the entity's own frame) and
// scale from the transform it had when the runner started.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/motion_def.h"
#include "engine/math/vec.h"
#include "engine/world/component_fields.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class EntityTable;

struct MotionKey {
  float time = 0;
  MotionValue value;
  Quat rotation;  // a rotation key's value, turned into a quaternion once
};
struct MotionChannel {
  MotionPath path = MotionPath::Position;
  std::vector<MotionKey> keys;
};

struct MotionRunner {
  Quat base_rotation;
  Vec3 base_position;
  Vec3 base_scale{1, 1, 1};
  std::string clip;
  std::vector<MotionChannel> channels;
  std::shared_ptr<const MotionDef> def;  // for its loop flag
  float duration = 0.000001f;
  float time = 0;
  float speed = 1;
};

struct MotionState {
  std::map<std::string, std::shared_ptr<const MotionDef>> clips;  // filled by the motions loader
  std::map<EntityId, MotionRunner> runners;
};

// The clip by name, or "no motion clip <name>; clips: ...".
Result<std::shared_ptr<const MotionDef>> find_motion_clip(const MotionState& state, const std::string& name);

// Starts (or restarts) the clip on the entity from `time` at `speed`, with
// the entity's transform as the base, and places the entity at once when
// it exists.
Status start_motion(MotionState& state, EntityId entity, const std::string& clip, float speed, float time,
                    EntityTable& entities);

// Writes the runner's transform at its current time into the record.
void sample_motion(const MotionRunner& runner, EntityRecord& record);

// One tick: runners of removed entities go, the others advance by
// speed x dt (wrapping or holding at the end) and place their entities.
void step_motion(MotionState& state, EntityTable& entities, float dt);

// The `motion` block: the clip must exist; the full form's speed must be
// above 0 and its time 0 or more.
Status validate_motion_component(const MotionState& state, const MotionField& block);
// Restarts the entity's motion from the block's time.
Status apply_motion_component(MotionState& state, EntityId entity, const MotionField& block, EntityTable& entities);
// Plays the clip from its start at `speed`.
Status play_motion(MotionState& state, EntityId entity, const std::string& clip, float speed, EntityTable& entities);

// The entity's runner as the `motion` block that restarts it where it is
// (clip, speed, time); none without.
std::optional<MotionField> motion_component_field(const MotionState& state, EntityId entity);

}  // namespace hv::engine
