#include "play/script/world_lending.h"

#include <utility>

#include "engine/core/engine.h"
#include "engine/terrain/terrain_edit.h"
#include "play/script/script_host.h"

namespace hv::play {

void LentEngineDelete::operator()(engine::Engine* engine) const { delete engine; }

namespace {

// The parts that go over and come back by exchange, the same pairs both ways.
void exchange_parts(engine::Engine& a, engine::Engine& b) {
  using std::swap;
  swap(a.asset_names, b.asset_names);
  swap(a.assets, b.assets);
  swap(a.mesh_shapes, b.mesh_shapes);
  swap(a.mesh_uploads, b.mesh_uploads);
  swap(a.tables, b.tables);
  swap(a.language, b.language);
  swap(a.physics, b.physics);
  swap(a.sky, b.sky);
  swap(a.effects, b.effects);
  swap(a.particles, b.particles);
  swap(a.nav, b.nav);
  swap(a.ai, b.ai);
  swap(a.audio, b.audio);
  swap(a.sound_attachments, b.sound_attachments);
  swap(a.anim, b.anim);
  swap(a.motion, b.motion);
  swap(a.playback, b.playback);
  swap(a.ui, b.ui);
  swap(a.tick_events, b.tick_events);
}

// The physics step's contacts (character contacts among them) as notices;
// a side without an entity is the player's capsule.
std::vector<ContactNotice> take_contacts(engine::PhysicsWorld& physics) {
  std::vector<ContactNotice> out;
  out.reserve(physics.collision_records.size());
  for (const engine::CollisionRecord& r : physics.collision_records) out.push_back({r.a, r.b, r.started});
  physics.collision_records.clear();
  return out;
}

}  // namespace

bool sample_script_input(BorrowCell<ScriptState>& cell, engine::Engine& engine, LoanInputs inputs) {
  auto state = cell.write();
  if (state->lent) return false;
  if (!state->world) state->world.reset(new engine::Engine());
  engine::Engine& w = *state->world;
  // 1, 2: taken; the lent Engine's own empty table and default input are
  // the placeholders.
  std::swap(w.entities, engine.entities);
  std::swap(w.input, engine.input);
  // 3: copied.
  w.camera = engine.camera;
  // 4: the tick's headset, keeping what the last record carried.
  std::optional<VrInput> vr = sample_vr_input(inputs.headset, state->vr_sim, w.camera, w.input);
  if (vr && state->vr) vr->carried = state->vr->carried;
  state->vr = vr;
  // 5.
  w.lighting = engine.lighting;
  w.tick = engine.tick;
  w.seconds_per_tick = engine.seconds_per_tick;
  w.time = engine.time;
  w.time_scale = engine.time_scale;
  w.project_root = engine.project_root;
  // 6: what scripts ask of the ground, by shared read-only handles.
  engine::share_terrain_view(w.terrain, engine.terrain);
  // 7.
  exchange_parts(engine, w);
  state->contacts = take_contacts(w.physics);
  state->clicked_buttons = std::move(inputs.clicked_buttons);
  state->lent = true;
  return true;
}

void return_script_world(BorrowCell<ScriptState>& cell, engine::Engine& engine) {
  auto state = cell.write();
  if (!state->lent || !state->world) return;
  engine::Engine& w = *state->world;
  std::swap(w.entities, engine.entities);
  w.entities.clear();
  std::swap(w.input, engine.input);
  engine.camera = w.camera;
  engine.lighting = w.lighting;
  if (w.time_scale >= 0.1f && w.time_scale <= 16.0f) engine.time_scale = w.time_scale;
  exchange_parts(engine, w);
  engine::release_terrain_view(w.terrain);
  // What engine operations logged on the lent Engine during the run.
  for (engine::EventRecord& r : w.event_log.ring) engine.event_log.push(std::move(r.event), engine.tick);
  w.event_log.ring.clear();
  for (std::string& e : w.recent_errors) {
    engine.recent_errors.push_back(std::move(e));
    if (engine.recent_errors.size() > engine::kRecentErrorLimit) engine.recent_errors.erase(engine.recent_errors.begin());
  }
  w.recent_errors.clear();
  state->lent = false;
}

engine::Engine* lent_world(const BorrowCell<ScriptState>& cell) {
  auto state = cell.read();
  return state->lent ? state->world.get() : nullptr;
}

WorldLoan::WorldLoan(BorrowCell<ScriptState>& state, engine::Engine& engine, LoanInputs inputs)
    : state_(state), engine_(engine) {
  owns_ = sample_script_input(state_, engine_, std::move(inputs));
}

WorldLoan::~WorldLoan() {
  if (owns_) return_script_world(state_, engine_);
}

void run_scripts_for_tick(ScriptHost& host, engine::Engine& engine, float dt, LoanInputs inputs) {
  WorldLoan loan(*host.state, engine, std::move(inputs));
  host.run_frame(dt);
}

}  // namespace hv::play
