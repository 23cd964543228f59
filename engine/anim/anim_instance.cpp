/*
 * Binds a graph to a model and keeps the running state of one entity's animation.
 * parse_anim_component joins the pieces: it looks up model and graph, resolves clip names to
 * indexes, then lays the block's state, phase, fade and parameters over the graph's defaults.
 * instance_pose turns that instance into a weighted list of clips and times, through state_pose
 * and blend_weights. anim_block_of writes the instance back as a block that can be parsed again.
 * Phases are fractions of a clip, not seconds; lengths come in only when a pose is made.
 */
#include "engine/anim/anim_instance.h"

#include <algorithm>
#include <cmath>

#include "engine/desc/number_forms.h"
#include "engine/text/name_list.h"
#include "json/text/numbers.h"
#include "json/text/writer.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

std::vector<std::string> clip_names(const asset::ImportedModel& model) {
  std::vector<std::string> names;
  names.reserve(model.clips.size());
  for (const asset::AnimClip& c : model.clips) names.push_back(c.name);
  return names;
}

Result<ResolvedClip> resolve_clip(const std::string& graph, const std::string& clip, const std::string& model_name,
                                  const asset::ImportedModel& model) {
  // The first clip of that name wins if a model has several.
  for (std::size_t i = 0; i < model.clips.size(); ++i) {
    if (model.clips[i].name != clip) continue;
    const float length = model.clips[i].duration;
    // A length of 0 would leave the clip nothing to play; the negated test refuses NaN too.
    if (!(length > 0)) {
      return fail("clip " + quote(clip) + " of model " + quote(model_name) + " has no length");
    }
    return ResolvedClip{i, length};
  }
  return fail("graph " + quote(graph) + " uses clip " + quote(clip) + ", which model " +
              quote(model_name) + " does not have; " + list_names_message("clips", clip_names(model)));
}

// Rounds to six decimals, so 0.12345678 becomes 0.123457.
double round6(double v) { return std::round(v * 1e6) / 1e6; }

}  // namespace

std::vector<std::string> graph_names(const GraphMap& graphs) { return keys_of(graphs); }

std::string unknown_graph_text(const std::string& name, const GraphMap& graphs) {
  return "no animation graph " + quote(name) + "; " + list_names_message("graphs", graph_names(graphs));
}

std::string unknown_state_text(const std::string& graph, const std::string& state, const AnimDef& def) {
  return "graph " + quote(graph) + " has no state " + quote(state) + "; " +
         list_names_message("states", keys_of(def.states));
}

std::string unknown_parameter_text(const std::string& graph, const std::string& param, const AnimDef& def) {
  return "graph " + quote(graph) + " has no parameter " + quote(param) + "; " +
         list_names_message("parameters", keys_of(def.params));
}

Result<AnimBinding> bind_graph(const AnimDef& def, const std::string& graph_name, const std::string& model_name,
                               const asset::ImportedModel& model) {
  AnimBinding binding;
  for (const auto& [name, state] : def.states) {
    // The clips are stored in the order the state lists them, which is how state_pose pairs each
    // clip with its weight by position.
    std::vector<ResolvedClip>& clips = binding.states[name];
    auto add = [&](const std::string& clip) -> Status {
      Result<ResolvedClip> r = resolve_clip(graph_name, clip, model_name, model);
      if (!r) return std::unexpected(r.error());
      clips.push_back(*r);
      return {};
    };
    if (state.clip) {
      if (Status s = add(*state.clip); !s) return std::unexpected(s.error());
    } else if (state.blend) {
      for (const BlendClip& bc : state.blend->clips)
        if (Status s = add(bc.clip); !s) return std::unexpected(s.error());
    }
  }
  for (const EventDef& e : def.events) {
    Result<ResolvedClip> r = resolve_clip(graph_name, e.clip, model_name, model);
    if (!r) return std::unexpected(r.error());
    // A marker exactly at the clip's end is allowed; in a clip of 1.5 s, 1.5 passes and 1.6 fails.
    if (e.at > r->length) {
      return fail("event " + quote(e.name) + " is at " + json::format_plain(e.at) + " s, but clip " +
                  quote(e.clip) + " is " + json::format_plain(r->length) + " s long");
    }
    binding.markers.push_back({r->index, e.at, e.name});
  }
  return binding;
}

