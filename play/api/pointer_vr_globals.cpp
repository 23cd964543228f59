// The pointer and headset globals: mouse_position, mouse_ray and vr. They
// read the tick's pointer, camera and VR record; none of them fails.

#include <cmath>
#include <optional>

#include "engine/camera/pointer_ray.h"
#include "engine/core/engine.h"
#include "engine/math/rotation.h"
#include "engine/physics/pose_math.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/script/host_records.h"

namespace hv::play::api {
namespace {

using engine::Vec3;

// Tells scripts where the player points and how the headset and hands are posed. The pointer
// globals get the cursor through pointer_of, vr gets its record from the script state, and all
// three return no values when that source is absent, so a script can tell "nothing there" from a
// position at zero. Tables are filled by set_fields; pose_table builds a pose and hand_table adds
// trigger and stick fields to one. A failure while building a value travels back as a VmResult
// error, and the half-built table is never pushed.
struct Pointer {
  engine::Vec2 at;
  float aspect = 0;
};

// The pointer over the game view, none off it or outside a run.
std::optional<Pointer> pointer_of(luau::Vm& vm) {
  engine::Engine* world = lent_engine(vm);
  if (!world || !world->input.cursor) return std::nullopt;
  return Pointer{*world->input.cursor, world->input.view_aspect};
}

// Stores each named value in `table`; the first failure is the call's.
VmResult<void> set_fields(luau::Vm& vm, const luau::Value& table,
                          std::initializer_list<std::pair<const char*, VmResult<luau::Value>>> fields) {
  // The braced list is evaluated before this loop starts, so a value that could not be made
  // arrives here as an error inside its pair. Entries ahead of it are already stored by then,
  // which is why callers drop the table on failure.
  for (const auto& [name, value] : fields) {
    if (!value) return std::unexpected(value.error());
    if (auto r = vm.raw_set(table, luau::Value::string(name), *value); !r) return r;
  }
  return {};
}

// The three direction fields are the unit axes turned by the rotation. With no rotation, forward
// is (0, 0, -1), up is (0, 1, 0) and right is (1, 0, 0).
VmResult<luau::Value> pose_table(luau::Vm& vm, Vec3 position, engine::Quat rotation) {
  std::array<float, 3> degrees = engine::quat_to_euler_degrees(rotation);
  luau::Value pose = vm.new_table(0, 8);
  auto done = set_fields(vm, pose,
                         {{"position", vec3_value(vm, position)},
                          {"forward", vec3_value(vm, engine::rotate(rotation, {0, 0, -1}))},
                          {"up", vec3_value(vm, engine::rotate(rotation, {0, 1, 0}))},
                          {"right", vec3_value(vm, engine::rotate(rotation, {1, 0, 0}))},
                          {"rotation", vec3_value(vm, {degrees[0], degrees[1], degrees[2]})}});
  if (!done) return std::unexpected(done.error());
  return pose;
}

VmResult<luau::Value> hand_table(luau::Vm& vm, Vec3 position, engine::Quat rotation, float trigger, float previous,
                                 engine::Vec2 stick) {
  auto hand = pose_table(vm, position, rotation);
  if (!hand) return hand;
  // Half travel counts as held, 0.5 included. Going from 0.4 to 0.6 gives held and pressed, 0.6 to
  // 0.7 gives held alone, and 0.6 to 0.4 gives released; pressed and released can't both be true.
  const bool held = trigger >= 0.5f, was_held = previous >= 0.5f;
  // These go into the pose table itself, so a script reads hand.position and hand.trigger side by
  // side.
  auto done = set_fields(vm, *hand,
                         {{"trigger", luau::Value::number(trigger)},
                          {"held", luau::Value::boolean(held)},
                          {"pressed", luau::Value::boolean(held && !was_held)},
                          {"released", luau::Value::boolean(!held && was_held)},
                          {"stick", vec3_value(vm, {stick.x, stick.y, 0})}});
  if (!done) return std::unexpected(done.error());
  return hand;
}

VmResult<int> g_mouse_position(Call& c) {
  std::optional<Pointer> pointer = pointer_of(c.vm());
  if (!pointer) return 0;
  return push_vec3(c, {pointer->at.x, pointer->at.y, 0});
}

VmResult<int> g_mouse_ray(Call& c) {
  luau::Vm& vm = c.vm();
  std::optional<Pointer> pointer = pointer_of(vm);
  if (!pointer) return 0;
  const engine::Camera& camera = script_camera(vm);
  luau::Value ray = vm.new_table(0, 2);
  auto done = set_fields(vm, ray,
                         {{"origin", vec3_value(vm, camera.position)},
                          {"dir", vec3_value(vm, engine::pointer_direction(camera, pointer->at, pointer->aspect))}});
  if (!done) return std::unexpected(done.error());
  c.push(ray);
  return 1;
}

VmResult<int> g_vr(Call& c) {
  luau::Vm& vm = c.vm();
  // The record is copied, so the borrow ends with this statement and none is held while the tables
  // below are made.
  std::optional<VrInput> record = script_state(vm).read()->vr;
  if (!record) return 0;
  const VrInput& v = *record;
  luau::Value out = vm.new_table(0, 4);
  if (auto r = vm.raw_set(out, luau::Value::string("simulated"), luau::Value::boolean(v.simulated)); !r)
    return std::unexpected(r.error());
  auto head = pose_table(vm, v.head_position, v.head_rotation);
  if (!head) return std::unexpected(head.error());
  if (auto r = vm.raw_set(out, luau::Value::string("head"), *head); !r) return std::unexpected(r.error());
  // An untracked hand gets no key at all, so scripts read nil for it and must test before using
  // its fields.
  if (v.left_tracked) {
    // carried holds the earlier trigger values, left at 0 and right at 1; swapping them would mix
    // up the hands' pressed and released edges.
    auto done = set_fields(
        vm, out,
        {{"left", hand_table(vm, v.left_position, v.left_rotation, v.left_trigger, v.carried[0], v.left_stick)}});
    if (!done) return std::unexpected(done.error());
  }
  if (v.right_tracked) {
    auto done = set_fields(
        vm, out,
        {{"right", hand_table(vm, v.right_position, v.right_rotation, v.right_trigger, v.carried[1], v.right_stick)}});
    if (!done) return std::unexpected(done.error());
  }
  c.push(out);
  return 1;
}

}  // namespace

void add_pointer_vr_globals(GlobalRows& globals) {
  globals.add({
      {"mouse_ray", "mouse_ray() -> #{origin, dir} | ()", g_mouse_ray},
      {"mouse_position", "mouse_position() -> Vec3 | ()", g_mouse_position},
      {"vr", "vr() -> #{simulated, head, left, right} | ()", g_vr},
  });
}

}  // namespace hv::play::api
