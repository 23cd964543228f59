#pragma once
// Ragdoll files (ragdolls/<name>.json): the parts, each an entity object
// placed relative to the ragdoll's origin, and the joints between them.
// The engine also has one ragdoll of its own, "humanoid".

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/files/ragdoll_joints.h"

namespace hv::play {

struct RagdollDef {
  // The part objects exactly as read; a spawn reads each again as an
  // entity description.
  std::vector<json::Value> parts;
  std::vector<RagdollJoint> joints;
  bool operator==(const RagdollDef&) const = default;
};

// Ragdoll name to its shared, unchanging definition.
using RagdollMap = std::map<std::string, std::shared_ptr<const RagdollDef>, std::less<>>;

// One definition, checked whole; the first problem is the answer, as
// "<label>: <message>".
Result<RagdollDef> load_ragdoll_file(std::string_view label, std::string_view text);

// The built-in humanoid in the file form: 11 parts, 10 joints, 1.8 m tall,
// its origin between the feet, facing -Z.
std::string_view humanoid_ragdoll_text();

}  // namespace hv::play