ParamMap params_from_def(const AnimDef& def) {
  ParamMap params;
  for (const auto& [name, p] : def.params) {
    ParamValue v;
    if (const auto* f = std::get_if<FloatParam>(&p)) {
      v.kind = ParamKind::Float;
      v.number = f->value;
    } else if (const auto* b = std::get_if<BoolParam>(&p)) {
      v.kind = ParamKind::Bool;
      v.flag = b->value;
    } else {
      // A trigger has no default and starts with the flag a fresh ParamValue has.
      v.kind = ParamKind::Trigger;
    }
    params.emplace(name, v);
  }
  return params;
}

// Changes an existing parameter and never adds one. The value must suit the parameter's kind,
// without conversion between numbers and bools; on failure the old value stays.
Status set_anim_param(AnimInstance& instance, const std::string& name, const json::Value& value) {
  auto it = instance.params.find(name);
  if (it == instance.params.end()) return fail(unknown_parameter_text(instance.graph_name, name, *instance.graph));
  ParamValue& p = it->second;
  std::string_view wanted;
  switch (p.kind) {
    case ParamKind::Float:
      if (value.is_number()) {
        // Finiteness is tested after narrowing: 1e300 is a finite double but becomes infinite as a
        // float and is refused.
        const auto f = static_cast<float>(value.as_double());
        if (std::isfinite(f)) {
          p.number = f;
          return {};
        }
      }
      wanted = "a float: give a finite number that fits in 32 bits";
      break;
    case ParamKind::Bool:
      if (value.is_bool()) {
        p.flag = value.as_bool();
        return {};
      }
      wanted = "a bool: give true or false";
      break;
    case ParamKind::Trigger:
      if (value.is_bool()) {
        // False is accepted too and takes back a trigger that was set.
        p.flag = value.as_bool();
        return {};
      }
      wanted = "a trigger: give true to set it (or use fire_anim)";
      break;
  }
  return fail("parameter " + quote(name) + " of graph " + quote(instance.graph_name) + " is " +
              std::string(wanted) + ", got " + json::to_text(value));
}

// Fills `out` with one weight per clip, summing to 1; a state without a blend gets the single
// weight 1. Between two marks the weight is shared by distance. With marks 0, 2 and 6 and a
// parameter of 3, `i` ends at 1, `b` is (3 - 2) / (6 - 2) = 0.25, and the weights are 0, 0.75 and
// 0.25.
void blend_weights(const AnimStateDef& state, const ParamMap& params, std::vector<float>& out) {
  out.clear();
  if (!state.blend) {
    out.push_back(1);
    return;
  }
  const std::vector<BlendClip>& clips = state.blend->clips;
  out.assign(clips.size(), 0.0f);
  if (clips.empty()) return;
  float x = 0;
  if (auto it = params.find(state.blend->param); it != params.end() && it->second.kind == ParamKind::Float) {
    x = it->second.number;
  }
  // Outside the marks the nearest end clip plays alone, so nothing is extrapolated.
  if (x <= clips.front().at) {
    out.front() = 1;
  } else if (x >= clips.back().at) {
    out.back() = 1;
  } else {
    std::size_t i = 0;
    while (i + 1 < clips.size() && clips[i + 1].at <= x) ++i;
    const float b = (x - clips[i].at) / (clips[i + 1].at - clips[i].at);
    out[i] = 1 - b;
    out[i + 1] = b;
  }
}

// Appends the state's clips to `out` without clearing it, so that two states can share one list
// during a fade. All clips of a blend use the same phase, which keeps clips of different lengths
// in step: at phase 2.25 a looping state is at 0.25, which is 1 s into a 4 s clip and 0.5 s into a
// 2 s one.
void state_pose(const AnimStateDef& state, std::span<const ResolvedClip> clips, double phase, const ParamMap& params,
                float factor, std::vector<PoseClip>& out) {
  double position = 0;
  if (state.loop) {
    position = std::fmod(phase, 1.0);
    // `fmod` keeps the sign of its input, so -0.25 has to be lifted to 0.75.
    if (position < 0) position += 1;
  } else {
    // A state that does not loop stays on its end once the phase passes 1.
    position = std::min(phase, 1.0);
  }
  // Kept between calls to reuse its memory; blend_weights clears it first, so no old weights
  // remain.
  thread_local std::vector<float> weights;
  blend_weights(state, params, weights);
  const std::size_t n = std::min(weights.size(), clips.size());
  for (std::size_t k = 0; k < n; ++k) {
    const float w = weights[k] * factor;
    if (w > 0) {
      out.push_back({clips[k].index, static_cast<float>(clips[k].length * position), w, state.loop});
    }
  }
}

