/*
 * Moves every animated entity's graph forward by one tick and hands the resulting pose to model
 * playback. For each instance the step rebinds reloaded data, weighs the state's clips, advances
 * the phase, fires markers, runs the fade and then looks for a transition, so conditions see the
 * phase just reached. Parameters tie the parts together: they weight the clips and decide the
 * conditions, and a trigger set between steps waits there until a transition uses it up. Failures
 * become texts that are listed once.
 */
#include <algorithm>
#include <cmath>

#include "engine/anim/anim_state.h"
#include "engine/world/entity_table.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// Upper limit on how often one marker fires in a single tick, so a long dt over a very short clip
// cannot flood the event list.
constexpr double kMaxCrossings = 256;

struct Advance {
  double phase;
  double prev_phase;
};

// A state's phase after dt: the weighted length of its clips sets the
// rate, so blended clips stay in step.
void advance(const AnimStateDef& def, std::span<const ResolvedClip> clips, std::span<const float> weights, float dt,
             double& phase, double& prev_phase) {
  // The length is the weighted mean of the clips: weights 0.25 and 0.75 on clips of 1 s and 2 s
  // give 1.75 s, so at speed 1 a dt of 0.175 adds 0.1 to the phase.
  double total = 0, weighted = 0;
  const std::size_t n = std::min(weights.size(), clips.size());
  for (std::size_t k = 0; k < n; ++k) {
    total += weights[k];
    weighted += weights[k] * clips[k].length;
  }
  // Both lower bounds keep the divisions away from zero when all weights or all lengths are 0.
  const double w = std::max(total, 0.000001);
  const double length = std::max(weighted / w, 0.001);
  // A state that has just begun keeps its negative previous phase for its
  // first advance, so a marker at 0 fires.
  if (!(phase == 0 && prev_phase < 0)) prev_phase = phase;
  // A looping phase is never wrapped. Marker counting and the finished test both rely on it
  // growing past 1.
  phase += def.speed * dt / length;
  if (!def.loop) phase = std::min(phase, 1.0);
}

void fire_markers(const AnimInstance& in, EntityId entity, std::span<const ResolvedClip> clips,
                  std::span<const float> weights, bool loop, std::vector<AnimEvent>& events) {
  for (const ResolvedMarker& m : in.binding.markers) {
    std::size_t k = 0;
    while (k < clips.size() && clips[k].index != m.clip) ++k;
    // Skips markers whose clip is not in this state or is blended out; a NaN weight fails the
    // comparison and is skipped too.
    if (k == clips.size() || k >= weights.size() || !(weights[k] > 0.0001f)) continue;
    const double length = clips[k].length;
    const double t1 = in.prev_phase * length, t2 = in.phase * length;
    // Covers a stopped or backward state and a one-shot resting at 1. A clip of length 0 also ends
    // here, before the division below.
    if (t1 >= t2) continue;
    double n = 0;
    if (loop) {
      // Counts the marker times in (t1, t2] over all loops. With length 2 and a marker at 0.5,
      // going from 1.8 to 2.6 gives 1 - 0 = 1.
      n = std::floor((t2 - m.at) / length) - std::floor((t1 - m.at) / length);
      n = std::clamp(n, 0.0, kMaxCrossings);
    } else {
      n = (t1 < m.at && m.at <= t2) ? 1 : 0;
    }
    const std::string& clip_name = in.model->clips[m.clip].name;
    for (int i = 0; i < static_cast<int>(n); ++i) events.push_back(AnimEvent{entity, m.name, clip_name});
  }
}

bool compare(float a, CompareOp op, float b) {
  switch (op) {
    case CompareOp::Less: return a < b;
    case CompareOp::LessEqual: return a <= b;
    case CompareOp::Greater: return a > b;
    case CompareOp::GreaterEqual: return a >= b;
    case CompareOp::Equal: return a == b;
    case CompareOp::NotEqual: return a != b;
  }
  return false;
}

bool holds(const AnimCondition& cond, const ParamMap& params, bool finished) {
  auto param = [&](const std::string& name) -> const ParamValue* {
    auto it = params.find(name);
    return it == params.end() ? nullptr : &it->second;
  };
  if (const auto* c = std::get_if<Compare>(&cond)) {
    const ParamValue* p = param(c->param);
    // A missing or non-float parameter reads as 0, so a "less than 0.5" test holds for it.
    return compare(p && p->kind == ParamKind::Float ? p->number : 0.0f, c->op, c->value);
  }
  if (const auto* b = std::get_if<IsBool>(&cond)) {
    const ParamValue* p = param(b->param);
    return p && p->kind == ParamKind::Bool && p->flag == b->value;
  }
  if (const auto* t = std::get_if<TriggerCondition>(&cond)) {
    const ParamValue* p = param(t->param);
    return p && p->kind == ParamKind::Trigger && p->flag;
  }
  // A condition with value false holds until the state has played through once.
  return std::get<FinishedCondition>(cond).value == finished;
}

void take_transition(AnimInstance& in) {
  const bool finished = in.phase >= 1;
  for (const AnimTransition& t : in.graph->transitions) {
    // An "any" transition skips its own target, or it would restart that state while its
    // conditions hold. One that names the state may lead back to it.
    const bool applies = t.from == in.state || (t.from == "any" && t.to != in.state);
    if (!applies) continue;
    if (!std::all_of(t.when.begin(), t.when.end(), [&](const AnimCondition& c) { return holds(c, in.params, finished); }))
      continue;
    // Triggers are cleared only once the whole transition applies; otherwise they stay set for a
    // later tick.
    for (const AnimCondition& c : t.when) {
      if (const auto* tr = std::get_if<TriggerCondition>(&c)) {
        if (auto it = in.params.find(tr->param); it != in.params.end() && it->second.kind == ParamKind::Trigger)
          it->second.flag = false;
      }
    }
    // A fade already running is replaced, so the state it was fading out drops at once.
    if (t.fade > 0) {
      in.fade = AnimFade{in.state, in.phase, in.prev_phase, t.fade, t.fade};
    } else {
      in.fade.reset();
    }
    in.state = t.to;
    in.phase = 0;
    in.prev_phase = kFreshPhase;
    return;
  }
}

