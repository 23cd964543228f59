#pragma once
// Layer 2 of the engine (a world system): animation graphs, motion clips,
// model playback, skinning and attachments. It uses no other world system.
//
// An animation graph as a project writes it in anims/<name>.json: float,
// bool and trigger parameters, states that play one clip or a blend of
// clips, guarded transitions tried in file order, and event markers. A graph
// loads whole or not at all; clip names are judged only when a graph is
// bound to a model.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/read/form.h"
#include "platform/core/result.h"

namespace hv::engine {

struct FloatParam {
  float value = 0;  // the `default`
  bool operator==(const FloatParam&) const = default;
};
struct BoolParam {
  bool value = false;
  bool operator==(const BoolParam&) const = default;
};
struct TriggerParam {
  bool operator==(const TriggerParam&) const = default;
};
using ParamDef = std::variant<FloatParam, BoolParam, TriggerParam>;

struct BlendClip {
  std::string clip;
  float at = 0;
  bool operator==(const BlendClip&) const = default;
};
struct AnimBlend {
  std::string param;
  std::vector<BlendClip> clips;
  bool operator==(const AnimBlend&) const = default;
};

struct AnimStateDef {
  std::optional<std::string> clip;
  std::optional<AnimBlend> blend;
  bool loop = true;
  float speed = 1;
  bool operator==(const AnimStateDef&) const = default;
};

enum class CompareOp : uint8_t { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

struct Compare {
  std::string param;
  CompareOp op = CompareOp::Less;
  float value = 0;
  bool operator==(const Compare&) const = default;
};
struct IsBool {
  std::string param;
  bool value = false;
  bool operator==(const IsBool&) const = default;
};
struct TriggerCondition {
  std::string param;
  bool operator==(const TriggerCondition&) const = default;
};
struct FinishedCondition {
  bool value = false;
  bool operator==(const FinishedCondition&) const = default;
};
// Written as an object of one key naming the kind: {"compare": {...}},
// {"is": {...}}, {"trigger": "name"}, {"finished": true}.
using AnimCondition = std::variant<Compare, IsBool, TriggerCondition, FinishedCondition>;

struct AnimTransition {
  std::string from;  // a state, or "any": every state but `to`
  std::string to;
  std::vector<AnimCondition> when;
  float fade = 0;  // seconds
  bool operator==(const AnimTransition&) const = default;
};

struct EventDef {
  std::string clip;
  float at = 0;  // seconds from the clip's start
  std::string name;
  bool operator==(const EventDef&) const = default;
};

// A loaded graph: `start` is a state; every state has exactly one of clip
// and blend and a finite speed above 0; blends name float parameters with
// increasing `at`; transitions name existing states and parameters of the
// kinds their conditions need; events have names and `at` of 0 or more.
struct AnimDef {
  std::string start;
  std::map<std::string, ParamDef> params;
  std::map<std::string, AnimStateDef> states;
  std::vector<AnimTransition> transitions;
  std::vector<EventDef> events;
  bool operator==(const AnimDef&) const = default;
};

json::Form<ParamDef> json_form(json::Tag<ParamDef>);
json::Form<BlendClip> json_form(json::Tag<BlendClip>);
json::Form<AnimBlend> json_form(json::Tag<AnimBlend>);
json::Form<AnimStateDef> json_form(json::Tag<AnimStateDef>);
json::Form<CompareOp> json_form(json::Tag<CompareOp>);
json::Form<Compare> json_form(json::Tag<Compare>);
json::Form<IsBool> json_form(json::Tag<IsBool>);
json::Form<AnimCondition> json_form(json::Tag<AnimCondition>);
json::Form<AnimTransition> json_form(json::Tag<AnimTransition>);
json::Form<EventDef> json_form(json::Tag<EventDef>);
json::Form<AnimDef> json_form(json::Tag<AnimDef>);

// The graph file `source` of the graph `name`, read and checked. A failure
// reads "<name>: <message>": the reader's text with its place, or the
// first check that failed.
Result<AnimDef> load_anim_defs(std::string_view name, std::string_view source);

// The checks alone, on a definition read already; the message without the
// graph's name.
Status check_anim_def(const AnimDef& def);

}  // namespace hv::engine
