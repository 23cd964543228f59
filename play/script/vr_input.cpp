/*
 * Builds the tick's VR record and carries out the command that changes how that record is
 * simulated. A headset record passes through almost as it is; otherwise head, hands, sticks and
 * triggers are derived from camera, keys and mouse, with the stored hand overrides laid on top.
 * The command edits a copy of the simulation state, recomputes the record through the same
 * sampling function, then stores both and answers in JSON. Rotations share one convention
 * throughout: a pose points along its -Z axis, with +Y up.
 */
#include "play/script/vr_input.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/camera/pointer_ray.h"
#include "engine/desc/number_forms.h"
#include "engine/input_names/input_names.h"
#include "engine/math/rotation.h"
#include "engine/physics/pose_math.h"
#include "json/text/writer.h"

namespace hv::play {

namespace {

using engine::Quat;
using engine::Vec2;
using engine::Vec3;

// Takes lower-case letters only and relies on letter codes running on from kA: 'd' gives kA + 3.
constexpr engine::KeyCode key_of(char letter) { return engine::KeyCode(engine::keys::kA + (letter - 'a')); }

float held(const engine::InputState& in, engine::KeyCode key) { return in.keys_held.test(key) ? 1.0f : 0.0f; }
float held(const engine::InputState& in, engine::MouseCode button) { return in.mouse_held.contains(button) ? 1.0f : 0.0f; }

std::string value_text(const json::Value& v) { return json::to_text(v); }

}  // namespace

Quat look_rotation(Vec3 d) {
  const float len = engine::length(d);
  // Leaves before the division by the length below; a length that overflows to infinity ends here
  // too.
  if (!(std::isfinite(len) && len > 0)) return Quat{};
  d = d * (1.0f / len);
  Vec3 side = engine::cross(d, Vec3{0, 1, 0});
  // With d of unit length, side's length is the sine of the angle between d and the vertical, so
  // this catches directions within about 0.06 degrees of straight up or down. Normalizing so short
  // a vector would be unstable, so X serves as side: for d = (0, 1, 0), up becomes (0, 0, 1).
  if (engine::dot(side, side) < 1e-6f) {
    side = Vec3{1, 0, 0};
  } else {
    side = engine::normalize(side);
  }
  const Vec3 up = engine::cross(side, d);
  return engine::quat_from_basis(side, up, -d);
}

std::optional<VrInput> sample_vr_input(const std::optional<VrInput>& headset, const VrSim& sim,
                                       const engine::Camera& camera, const engine::InputState& input) {
  // A headset wins even while simulation is on, so hand overrides have no effect on its record.
  // Carried values are cleared here, and callers copy them over from the record being replaced.
  if (headset) {
    VrInput out = *headset;
    out.simulated = false;
    out.carried = {};
    return out;
  }
  if (!sim.simulate) return std::nullopt;
  VrInput out;
  // Unit quaternions take half angles: a yaw of 90 degrees gives (0, 0.707, 0, 0.707).
  const Quat yaw{0, std::sin(camera.yaw / 2), 0, std::cos(camera.yaw / 2)};
  const Quat pitch{std::sin(camera.pitch / 2), 0, 0, std::cos(camera.pitch / 2)};
  out.head_rotation = engine::quat_mul(yaw, pitch);
  out.head_position = camera.position;
  const Vec3 forward = engine::rotate(out.head_rotation, {0, 0, -1});
  const Vec3 up = engine::rotate(out.head_rotation, {0, 1, 0});
  const Vec3 right = engine::rotate(out.head_rotation, {1, 0, 0});
  // The right hand aims where the pointer points, as a click there would.
  const Vec3 aim = input.cursor ? engine::pointer_direction(camera, *input.cursor, input.view_aspect) : forward;
  // Offsets follow the head's own axes, so the hands turn with the view. For a camera at the
  // origin looking along -Z, the right hand rests at (0.22, -0.25, -0.35).
  const Vec3 hand_base = camera.position + forward * 0.35f - up * 0.25f;
  // Each override stands alone: a hand with only its position set stays there while its rotation
  // still follows the camera.
  out.left_position = sim.left.position_set ? sim.left.position : hand_base - right * 0.22f;
  out.left_rotation = sim.left.rotation_set ? sim.left.rotation : look_rotation(forward);
  out.right_position = sim.right.position_set ? sim.right.position : hand_base + right * 0.22f;
  out.right_rotation = sim.right.rotation_set ? sim.right.rotation : look_rotation(aim);
  out.left_tracked = out.right_tracked = true;
  // Opposite keys cancel to 0, and D with W gives (1, 1), which is not scaled back to length 1.
  out.left_stick = sim.left.stick_set ? sim.left.stick
                                      : Vec2{held(input, key_of('d')) - held(input, key_of('a')),
                                             held(input, key_of('w')) - held(input, key_of('s'))};
  out.right_stick = sim.right.stick_set ? sim.right.stick
                                        : Vec2{held(input, engine::keys::kRight) - held(input, engine::keys::kLeft),
                                               held(input, engine::keys::kUp) - held(input, engine::keys::kDown)};
  // The buttons are crossed: the left mouse button pulls the right trigger, the hand that aims at
  // the pointer.
  out.left_trigger = sim.left.trigger_set ? sim.left.trigger : held(input, engine::kMouseRight);
  out.right_trigger = sim.right.trigger_set ? sim.right.trigger : held(input, engine::kMouseLeft);
  out.simulated = true;
  return out;
}

Result<Vec3> vec3_arg(const json::Value& value, std::string_view path) {
  if (value.is_array() && value.size() == 3 && value[0].is_number() && value[1].is_number() && value[2].is_number())
    return Vec3{float(value[0].as_double()), float(value[1].as_double()), float(value[2].as_double())};
  return fail(std::string(path) + " takes [x, y, z], not " + value_text(value));
}

namespace {

// Writes into h field by field, so a refusal halfway leaves h partly changed. The caller must pass
// a copy it can drop.
Status pose_hand(std::string_view hand, const json::Value& obj, HandOverride& h) {
  const std::string name(hand);
  if (!obj.is_object()) return fail(name + " takes an object like {\"aim\": [0, 1, -5], \"trigger\": 1}");
  std::vector<std::string_view> keys;
  for (const json::Member& m : obj.members()) keys.push_back(m.name());
  // Sorted so that the refusal names the alphabetically first unknown key, whatever order the
  // object lists them in.
  std::sort(keys.begin(), keys.end());
  for (std::string_view k : keys) {
    if (k != "position" && k != "rotation" && k != "aim" && k != "trigger" && k != "stick")
      return fail(name + "." + std::string(k) +
                  " is not a hand field: use position, rotation, aim, trigger or stick");
  }
  if (const json::Value* p = obj.find("position")) {
    auto v = vec3_arg(*p, name + ".position");
    if (!v) return std::unexpected(v.error());
    h.position_set = true;
    h.position = *v;
  }
  const json::Value* rotation = obj.find("rotation");
  const json::Value* aim = obj.find("aim");
  if (rotation && aim) return fail(name + ": give rotation or aim, not both");
  if (rotation) {
    auto v = vec3_arg(*rotation, name + ".rotation");
    if (!v) return std::unexpected(v.error());
    h.rotation_set = true;
    h.rotation = engine::quat_from_euler_degrees({v->x, v->y, v->z});
  }
  if (aim) {
    auto v = vec3_arg(*aim, name + ".aim");
    if (!v) return std::unexpected(v.error());
    // The position may come from this object, which is why it is read first, or from an earlier
    // command. The aim is turned into a rotation once, so moving the hand later does not re-aim
    // it.
    if (!h.position_set)
      return fail(name + ".aim needs " + name + ".position, to know where the hand points from");
    h.rotation_set = true;
    h.rotation = look_rotation(*v - h.position);
  }
  if (const json::Value* t = obj.find("trigger")) {
    const double d = t->is_number() ? t->as_double() : -1;
    // Written as a negated range so that NaN is refused as well. Out-of-range triggers are
    // refused, whereas stick axes are clamped: 2.5 becomes 1.
    if (!t->is_number() || !(d >= 0 && d <= 1)) return fail(name + ".trigger takes 0 to 1, not " + value_text(*t));
    h.trigger_set = true;
    h.trigger = float(d);
  }
  if (const json::Value* s = obj.find("stick")) {
    if (!(s->is_array() && s->size() == 2 && (*s)[0].is_number() && (*s)[1].is_number()))
      return fail(name + ".stick takes [x, y], each -1 to 1, not " + value_text(*s));
    h.stick_set = true;
    h.stick = {std::clamp(float((*s)[0].as_double()), -1.0f, 1.0f), std::clamp(float((*s)[1].as_double()), -1.0f, 1.0f)};
  }
  return {};
}

}  // namespace

json::Value vr_pose_to_json(Vec3 position, Quat rotation) {
  json::Value out = json::Value::object();
  out.set("position", engine::vec3_to_json(position));
  out.set("forward", engine::vec3_to_json(engine::rotate(rotation, {0, 0, -1})));
  out.set("rotation", engine::vec3_to_json(engine::quat_to_euler_degrees(rotation)));
  return out;
}

json::Value vr_hand_to_json(bool tracked, Vec3 position, Quat rotation, float trigger, Vec2 stick,
                            const json::Value& fallback) {
  if (!tracked) return fallback;
  json::Value out = vr_pose_to_json(position, rotation);
  // JSON has no form for NaN or infinity, so such a trigger is reported as null.
  out.set("trigger", std::isfinite(trigger) ? json::Value(trigger) : json::Value());
  out.set("stick", json::Value::array({json::Value(stick.x), json::Value(stick.y)}));
  return out;
}

Result<json::Value> vr_command(const json::Value& args, VrSim& sim, std::optional<VrInput>& input,
                               const std::optional<VrInput>& headset, const engine::Camera& camera,
                               const engine::InputState& state) {
  VrSim work = sim;
  if (args.is_object()) {
    if (const json::Value* s = args.find("simulate")) {
      if (!s->is_bool()) return fail("simulate takes true or false");
      // True keeps hands posed by earlier commands; false drops them along with the simulation.
      if (s->as_bool()) {
        work.simulate = true;
      } else {
        work = VrSim{};
      }
    }
    // Handled before the hands, so one command can release both and pose one afresh.
    if (const json::Value* r = args.find("release"); r && r->is_bool() && r->as_bool()) {
      work.left = HandOverride{};
      work.right = HandOverride{};
    }
    for (std::string_view hand : {"left", "right"}) {
      const json::Value* obj = args.find(hand);
      if (!obj) continue;
      if (!work.simulate)
        return fail(std::string(hand) + ": posing a hand needs simulated VR; add \"simulate\": true");
      if (Status ok = pose_hand(hand, *obj, hand == "left" ? work.left : work.right); !ok)
        return std::unexpected(ok.error());
    }
  }
  std::optional<VrInput> fresh = sample_vr_input(headset, work, camera, state);
  // Without this, a trigger held across the command would be compared with 0 on the next read. A
  // first record has nothing to keep and stays at 0.
  if (fresh && input) fresh->carried = input->carried;
  sim = work;
  input = fresh;
  json::Value reply = json::Value::object();
  // No record means no headset and simulation off, so "simulated" is false here.
  if (!input) {
    reply.set("active", false);
    reply.set("simulated", sim.simulate);
    return reply;
  }
  const VrInput& v = *input;
  reply.set("active", true);
  reply.set("simulated", v.simulated);
  reply.set("head", vr_pose_to_json(v.head_position, v.head_rotation));
  reply.set("left", vr_hand_to_json(v.left_tracked, v.left_position, v.left_rotation, v.left_trigger, v.left_stick, {}));
  reply.set("right",
            vr_hand_to_json(v.right_tracked, v.right_position, v.right_rotation, v.right_trigger, v.right_stick, {}));
  return reply;
}

}  // namespace hv::play
