/*
 * Lets an entity follow another one, or a joint of the other's model. An attachment is stored
 * under the follower's id and comes either from a block that names the parent or from the places
 * two entities have now. Both ways refuse chains that lead back to the follower. Placing then
 * rewrites each follower's position and rotation from its parent, parents first, and leaves its
 * scale alone.
 */
#include "engine/anim/attach.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "asset/anim/pose.h"
#include "engine/anim/frame_math.h"
#include "engine/math/rotation.h"
#include "engine/text/name_list.h"
#include "engine/world/entity_table.h"

namespace hv::engine {
namespace {

// An absent value passes, since it stands for no offset or no rotation.
bool finite3(const std::optional<std::array<float, 3>>& v) {
  return !v || (std::isfinite((*v)[0]) && std::isfinite((*v)[1]) && std::isfinite((*v)[2]));
}

// Walks from `start` up the chain of followed entities, at most one step
// more than there are attachments, so a cycle ends.
bool chain_reaches(const AttachmentMap& attachments, EntityId start, EntityId target) {
  EntityId at = start;
  // A chain without a cycle visits at most one entity more than there are attachments, hence `<=`.
  for (std::size_t step = 0; step <= attachments.size(); ++step) {
    if (at == target) return true;
    auto it = attachments.find(at);
    if (it == attachments.end()) return false;
    at = it->second.parent;
  }
  return false;
}

// Counts the links above an entity: 0 if it follows nothing, 2 for a follower of a follower. In a
// cycle the count stops at the number of attachments plus one.
std::size_t chain_depth(const AttachmentMap& attachments, EntityId entity) {
  std::size_t depth = 0;
  EntityId at = entity;
  for (; depth <= attachments.size(); ++depth) {
    auto it = attachments.find(at);
    if (it == attachments.end()) break;
    at = it->second.parent;
  }
  return depth;
}

}  // namespace

// Skins may share joints, so names are sorted and made unique for the error text.
std::vector<std::string> model_joint_names(const asset::ImportedModel& model) {
  std::vector<std::string> names;
  for (const asset::ImportedSkin& skin : model.skins)
    for (uint32_t node : skin.joints)
      if (node < model.nodes.size()) names.push_back(model.nodes[node].name);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Returns the node's index in the model, not its place in the skin's joint list, because the joint
// matrices are indexed by node. The first match in skin order wins.
std::optional<std::size_t> find_joint(const asset::ImportedModel& model, const std::string& name) {
  for (const asset::ImportedSkin& skin : model.skins)
    for (uint32_t node : skin.joints)
      if (node < model.nodes.size() && model.nodes[node].name == name) return node;
  return std::nullopt;
}

Result<Attachment> resolve_attach(const AttachWorld& world, const AttachField& block,
                                  std::optional<EntityId> existing) {
  const std::optional<EntityId> parent = world.entities.first_named(block.to);
  if (!parent) {
    return fail("attach: no entity named " + block.to + " (it must be spawned before the entity that attaches to it)");
  }
  // An entity that does not exist yet has no id to compare, so both tests are skipped for it.
  if (existing && *parent == *existing) return fail("attach: an entity cannot wear itself");
  if (existing && chain_reaches(world.attachments, *parent, *existing)) {
    return fail("attach: " + block.to + " already follows this entity, and two entities cannot follow each other");
  }
  if (!finite3(block.offset) || !finite3(block.rotation)) return fail("attach: offset and rotation must be numbers");
  Attachment out;
  out.to = block.to;
  out.parent = *parent;
  out.bone = block.bone;
  out.offset = block.offset;
  out.rotation = block.rotation;
  // Without a bone the attachment keeps no skeleton, which placing takes as following the parent's
  // own transform.
  if (block.bone.empty()) return out;
  const EntityRecord* record = world.entities.get(*parent);
  const std::string mesh(record ? mesh_name_of(world.names, *record) : std::string_view());
  const AnimatedModel* model = world.models.find_model(mesh);
  if (!model) {
    return fail("attach: entity " + block.to + " shows " + mesh + ", which is not a glTF model with animations");
  }
  const std::optional<std::size_t> joint = find_joint(*model->model, block.bone);
  if (!joint) {
    return fail("model " + mesh + " has no joint " + block.bone + "; " +
                list_names_message("joints", model_joint_names(*model->model)));
  }
  out.joint_index = *joint;
  // The joint index is valid only for this very model; placing compares the pointer to notice a
  // reload.
  out.skeleton = model->model;
  return out;
}

Status attach_to(AttachmentMap& attachments, const EntityTable& entities, EntityId entity, EntityId parent) {
  if (entity == parent) return fail("attach_to: an entity cannot follow itself");
  if (chain_reaches(attachments, parent, entity)) {
    return fail("attach_to: the parent already follows this entity, and two entities cannot follow each other");
  }
  const EntityRecord* child = entities.get(entity);
  const EntityRecord* base = entities.get(parent);
  if (!child || !base) return fail("attach_to: the entity or its parent was removed");
  const asset::Mat4 p = transform_matrix(base->position, base->rotation, base->scale);
  const asset::Mat4 c = transform_matrix(child->position, child->rotation, Vec3{1, 1, 1});
  // Expresses the child in the parent's space so that it stays where it is. With no rotation, a
  // parent at x = 10 with scale 2 and a child at x = 14 give an offset of 2, and placing returns
  // 10 + 2 * 2 = 14.
  const asset::Mat4 local = asset::multiply(matrix_inverse(p), c);
  const Vec3 offset = matrix_translation(local);
  const Quat rotation = matrix_rotation(local);
  const bool finite = std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(offset.z) &&
                      std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) &&
                      std::isfinite(rotation.w);
  // Refuses before anything is stored, so an earlier attachment of this entity stays in force.
  if (!finite) return fail("attach_to: the parent's scale is zero, so nothing can follow it");
  Attachment a;
  a.to = std::string(entities.name(parent));
  a.parent = parent;
  a.offset = std::array<float, 3>{offset.x, offset.y, offset.z};
  a.rotation = quat_to_euler_degrees(rotation);
  // Replaces any attachment the entity had, including one to a joint.
  attachments.insert_or_assign(entity, std::move(a));
  return {};
}

bool detach_entity(AttachmentMap& attachments, EntityId entity) { return attachments.erase(entity) > 0; }

void place_attachments(AttachmentMap& attachments, const ModelPlayback& models, EntityTable& entities,
                       const AssetNames& names, std::vector<AnimEvent>& events, std::vector<std::string>& messages) {
  // A follower that is gone takes its attachment with it, silently.
  std::erase_if(attachments, [&](const auto& item) { return !entities.position(item.first); });
  if (attachments.empty()) return;
  struct Item {
    std::size_t depth;
    EntityId entity;
  };
  std::vector<Item> order;
  order.reserve(attachments.size());
  for (const auto& [id, a] : attachments) order.push_back({chain_depth(attachments, id), id});
  // A parent that is itself a follower must be placed first, or its followers would use last
  // tick's transform. If C follows B and B follows A, B has depth 1 and C depth 2.
  std::stable_sort(order.begin(), order.end(), [](const Item& a, const Item& b) { return a.depth < b.depth; });

  // Joint matrices are computed once per parent and tick.
  std::unordered_map<EntityId, std::vector<asset::Mat4>> joint_cache;
  std::vector<EntityId> detached;
  for (const Item& item : order) {
    Attachment& a = attachments.at(item.entity);
    const EntityRecord* parent = entities.get(a.parent);
    if (!parent) {
      // Only direct followers of the missing entity are detached. Their own followers still have a
      // parent and are placed as usual.
      detached.push_back(item.entity);
      continue;
    }
    asset::Mat4 joint = asset::kIdentity4;
    if (a.skeleton) {
      const AnimatedModel* model = models.find_model(mesh_name_of(names, *parent));
      if (!model) {
        messages.push_back("attach: entity " + std::to_string(item.entity) + " lost the model of " + a.to);
        // The attachment is kept and the child is not moved, so it follows again once the model is
        // back.
        continue;
      }
      if (model->model != a.skeleton) {
        // A reloaded model may order its nodes differently, so the joint is found again by name.
        // If that fails, the old skeleton stays and the search is repeated next tick.
        const std::optional<std::size_t> found = find_joint(*model->model, a.bone);
        if (!found) {
          messages.push_back("attach: entity " + std::to_string(item.entity) + " found no joint " + a.bone + " on " +
                             a.to + " after a reload");
          continue;
        }
        a.joint_index = *found;
        a.skeleton = model->model;
        joint_cache.erase(a.parent);
      }
      auto cached = joint_cache.find(a.parent);
      if (cached == joint_cache.end()) {
        auto entry = models.entries.find(a.parent);
        // A stored pose counts only if it was made for the model the parent shows now; otherwise
        // the joints are taken from the rest pose.
        const bool posed = entry != models.entries.end() && entry->second.pose && entry->second.model == mesh_name_of(names, *parent);
        const asset::Pose pose = posed ? *entry->second.pose : asset::rest_pose(*model->model);
        cached = joint_cache.emplace(a.parent, asset::node_matrices(model->model->nodes, pose)).first;
      }
      // An index outside the matrices leaves the identity, so the child follows the parent's
      // origin.
      if (a.joint_index < cached->second.size()) joint = cached->second[a.joint_index];
    }
    const asset::Mat4 base = transform_matrix(parent->position, parent->rotation, parent->scale);
    const std::array<float, 3> off = a.offset.value_or(std::array<float, 3>{0, 0, 0});
    const Quat local_rotation = a.rotation ? quat_from_euler_degrees(*a.rotation) : Quat{};
    const asset::Mat4 local = transform_matrix({off[0], off[1], off[2]}, local_rotation, {1, 1, 1});
    // Applied from right to left: the offset lies in the joint's space, the joint in the parent's,
    // and so the parent's scale stretches the offset too.
    const asset::Mat4 world = asset::multiply(asset::multiply(base, joint), local);
    if (EntityRecord* child = entities.get_mut(item.entity)) {
      child->position = matrix_translation(world);
      child->rotation = matrix_rotation(world);
    }
  }
  for (EntityId id : detached) {
    auto it = attachments.find(id);
    if (it == attachments.end()) continue;
    // The text reads the stored parent name, so it has to be built before the erase.
    messages.push_back("attach: entity " + std::to_string(id) + " was attached to " + it->second.to +
                       ", which is gone; it stays where it was");
    events.push_back(AnimEvent{id, "detached", ""});
    attachments.erase(it);
  }
}

// Prefers the parent's present name, so a block written after a rename still finds it. The name
// stored when attaching serves only once the parent is gone.
AttachField attach_block_of(const Attachment& attachment, const EntityTable& entities) {
  const bool parent_exists = entities.position(attachment.parent).has_value();
  return AttachField{parent_exists ? std::string(entities.name(attachment.parent)) : attachment.to, attachment.bone,
                     attachment.offset, attachment.rotation};
}

}  // namespace hv::engine