// Binds a reloaded graph or model; keeps the old binding on failure.
void rebind(AnimInstance& in, EntityId entity, const std::shared_ptr<const AnimDef>& graph,
            const std::shared_ptr<const asset::ImportedModel>& model, std::vector<std::string>& messages) {
  // Pointers are compared, so a reload counts as a change even if the content is equal.
  if (graph == in.graph && model == in.model) return;
  if (graph == in.failed_graph && model == in.failed_model) return;
  Result<AnimBinding> binding = bind_graph(*graph, in.graph_name, in.model_name, *model);
  if (!binding) {
    in.failed_graph = graph;
    in.failed_model = model;
    messages.push_back("anim: entity " + std::to_string(entity) + " keeps its old graph " +
                       quote(in.graph_name) + ": " + binding.error().message);
    return;
  }
  in.graph = graph;
  in.model = model;
  in.binding = std::move(*binding);
  in.failed_graph.reset();
  in.failed_model.reset();
  if (!graph->states.contains(in.state)) {
    in.state = graph->start;
    in.phase = 0;
    in.prev_phase = kFreshPhase;
    in.fade.reset();
  }
  if (in.fade && !graph->states.contains(in.fade->from)) in.fade.reset();
  // Starts from the new graph's defaults and keeps an old value only where name and kind both
  // match. Parameters the new graph lacks disappear.
  ParamMap params = params_from_def(*graph);
  for (auto& [name, value] : params) {
    auto old = in.params.find(name);
    if (old != in.params.end() && old->second.kind == value.kind) value = old->second;
  }
  in.params = std::move(params);
}

}  // namespace

void AnimState::report(std::vector<std::string>& texts) {
  for (std::string& text : texts) {
    if (reported.insert(text).second) errors.push_back(std::move(text));
  }
  texts.clear();
}

void step_anim_graphs(AnimState& state, ModelPlayback& playback, const EntityTable& entities,
                      const AssetNames& names, float dt, std::vector<AnimEvent>& events) {
  // A step of no length moves nothing and fires no marker.
  const bool moving = dt > 0 && std::isfinite(dt);
  if (!moving) dt = 0;
  std::erase_if(state.attachments, [&](const auto& item) { return !entities.position(item.first); });
  std::erase_if(state.instances, [&](const auto& item) {
    const EntityRecord* record = entities.get(item.first);
    return !record || mesh_name_of(names, *record) != item.second.model_name;
  });
  std::vector<std::string> messages;
  std::vector<float> weights;
  std::vector<PoseClip> pose;
  for (auto& [entity, in] : state.instances) {
    const AnimatedModel* model = playback.find_model(in.model_name);
    if (!model) continue;  // waits for its model to come back
    auto loaded = state.graphs.find(in.graph_name);
    // If the graph is no longer loaded, the instance goes on with the one it holds.
    rebind(in, entity, loaded != state.graphs.end() ? loaded->second : in.graph, model->model, messages);

    auto def = in.graph->states.find(in.state);
    auto clips = in.binding.states.find(in.state);
    if (def == in.graph->states.end() || clips == in.binding.states.end()) continue;
    blend_weights(def->second, in.params, weights);
    advance(def->second, clips->second, weights, dt, in.phase, in.prev_phase);
    // Must come before the fade block, which overwrites `weights`. The fading state fires no
    // markers.
    if (moving) fire_markers(in, entity, clips->second, weights, def->second.loop, events);

    if (in.fade) {
      auto fdef = in.graph->states.find(in.fade->from);
      auto fclips = in.binding.states.find(in.fade->from);
      if (fdef != in.graph->states.end() && fclips != in.binding.states.end()) {
        blend_weights(fdef->second, in.params, weights);
        advance(fdef->second, fclips->second, weights, dt, in.fade->phase, in.fade->prev_phase);
      }
      in.fade->left -= dt;
      if (in.fade->left <= 0) in.fade.reset();
    }
    // Runs after the fade's countdown, so a fade started here keeps its full time until the next
    // tick. It also runs at dt 0, so a trigger can change the state while time stands still.
    take_transition(in);
    instance_pose(in, pose);
    set_entity_pose(playback, entity, in.model_name, pose);
  }
  state.report(messages);
  prune_model_entries(playback, entities, names);
}

Status fire_anim_trigger(AnimState& state, EntityId entity, const std::string& name) {
  auto it = state.instances.find(entity);
  if (it == state.instances.end()) return fail("the entity has no anim field");
  AnimInstance& in = it->second;
  auto p = in.params.find(name);
  if (p == in.params.end()) return fail(unknown_parameter_text(in.graph_name, name, *in.graph));
  if (p->second.kind != ParamKind::Trigger) {
    return fail("parameter " + quote(name) + " of graph " + quote(in.graph_name) + " is not a trigger");
  }
  // Firing again before a transition uses the trigger has no further effect.
  p->second.flag = true;
  return {};
}

// The pointer refers to the instance's own string: it changes with the state and dangles once the
// instance is erased.
const std::string* anim_state_name(const AnimState& state, EntityId entity) {
  auto it = state.instances.find(entity);
  return it == state.instances.end() ? nullptr : &it->second.state;
}

}  // namespace hv::engine
