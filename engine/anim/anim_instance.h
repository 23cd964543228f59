#pragma once
// A graph running on one entity: its graph and model, the graph's clips and
// markers resolved against the model, the current state with its phase, a
// state fading out, and the parameter values. Made from an entity's `anim`
// block; the playback step advances it every tick.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "asset/load/imported_model.h"
#include "engine/anim/anim_def.h"
#include "engine/anim/model_playback.h"
#include "engine/world/component_fields.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

using GraphMap = std::map<std::string, std::shared_ptr<const AnimDef>>;

struct ResolvedClip {
  std::size_t index = 0;  // in the model's clips
  float length = 0;       // seconds
};
struct ResolvedMarker {
  std::size_t clip = 0;
  float at = 0;
  std::string name;
};
struct AnimBinding {
  std::map<std::string, std::vector<ResolvedClip>> states;  // per state, its clips in order
  std::vector<ResolvedMarker> markers;                      // the graph's events, file order
};

enum class ParamKind : uint8_t { Float, Bool, Trigger };
struct ParamValue {
  ParamKind kind = ParamKind::Float;
  bool flag = false;  // a bool's value; a trigger's "set"
  float number = 0;   // a float's value
  bool operator==(const ParamValue&) const = default;
};
using ParamMap = std::map<std::string, ParamValue>;

// The phase just before a state's first advance.
inline constexpr double kFreshPhase = -0.000000001;

struct AnimFade {
  std::string from;  // the state fading out
  double phase = 0;
  double prev_phase = 0;
  float total = 0;  // seconds
  float left = 0;
};

struct AnimInstance {
  std::string graph_name;
  std::shared_ptr<const AnimDef> graph;
  std::string model_name;
  std::shared_ptr<const asset::ImportedModel> model;
  AnimBinding binding;
  std::string state;
  double phase = 0;  // play-throughs of the state: 1 after one
  double prev_phase = kFreshPhase;
  std::optional<AnimFade> fade;
  ParamMap params;
  // A graph and model whose binding failed, so it is neither retried nor
  // reported again until one of them changes.
  std::shared_ptr<const AnimDef> failed_graph;
  std::shared_ptr<const asset::ImportedModel> failed_model;
};

// The graph names in name order.
std::vector<std::string> graph_names(const GraphMap& graphs);

// The error texts shared by the animation operations.
std::string unknown_graph_text(const std::string& name, const GraphMap& graphs);
std::string unknown_state_text(const std::string& graph, const std::string& state, const AnimDef& def);
std::string unknown_parameter_text(const std::string& graph, const std::string& param, const AnimDef& def);

Result<AnimBinding> bind_graph(const AnimDef& def, const std::string& graph_name, const std::string& model_name,
                               const asset::ImportedModel& model);
ParamMap params_from_def(const AnimDef& def);
Status set_anim_param(AnimInstance& instance, const std::string& name, const json::Value& value);

// One weight per clip of the state.
void blend_weights(const AnimStateDef& state, const ParamMap& params, std::vector<float>& out);
// Appends the state's weighted clips at `phase`, each weight times `factor`.
void state_pose(const AnimStateDef& state, std::span<const ResolvedClip> clips, double phase, const ParamMap& params,
                float factor, std::vector<PoseClip>& out);
// The current state's clips, then the fading state's.
std::vector<PoseClip> instance_pose(const AnimInstance& instance);
void instance_pose(const AnimInstance& instance, std::vector<PoseClip>& out);

// A new instance from an `anim` block for an entity showing `mesh_name`.
Result<AnimInstance> parse_anim_component(const GraphMap& graphs, const AnimField& field, const std::string& mesh_name,
                                          const ModelPlayback& models);

// The `anim` block that restores the instance: graph, state, phase (to six
// decimals), parameters and the fade in progress.
AnimFull anim_block_of(const AnimInstance& instance);

}  // namespace hv::engine
