#pragma once
// Attachments: an entity that follows another entity, or one joint of that
// entity's model, at an offset and rotation in the parent's space. Made by
// an `attach` block or by attach_to (follow from where it stands), checked
// for missing parents, self and cycles; placed every tick, parents first.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asset/load/imported_model.h"
#include "engine/anim/model_playback.h"
#include "engine/events/event_log.h"
#include "engine/world/component_fields.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class EntityTable;
struct AssetNames;

struct Attachment {
  std::string to;  // the parent's name as given
  EntityId parent = 0;
  std::string bone;  // empty: the parent itself
  std::size_t joint_index = 0;
  std::shared_ptr<const asset::ImportedModel> skeleton;  // the model joint_index belongs to
  std::optional<std::array<float, 3>> offset;
  std::optional<std::array<float, 3>> rotation;  // degrees [pitch, yaw, roll]
};

using AttachmentMap = std::map<EntityId, Attachment>;

// What the world offers an attach check.
struct AttachWorld {
  const AttachmentMap& attachments;
  const EntityTable& entities;
  const AssetNames& names;
  const ModelPlayback& models;
};

// The rules of an `attach` block; `existing` is the entity when it exists
// already (the self and cycle rules apply only then).
Result<Attachment> resolve_attach(const AttachWorld& world, const AttachField& block,
                                  std::optional<EntityId> existing);

// The joints a model's skins name, sorted, each once.
std::vector<std::string> model_joint_names(const asset::ImportedModel& model);
std::optional<std::size_t> find_joint(const asset::ImportedModel& model, const std::string& name);

// Follow `parent` from where the entity stands now.
Status attach_to(AttachmentMap& attachments, const EntityTable& entities, EntityId entity, EntityId parent);
// True when the entity followed something.
bool detach_entity(AttachmentMap& attachments, EntityId entity);

// Moves every attached entity with its parent, parents before followers.
// An attachment whose parent is gone is dropped with a message and a
// "detached" event; a missing model or joint skips it with a message.
void place_attachments(AttachmentMap& attachments, const ModelPlayback& models, EntityTable& entities,
                       const AssetNames& names, std::vector<AnimEvent>& events, std::vector<std::string>& messages);

// The `attach` block of an attachment: `to` (the parent's current name
// while it exists), `bone`, `offset` and `rotation`.
AttachField attach_block_of(const Attachment& attachment, const EntityTable& entities);

}  // namespace hv::engine
