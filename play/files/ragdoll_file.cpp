#include "play/files/ragdoll_file.h"

#include <array>
#include <set>
#include <string>

#include "engine/desc/entity_desc_json.h"
#include "engine/world/entity_desc.h"
#include "json/read/read.h"
#include "platform/text/quote.h"

namespace hv::play {

namespace {

json::Form<RagdollDef> ragdoll_form() {
  static const auto form = json::record<RagdollDef>("RagdollDef", {
                                                                      {"parts", &RagdollDef::parts, json::required},
                                                                      {"joints", &RagdollDef::joints, ragdoll_joints_form()},
                                                                  });
  return form;
}

// Whatever a script or a scene gives an entity besides its body; a part is
// only a body.
constexpr std::array<std::string_view, 10> kRefusedPartKeys = {"script", "vars", "stats", "effects", "particles",
                                                               "nav",    "ai",   "anim",  "attach",  "ground"};

Status check_parts(const std::vector<json::Value>& parts) {
  if (parts.empty()) return fail("parts is empty");
  std::set<std::string, std::less<>> names;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const json::Value& part = parts[i];
    const std::string at = "parts[" + std::to_string(i) + "]";
    if (!part.is_object()) return fail(at + " must be an entity object");
    const json::Value* name_value = part.find("name");
    if (!name_value || !name_value->is_string()) return fail(at + " needs a name");
    const std::string name(name_value->as_string());
    if (name.empty() || name.find('.') != std::string::npos)
      return fail(at + ": name " + quote(name) + " must be non-empty with no dots");
    if (!names.insert(name).second) return fail(at + ": two parts are named " + quote(name));
    for (std::string_view key : kRefusedPartKeys)
      if (part.contains(key)) return fail(at + " (" + name + "): ragdoll parts cannot have \"" + std::string(key) + "\"");
    if (Result<engine::EntityDesc> desc = engine::deserialize_entity_desc(part); !desc)
      return fail(at + " (" + name + "): " + desc.error().message);
  }
  return {};
}

Status check_joints(const std::vector<RagdollJoint>& joints, const std::vector<json::Value>& parts) {
  std::set<std::string_view> names;
  for (const json::Value& part : parts) names.insert(part.find("name")->as_string());
  for (std::size_t i = 0; i < joints.size(); ++i) {
    const RagdollJoint& joint = joints[i];
    const std::string at = "joints[" + std::to_string(i) + "]: ";
    if (!names.contains(joint.a)) return fail(at + "no part named " + quote(joint.a));
    if (!names.contains(joint.b)) return fail(at + "no part named " + quote(joint.b));
    if (joint.a == joint.b) return fail(at + "a part cannot be joined to itself");
    if (joint.limits && (*joint.limits)[0] > (*joint.limits)[1]) return fail(at + "limits need min <= max");
  }
  return {};
}

}  // namespace

Result<RagdollDef> load_ragdoll_file(std::string_view label, std::string_view text) {
  auto labelled = [&](const std::string& message) { return fail(std::string(label) + ": " + message); };
  Result<RagdollDef> def = json::read_text<RagdollDef>(text, ragdoll_form());
  if (!def) return labelled(def.error().message);
  if (Status parts = check_parts(def->parts); !parts) return labelled(parts.error().message);
  if (Status joints = check_joints(def->joints, def->parts); !joints) return labelled(joints.error().message);
  return def;
}

std::string_view humanoid_ragdoll_text() {
  static constexpr std::string_view kText = R"({
  "parts": [
    {"name": "pelvis", "mesh": "cube", "position": [0, 0.95, 0], "scale": [0.32, 0.2, 0.2], "mass": 12},
    {"name": "torso", "mesh": "cube", "position": [0, 1.3, 0], "scale": [0.36, 0.45, 0.22], "mass": 20},
    {"name": "head", "mesh": "sphere", "position": [0, 1.68, 0], "scale": 0.24, "mass": 5},
    {"name": "upper_arm_l", "mesh": "capsule", "position": [-0.25, 1.35, 0], "scale": [0.1, 0.15, 0.1], "mass": 2.5},
    {"name": "upper_arm_r", "mesh": "capsule", "position": [0.25, 1.35, 0], "scale": [0.1, 0.15, 0.1], "mass": 2.5},
    {"name": "lower_arm_l", "mesh": "capsule", "position": [-0.25, 1.03, 0], "scale": [0.09, 0.15, 0.09], "mass": 1.5},
    {"name": "lower_arm_r", "mesh": "capsule", "position": [0.25, 1.03, 0], "scale": [0.09, 0.15, 0.09], "mass": 1.5},
    {"name": "thigh_l", "mesh": "capsule", "position": [-0.1, 0.63, 0], "scale": [0.14, 0.21, 0.14], "mass": 7},
    {"name": "thigh_r", "mesh": "capsule", "position": [0.1, 0.63, 0], "scale": [0.14, 0.21, 0.14], "mass": 7},
    {"name": "shin_l", "mesh": "capsule", "position": [-0.1, 0.21, 0], "scale": [0.12, 0.2, 0.12], "mass": 4},
    {"name": "shin_r", "mesh": "capsule", "position": [0.1, 0.21, 0], "scale": [0.12, 0.2, 0.12], "mass": 4}
  ],
  "joints": [
    {"a": "torso", "b": "pelvis", "kind": "ball", "anchor": [0, 1.07, 0], "limits": [-30, 30]},
    {"a": "head", "b": "torso", "kind": "ball", "anchor": [0, 1.55, 0], "limits": [-40, 40]},
    {"a": "upper_arm_l", "b": "torso", "kind": "ball", "anchor": [-0.25, 1.5, 0], "limits": [-80, 80]},
    {"a": "upper_arm_r", "b": "torso", "kind": "ball", "anchor": [0.25, 1.5, 0], "limits": [-80, 80]},
    {"a": "lower_arm_l", "b": "upper_arm_l", "kind": "hinge", "anchor": [-0.25, 1.19, 0], "axis": [1, 0, 0], "limits": [0, 140]},
    {"a": "lower_arm_r", "b": "upper_arm_r", "kind": "hinge", "anchor": [0.25, 1.19, 0], "axis": [1, 0, 0], "limits": [0, 140]},
    {"a": "thigh_l", "b": "pelvis", "kind": "ball", "anchor": [-0.1, 0.85, 0], "limits": [-70, 70]},
    {"a": "thigh_r", "b": "pelvis", "kind": "ball", "anchor": [0.1, 0.85, 0], "limits": [-70, 70]},
    {"a": "shin_l", "b": "thigh_l", "kind": "hinge", "anchor": [-0.1, 0.415, 0], "axis": [1, 0, 0], "limits": [-140, 0]},
    {"a": "shin_r", "b": "thigh_r", "kind": "hinge", "anchor": [0.1, 0.415, 0], "axis": [1, 0, 0], "limits": [-140, 0]}
  ]
}
)";
  return kText;
}

}  // namespace hv::play
