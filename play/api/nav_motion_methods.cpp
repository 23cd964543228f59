// The entity methods that steer the entity's navigation agent and play
// motion clips on its transform. The navigation and motion texts already
// name the method where they need to.

#include <string>

#include "engine/anim/motion.h"
#include "engine/core/engine.h"
#include "engine/nav/nav_agent.h"
#include "play/api/entity_api.h"

namespace hv::play::api {
namespace {

// Runs a change of the entity's agent after the live-entity check.
template <class Op>
VmResult<int> agent_change(Call& c, engine::EntityId id, std::string_view method, Op op) {
  // A failed check ends the call before any borrow is taken, so op can rely on *world holding an
  // engine.
  auto world = live_entity(c.vm(), id, method);
  if (!world) return std::unexpected(world.error());
  // The write borrow lives only inside this lambda. It ends when the lambda returns, so the
  // failure text below becomes a VM error with the script state already released.
  Status done = [&] {
    auto borrow = script_state(c.vm()).write();
    return op((*world)->nav.agents);
  }();
  if (!done) return luau::vm_fail(done.error().message);
  return 0;
}

VmResult<int> method_move_to(Call& c, engine::EntityId id) {
  auto point = method_vec3(c, 1);
  if (!point) return std::unexpected(point.error());
  return agent_change(c, id, "move_to", [&](engine::NavAgents& a) { return engine::nav_move_to(a, id, *point); });
}

// Arguments are converted left to right before the agents are touched, so a bad entity is reported
// ahead of a bad distance and neither changes anything. Index 1 is the first argument after the
// entity itself, which arrives as id.
VmResult<int> method_follow(Call& c, engine::EntityId id) {
  auto other = method_entity(c, 1);
  if (!other) return std::unexpected(other.error());
  auto distance = method_number(c, 2);
  if (!distance) return std::unexpected(distance.error());
  return agent_change(c, id, "follow",
                      [&](engine::NavAgents& a) { return engine::nav_follow(a, id, *other, float(*distance)); });
}

VmResult<int> method_stop_moving(Call& c, engine::EntityId id) {
  return agent_change(c, id, "stop_moving", [&](engine::NavAgents& a) { return engine::nav_stop_moving(a, id); });
}

// This reader does not fail: no engine, a removed entity and an entity without an agent state all
// leave the initial "none". The name is a std::string filled under the read borrow, so it can be
// pushed after the borrow ends.
VmResult<int> method_nav_state(Call& c, engine::EntityId id) {
  engine::Engine* world = lent_engine(c.vm());
  std::string name = "none";
  {
    auto borrow = script_state(c.vm()).read();
    if (world && world->entities.get(id))
      if (auto state = engine::nav_agent_state(world->nav.agents, id)) name = engine::nav_state_name(*state);
  }
  return push_string(c, name);
}

VmResult<int> method_play_motion(Call& c, engine::EntityId id) {
  auto clip = method_string(c, 1);
  if (!clip) return std::unexpected(clip.error());
  double speed = 1;
  if (c.count() >= 2) {
    auto s = read_number(c, 2);
    if (!s) return std::unexpected(s.error());
    speed = *s;
  }
  engine::Engine* world = lent_engine(c.vm());
  Status done = [&]() -> Status {
    auto borrow = script_state(c.vm()).write();
    // The missing engine is reported from inside the lambda so that it leaves by the same path as
    // a failure of play_motion itself.
    if (!world) return fail("no entity " + std::to_string(id));
    return engine::play_motion(world->motion, id, *clip, float(speed), world->entities);
  }();
  if (!done) return luau::vm_fail(done.error().message);
  return 0;
}

// Stopping reports no error: without an engine there is nothing to erase, and the call returns no
// values either way.
VmResult<int> method_stop_motion(Call& c, engine::EntityId id) {
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  if (world) world->motion.runners.erase(id);
  return 0;
}

}  // namespace

void add_nav_motion_methods(EntityMethodRows& methods) {
  methods.add({
      {"move_to", "e.move_to(pos)", method_move_to},
      {"follow", "e.follow(other, distance)", method_follow},
      {"stop_moving", "e.stop_moving()", method_stop_moving},
      {"nav_state", "e.nav_state() -> string", method_nav_state},
      {"play_motion", "e.play_motion(name, speed?) or play_motion(entity, name)", method_play_motion},
      {"stop_motion", "e.stop_motion() or stop_motion(entity)", method_stop_motion},
  });
}

}  // namespace hv::play::api
