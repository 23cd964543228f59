#include "play/script/world_lending.h"

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "audio/engine/audio_engine.h"
#include "engine/anim/anim_state.h"
#include "engine/anim/model_playback.h"
#include "engine/anim/motion.h"
#include "engine/core/engine.h"
#include "engine/net/net_session.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_edit.h"
#include "play/script/script_host.h"

namespace hv::play {

void LentEngineDelete::operator()(engine::Engine* engine) const { delete engine; }

namespace {

using engine::Engine;

// How one part of the Engine goes to the scripts while they run.
enum class PartLoan : uint8_t {
  Taken,      // moved to the lent Engine; the real one keeps the lent one's empty value until it comes back
  Copied,     // the lent Engine gets a copy; what scripts may change is written back on return
  Exchanged,  // swapped with the lent Engine's value there and back, the same pairs both ways
  NotLent,    // stays with the real Engine; the lent one keeps its own
};

template <auto Member, PartLoan How>
struct EnginePart {
  static constexpr auto member = Member;
  static constexpr PartLoan loan = How;
};

// The parts that live apart from the Engine are reached through its
// references, which no member pointer can name.
engine::Terrain& terrain_part(Engine& e) { return e.terrain; }
audio::AudioEngine& audio_part(Engine& e) { return e.audio; }
std::vector<audio::SoundAttachment>& sound_attachments_part(Engine& e) { return e.sound_attachments; }
engine::AnimState& anim_part(Engine& e) { return e.anim; }
engine::MotionState& motion_part(Engine& e) { return e.motion; }
engine::ModelPlayback& playback_part(Engine& e) { return e.playback; }
engine::NetSession& net_part(Engine& e) { return e.net; }

// The member a table entry names, in `e`.
template <class Member>
decltype(auto) part_of(Engine& e, Member member) {
  if constexpr (std::is_member_object_pointer_v<Member>) return (e.*member);
  else return member(e);
}

// Every member of the Engine, the fields in declaration order, then the
// parts that live apart in theirs, with how it is lent.
using EngineLoan = std::tuple<
    EnginePart<&Engine::entities, PartLoan::Taken>,
    EnginePart<&Engine::asset_names, PartLoan::Exchanged>,
    EnginePart<&Engine::assets, PartLoan::Exchanged>,
    EnginePart<&Engine::mesh_shapes, PartLoan::Exchanged>,
    EnginePart<&Engine::mesh_uploads, PartLoan::Exchanged>,
    EnginePart<&Engine::tables, PartLoan::Exchanged>,
    EnginePart<&Engine::language, PartLoan::Exchanged>,
    EnginePart<&Engine::physics, PartLoan::Exchanged>,
    EnginePart<&Engine::lighting, PartLoan::Copied>,
    EnginePart<&Engine::sky, PartLoan::Exchanged>,
    EnginePart<&Engine::effects, PartLoan::Exchanged>,
    EnginePart<&Engine::particles, PartLoan::Exchanged>,
    EnginePart<&Engine::nav, PartLoan::Exchanged>,
    EnginePart<&Engine::ai, PartLoan::Exchanged>,
    EnginePart<&Engine::input, PartLoan::Taken>,
    // Released by the world tick after the scripts; scripts see the input.
    EnginePart<&Engine::pending_key_releases, PartLoan::NotLent>,
    EnginePart<&Engine::pending_mouse_releases, PartLoan::NotLent>,
    EnginePart<&Engine::pending_pad_releases, PartLoan::NotLent>,
    // The simulation's, for the one command it runs; a command a script
    // runs presses at once on the lent Engine.
    EnginePart<&Engine::command_presses, PartLoan::NotLent>,
    EnginePart<&Engine::camera, PartLoan::Copied>,
    EnginePart<&Engine::view_width, PartLoan::NotLent>,
    EnginePart<&Engine::view_height, PartLoan::NotLent>,
    EnginePart<&Engine::ui, PartLoan::Exchanged>,
    // What engine operations log on the lent Engine is handed over on return.
    EnginePart<&Engine::event_log, PartLoan::NotLent>,
    EnginePart<&Engine::tick_events, PartLoan::Exchanged>,
    EnginePart<&Engine::recent_errors, PartLoan::NotLent>,
    EnginePart<&Engine::project_root, PartLoan::Copied>,
    EnginePart<&Engine::screenshots_dir, PartLoan::NotLent>,
    EnginePart<&Engine::tick, PartLoan::Copied>,
    EnginePart<&Engine::seconds_per_tick, PartLoan::Copied>,
    EnginePart<&Engine::time, PartLoan::Copied>,
    EnginePart<&Engine::time_scale, PartLoan::Copied>,
    // The simulation thread's own budgets and marks.
    EnginePart<&Engine::planning_cap_ms, PartLoan::NotLent>,
    EnginePart<&Engine::terrain_budget_ms, PartLoan::NotLent>,
    EnginePart<&Engine::world_stepped, PartLoan::NotLent>,
    EnginePart<&Engine::quit_requested, PartLoan::NotLent>,
    // Scripts read the ground through shared read-only handles instead.
    EnginePart<&terrain_part, PartLoan::NotLent>,
    EnginePart<&audio_part, PartLoan::Exchanged>,
    EnginePart<&sound_attachments_part, PartLoan::Exchanged>,
    EnginePart<&anim_part, PartLoan::Exchanged>,
    EnginePart<&motion_part, PartLoan::Exchanged>,
    EnginePart<&playback_part, PartLoan::Exchanged>,
    // The script networking functions act on the engine's own session.
    EnginePart<&net_part, PartLoan::Exchanged>>;

// The Engine decomposed into its members: this stops compiling when a
// member is added to or taken from the Engine's fields, until the names
// here and the table above follow.
using EngineMembers = decltype([](Engine& e) {
  engine::EngineFields& fields = e;
  auto& [entities, asset_names, assets, mesh_shapes, mesh_uploads, tables, language, physics, lighting, sky, effects,
         particles, nav, ai, input, pending_key_releases, pending_mouse_releases, pending_pad_releases,
         command_presses, camera, view_width, view_height, ui, event_log, tick_events, recent_errors, project_root,
         screenshots_dir, tick, seconds_per_tick, time, time_scale, planning_cap_ms, terrain_budget_ms, world_stepped,
         quit_requested] = fields;
  return std::tie(entities, asset_names, assets, mesh_shapes, mesh_uploads, tables, language, physics, lighting, sky,
                  effects, particles, nav, ai, input, pending_key_releases, pending_mouse_releases,
                  pending_pad_releases, command_presses, camera, view_width, view_height, ui, event_log, tick_events,
                  recent_errors, project_root, screenshots_dir, tick, seconds_per_tick, time, time_scale,
                  planning_cap_ms, terrain_budget_ms, world_stepped, quit_requested, e.terrain, e.audio,
                  e.sound_attachments, e.anim, e.motion, e.playback, e.net);
}(std::declval<Engine&>()));
// Beside its fields the Engine holds the owner of its parts and the seven
// references above; one more stops this compiling.
static_assert(sizeof(Engine) == sizeof(engine::EngineFields) + 8 * sizeof(void*),
              "a part of the Engine that lives apart needs its statement in EngineLoan and EngineMembers");

template <class P>
using EnginePartType = std::remove_reference_t<decltype(part_of(std::declval<Engine&>(), P::member))>;

template <class A, class B>
constexpr bool same_engine_part() {
  if constexpr (std::is_same_v<decltype(A::member), decltype(B::member)>) return A::member == B::member;
  else return false;
}

template <class Table>
struct EngineLoanTable;
template <class... P>
struct EngineLoanTable<std::tuple<P...>> {
  using Refs = std::tuple<EnginePartType<P>&...>;
  template <class Q>
  static constexpr int times_stated() {
    return (0 + ... + int(same_engine_part<Q, P>()));
  }
  static constexpr bool each_once = ((times_stated<P>() == 1) && ...);

