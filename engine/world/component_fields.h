#pragma once
// The component blocks an entity description may carry, as records. They
// hold what was written; names and ranges are checked when a block is
// applied to an entity. Their JSON readers and writers are in
// engine/desc/component_forms.h; each reader takes null as "not given".

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/value/value.h"

namespace hv::engine {

// One effect that is on: its name, the seconds left (absent: the effect's
// full duration) and the stacks (absent: one).
struct EffectEntry {
  std::string name;
  std::optional<double> left;
  std::optional<uint32_t> stacks;

  // The `effects` list: an array of entries, each an object or [name, left, stacks].
  bool operator==(const EffectEntry&) const = default;
};

// `particles`: one emitter name, a list of names, or the full form.
struct ParticlesFull {
  std::vector<std::string> emitters;
  bool playing = true;  // false attaches the emitters without starting them
  bool operator==(const ParticlesFull&) const = default;
};
using ParticlesField = std::variant<std::string, std::vector<std::string>, ParticlesFull>;

// `nav` target: a point, or an entity to keep within a distance of.
struct FollowDesc {
  std::string follow;
  float distance = 1.5f;
  bool operator==(const FollowDesc&) const = default;
};
using TargetDesc = std::variant<std::array<float, 3>, FollowDesc>;

struct NavField {
  float speed = 3.5f;   // metres per second
  float accel = 12.0f;  // metres per second squared
  float radius = 0.4f;  // metres kept from other agents
  float turn = 540.0f;  // degrees per second
  std::optional<TargetDesc> target;

  bool operator==(const NavField&) const = default;
};

// `ai`: the definition's name alone, or the full form with live state.
struct AiFull {
  std::string def;
  std::optional<std::string> state;   // absent: the definition's start state
  std::optional<float> time;          // seconds spent in that state
  std::optional<uint64_t> patrol;     // patrol point headed for
  std::optional<std::string> target;  // entity name; "player" names the player
  bool operator==(const AiFull&) const = default;
};
using AiField = std::variant<std::string, AiFull>;

// A cross-fade in progress.
struct FadeField {
  std::string from;  // the state fading out
  double phase = 0;  // its play position
  float total = 0;   // the fade's length, seconds
  float left = 0;    // seconds of the fade remaining

  bool operator==(const FadeField&) const = default;
};

// `anim`: the graph's name alone, or the full form with live state.
struct AnimFull {
  std::string def;
  std::optional<std::string> state;
  std::optional<double> phase;
  std::optional<std::map<std::string, json::Value>> params;  // kept unchanged
  std::optional<FadeField> fade;
  bool operator==(const AnimFull&) const = default;
};
using AnimField = std::variant<std::string, AnimFull>;

// `motion`: the clip's name alone (speed 1 from its start), or the full form.
struct MotionFull {
  std::string clip;
  float speed = 1.0f;
  float time = 0.0f;
  bool operator==(const MotionFull&) const = default;
};
using MotionField = std::variant<std::string, MotionFull>;

// `attach`: follow another entity, or one joint of its model.
struct AttachField {
  std::string to;
  std::string bone;  // empty: the parent entity itself
  std::optional<std::array<float, 3>> offset;
  std::optional<std::array<float, 3>> rotation;  // degrees [pitch, yaw, roll]

  bool operator==(const AttachField&) const = default;
};

}  // namespace hv::engine