std::vector<PoseClip> instance_pose(const AnimInstance& instance) {
  std::vector<PoseClip> out;
  instance_pose(instance, out);
  return out;
}

void instance_pose(const AnimInstance& instance, std::vector<PoseClip>& out) {
  out.clear();
  float a = 1;
  // `a` is the share of the current state. With 0.1 s left of a 0.4 s fade it is 0.75, and the
  // state being left gets 0.25. The clamp covers a `left` below 0 or above `total`, which a block
  // may contain.
  if (instance.fade) a = 1 - std::clamp(instance.fade->left / instance.fade->total, 0.0f, 1.0f);
  auto add = [&](const std::string& name, double phase, float factor) {
    auto state = instance.graph->states.find(name);
    auto clips = instance.binding.states.find(name);
    if (state == instance.graph->states.end() || clips == instance.binding.states.end()) return;
    state_pose(state->second, clips->second, phase, instance.params, factor, out);
  };
  add(instance.state, instance.phase, a);
  if (instance.fade) add(instance.fade->from, instance.fade->phase, 1 - a);
}

Result<AnimInstance> parse_anim_component(const GraphMap& graphs, const AnimField& field, const std::string& mesh_name,
                                          const ModelPlayback& models) {
  const AnimatedModel* model = models.find_model(mesh_name);
  if (!model) {
    return fail("anim: the entity's mesh " + quote(mesh_name) +
                " is not a glTF model with animations; only those can run an animation graph");
  }
  const AnimFull* full = std::get_if<AnimFull>(&field);
  const std::string& graph_name = full ? full->def : std::get<std::string>(field);
  auto graph = graphs.find(graph_name);
  if (graph == graphs.end()) return fail(unknown_graph_text(graph_name, graphs));
  const AnimDef& def = *graph->second;
  Result<AnimBinding> binding = bind_graph(def, graph_name, mesh_name, *model->model);
  if (!binding) return std::unexpected(binding.error());

  // Built as a local value, so a failure further down leaves nothing half done.
  AnimInstance instance;
  instance.graph_name = graph_name;
  instance.graph = graph->second;
  instance.model_name = mesh_name;
  instance.model = model->model;
  instance.binding = std::move(*binding);
  instance.state = def.start;
  if (full && full->state) {
    if (!def.states.contains(*full->state)) return fail(unknown_state_text(graph_name, *full->state, def));
    instance.state = *full->state;
  }
  if (full && full->phase) {
    if (!(std::isfinite(*full->phase) && *full->phase >= 0)) return fail("anim.phase must be 0 or more");
    instance.phase = instance.prev_phase = *full->phase;
  }
  if (full && full->fade) {
    const FadeField& f = *full->fade;
    if (!def.states.contains(f.from)) return fail(unknown_state_text(graph_name, f.from, def));
    if (!(f.total > 0 && std::isfinite(f.left))) return fail("anim.fade needs total above 0");
    instance.fade = AnimFade{f.from, f.phase, f.phase, f.total, f.left};
  }
  // Defaults go in first because set_anim_param only finds parameters that exist. Those the block
  // does not mention keep their defaults.
  instance.params = params_from_def(def);
  if (full && full->params) {
    for (const auto& [name, value] : *full->params)
      if (Status s = set_anim_param(instance, name, value); !s) return std::unexpected(s.error());
  }
  return instance;
}

AnimFull anim_block_of(const AnimInstance& instance) {
  AnimFull block;
  block.def = instance.graph_name;
  block.state = instance.state;
  // A phase that is not a number is left out: the state starts over.
  if (std::isfinite(instance.phase)) block.phase = round6(instance.phase);
  std::map<std::string, json::Value> params;
  for (const auto& [name, p] : instance.params) {
    // Triggers are written by their flag, so one that is set but not yet used is still set after
    // parsing the block.
    params.emplace(name, p.kind == ParamKind::Float ? f32_to_json(p.number) : json::Value(p.flag));
  }
  block.params = std::move(params);
  // A fade with a number that is not finite is dropped whole, and the block then shows the current
  // state alone.
  if (const std::optional<AnimFade>& f = instance.fade;
      f && std::isfinite(f->phase) && std::isfinite(f->total) && std::isfinite(f->left)) {
    block.fade = FadeField{f->from, round6(f->phase), f->total, f->left};
  }
  return block;
}

}  // namespace hv::engine