  // Calls f(member) for each part lent as How, in table order.
  template <PartLoan How, class F>
  static void each(F&& f) {
    (visit<How, P>(f), ...);
  }
  template <PartLoan How, class Q, class F>
  static void visit(F& f) {
    if constexpr (Q::loan == How) f(Q::member);
  }
};

using EngineLoans = EngineLoanTable<EngineLoan>;
static_assert(std::is_same_v<EngineLoans::Refs, EngineMembers>,
              "every member of the Engine needs its statement in EngineLoan, in declaration order");
static_assert(EngineLoans::each_once, "a member of the Engine is stated twice in EngineLoan");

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
  // The lent Engine's own empty values are the placeholders of the taken
  // parts.
  EngineLoans::each<PartLoan::Taken>([&](auto part) { std::swap(part_of(w, part), part_of(engine, part)); });
  EngineLoans::each<PartLoan::Copied>([&](auto part) { part_of(w, part) = part_of(engine, part); });
  // The tick's headset, keeping what the last record carried.
  std::optional<VrInput> vr = sample_vr_input(inputs.headset, state->vr_sim, w.camera, w.input);
  if (vr && state->vr) vr->carried = state->vr->carried;
  state->vr = vr;
  // What scripts ask of the ground, by shared read-only handles.
  engine::share_terrain_view(w.terrain, engine.terrain);
  EngineLoans::each<PartLoan::Exchanged>([&](auto part) { std::swap(part_of(w, part), part_of(engine, part)); });
  state->contacts = take_contacts(w.physics);
  state->clicked_buttons = std::move(inputs.clicked_buttons);
  state->lent = true;
  return true;
}

void return_script_world(BorrowCell<ScriptState>& cell, engine::Engine& engine) {
  auto state = cell.write();
  if (!state->lent || !state->world) return;
  engine::Engine& w = *state->world;
  EngineLoans::each<PartLoan::Taken>([&](auto part) { std::swap(part_of(w, part), part_of(engine, part)); });
  w.entities.clear();
  // Of the copied parts, what scripts may set comes back.
  engine.camera = w.camera;
  engine.lighting = w.lighting;
  if (w.time_scale >= 0.1f && w.time_scale <= 16.0f) engine.time_scale = w.time_scale;
  EngineLoans::each<PartLoan::Exchanged>([&](auto part) { std::swap(part_of(w, part), part_of(engine, part)); });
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
  // This tick's triggers are what the next tick's pressed and released
  // compare with.
  if (auto state = host.state->write(); state->vr) state->vr->carried = {state->vr->left_trigger, state->vr->right_trigger};
}

}  // namespace hv::play
