#include "engine/core/world_tick.h"

#include <chrono>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "engine/anim/anim_state.h"
#include "engine/anim/model_playback.h"
#include "engine/anim/motion.h"
#include "engine/core/ai_nav_tick.h"
#include "engine/core/elapsed.h"
#include "engine/core/engine.h"
#include "engine/core/sky_effects_tick.h"
#include "engine/physics/physics_step.h"
#include "engine/terrain/terrain.h"

namespace hv::engine {

namespace {

// The tick without a recorder: every call is empty and inlined away.
struct Silent {
  void enter(TickPhase, const Engine&) const {}
};
struct Told {
  TickRecorder& recorder;
  void enter(TickPhase phase, const Engine& engine) const { recorder.enter(phase, engine); }
};

// Phases that move by dt run only with a step that is above 0 and finite.
bool time_moves(float dt) { return dt > 0 && std::isfinite(dt); }

// Each posed mesh goes to its entity's own mesh id; an entity posed for the
// first time takes a freed id before a new one is added.
void upload_posed_meshes(Engine& e, std::vector<PosedMesh>& meshes) {
  // Replacements still waiting from an earlier tick (when nobody took the
  // list) are found once, so a tick costs one pass whatever the count.
  std::unordered_map<uint32_t, std::size_t> waiting;
  for (std::size_t i = 0; i < e.mesh_uploads.size(); ++i)
    if (auto* replace = std::get_if<MeshReplace>(&e.mesh_uploads[i])) waiting[replace->id] = i;
  auto replace = [&](uint32_t id, Mesh&& mesh) {
    if (auto it = waiting.find(id); it != waiting.end()) {
      std::get<MeshReplace>(e.mesh_uploads[it->second]).mesh = std::move(mesh);
    } else {
      waiting[id] = e.mesh_uploads.size();
      e.mesh_uploads.emplace_back(MeshReplace{id, std::move(mesh)});
    }
  };
  for (PosedMesh& posed : meshes) {
    if (posed.slot) {
      replace(*posed.slot, std::move(posed.mesh));
      continue;
    }
    uint32_t id = 0;
    if (!e.playback.free_slots.empty()) {
      id = e.playback.free_slots.back();
      e.playback.free_slots.pop_back();
      replace(id, std::move(posed.mesh));
    } else {
      id = e.add_mesh(std::move(posed.mesh));
    }
    if (auto it = e.playback.entries.find(posed.entity); it != e.playback.entries.end()) it->second.mesh_slot = id;
  }
}

// The animation step's new error texts are reported like every game error.
void report_anim_errors(Engine& e) {
  if (e.anim.errors.empty()) return;
  std::vector<std::string> texts = std::exchange(e.anim.errors, {});
  for (std::string& text : texts) e.report_error(std::move(text));
}

template <class Recorder>
TickTimes run_world_tick(Engine& e, const Recorder& rec) {
  using Clock = std::chrono::steady_clock;
  TickTimes times;
  e.world_stepped = false;
  const float dt = e.seconds_per_tick;
  const float step = time_moves(dt) ? dt : 0.0f;

  // Events that commands and scripts added since the last tick reach the
  // log before the lists are emptied for this one.
  rec.enter(TickPhase::RecordEvents, e);
  collect_system_events(e);
  e.event_log.collect(e.tick_events, e.tick);
  rec.enter(TickPhase::ClearLists, e);
  e.tick_events.stat.clear();
  e.tick_events.nav.clear();
  e.tick_events.ai.clear();
  e.tick_events.anim.clear();
  e.tick_events.sky.clear();
  e.event_log.cursors = {};

  // The sky and the weather's emitter; stats and effects, skipped when no
  // entity has any; particles, skipped when there are no emitters.
  rec.enter(TickPhase::Sky, e);
  step_sky(e, dt);
  rec.enter(TickPhase::Weather, e);
  step_weather_emitter(e);
  if (!e.effects.records.empty()) {
    rec.enter(TickPhase::Stats, e);
    step_effects(e, step);
  }
  if (!e.particles.emitters.empty()) {
    rec.enter(TickPhase::Particles, e);
    step_particles(e, dt);
  }

  // The world waits for its ground while a configured terrain is built:
  // no physics, AI or navigation, but everything else goes on.
  const bool pending = e.terrain.pending();
  const auto physics_start = Clock::now();
  if (!pending) {
    rec.enter(TickPhase::Physics, e);
    step_physics(e.physics, e.entities, e.mesh_shapes, e.seconds_per_tick);
  }
  times.physics_ms = ms_since(physics_start);

  if (!pending) {
    // Navigation takes the static geometry that this step changed.
    const StaticChanges changes = take_static_changes(e);
    rec.enter(TickPhase::Ai, e);
    const auto ai_start = Clock::now();
    step_ai(e);
    times.ai_ms = ms_since(ai_start);
    rec.enter(TickPhase::Nav, e);
    const auto nav_start = Clock::now();
    step_navigation(e, changes);
    times.nav_ms = ms_since(nav_start);
  }

  const auto animation_start = Clock::now();
  // Motion, graphs, skinning and attachments each work on their own parts
  // of the engine, handed to them alone for their phase.
  if (!e.motion.runners.empty() && time_moves(dt)) {
    rec.enter(TickPhase::Motion, e);
    step_motion(e.motion, e.entities, dt);
  }
  if (!e.anim.instances.empty()) {
    rec.enter(TickPhase::Animation, e);
    step_anim_graphs(e.anim, e.playback, e.entities, e.asset_names, step, e.tick_events.anim);
  }
  if (!e.playback.entries.empty()) {
    rec.enter(TickPhase::Skinning, e);
    prune_model_entries(e.playback, e.entities, e.asset_names);
    std::vector<PosedMesh> posed = pose_models(e.playback, step);
    upload_posed_meshes(e, posed);
  }
  if (!e.anim.attachments.empty()) {
    rec.enter(TickPhase::Attachments, e);
    std::vector<std::string> messages;
    place_attachments(e.anim.attachments, e.playback, e.entities, e.asset_names, e.tick_events.anim, messages);
    e.anim.report(messages);
  }
  report_anim_errors(e);

  rec.enter(TickPhase::FinalEvents, e);
  collect_system_events(e);
  e.event_log.collect(e.tick_events, e.tick);
  times.animation_ms = ms_since(animation_start);
  return times;
}

}  // namespace

TickTimes tick_world(Engine& engine) { return run_world_tick(engine, Silent{}); }

TickTimes tick_world(Engine& engine, TickRecorder& recorder) { return run_world_tick(engine, Told{recorder}); }

}  // namespace hv::engine
