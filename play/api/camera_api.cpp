// The camera object: `camera()` gives a Cam that stands for the one camera
// scripts steer. Angles are degrees to scripts and radians inside, both
// conversions in 32-bit floats; orbit and look_at aim it.

#include <algorithm>
#include <cmath>

#include "engine/camera/camera.h"
#include "engine/camera/orbit_camera.h"
#include "engine/math/rotation.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/api/api_record.h"
#include "play/api/vector_math.h"

namespace hv::play::api {
namespace {

using engine::Vec3;

// Field reads and writes on a Cam arrive at cam_index and cam_newindex, which find the camera anew
// through script_camera on every access. Reads copy the camera under a read borrow and push from
// the copy; writes, orbit and look_at change it in place under a write borrow. The aim follows one
// convention: at yaw 0 and pitch 0 the camera looks along -Z, and a positive yaw turns it toward
// -X.
VmResult<int> cam_orbit(Call& c) {
  // Works with a dot or a colon: a leading Cam is skipped.
  int at = c.userdata(1, api_record(c.vm()).cam_type) ? 2 : 1;
  // Without this check a missing argument would read as nil and be reported as a wrong type.
  if (auto ok = need_arg(c, at); !ok) return std::unexpected(ok.error());
  auto target = read_vec3(c, at);
  if (!target) return std::unexpected(target.error());
  float angles[3];
  for (int k = 0; k < 3; ++k) {
    if (auto ok = need_arg(c, at + 1 + k); !ok) return std::unexpected(ok.error());
    auto n = read_number(c, at + 1 + k);
    if (!n) return std::unexpected(n.error());
    angles[k] = float(*n);
  }
  // Checked before the borrow, so NaN or an infinity never reaches the camera.
  if (!std::isfinite(angles[0]) || !std::isfinite(angles[1]) || !std::isfinite(angles[2]))
    return luau::vm_fail("orbit: yaw, pitch and distance must be numbers");
  engine::Camera& cam = script_camera(c.vm());
  auto borrow = script_state(c.vm()).write();
  engine::orbit_camera(cam, *target, angles[0], angles[1], angles[2]);
  return 0;
}

VmResult<int> cam_look_at(Call& c) {
  auto point = read_vec3(c, 1);
  if (!point) return std::unexpected(point.error());
  engine::Camera& cam = script_camera(c.vm());
  auto borrow = script_state(c.vm()).write();
  Vec3 d = vec_normalize_or_zero(*point - cam.position);
  // A point at the camera's own position gives no direction, so the aim stays as it was.
  if (d.x == 0 && d.y == 0 && d.z == 0) return 0;
  // The inverse of the "forward" formula in cam_index: a direction of (1, 0, 0) gives yaw -90
  // degrees and pitch 0.
  cam.yaw = std::atan2(-d.x, -d.z);
  // Rounding can leave d.y slightly beyond 1, where asin would return NaN.
  cam.pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
  return 0;
}

VmResult<int> cam_index(Call& c) {
  auto key = arg_text(c, 2);
  if (!key) return std::unexpected(key.error());
  if (*key == "orbit") return push_function(c, "orbit", cam_orbit);
  if (*key == "look_at") return push_function(c, "look_at", cam_look_at);
  engine::Camera& lent = script_camera(c.vm());
  // A copy, so that the borrow ends before any result is pushed.
  engine::Camera cam;
  {
    auto borrow = script_state(c.vm()).read();
    cam = lent;
  }
  if (*key == "position") return push_vec3(c, cam.position);
  if (*key == "yaw") return push_number(c, cam.yaw * engine::kRadToDeg);
  if (*key == "pitch") return push_number(c, cam.pitch * engine::kRadToDeg);
  if (*key == "fov") return push_number(c, cam.fov * engine::kRadToDeg);
  if (*key == "fly") return push_bool(c, cam.fly);
  if (*key == "walk") return push_bool(c, cam.walk);
  if (*key == "mouse_lock") return push_bool(c, cam.mouse_lock);
  // Pitch plays no part, so this vector stays level: (1, 0, 0) at yaw 0, (0, 0, -1) at yaw 90.
  if (*key == "right") return push_vec3(c, {std::cos(cam.yaw), 0, -std::sin(cam.yaw)});
  if (*key == "forward")
    return push_vec3(c, {-std::sin(cam.yaw) * std::cos(cam.pitch), std::sin(cam.pitch),
                         -std::cos(cam.yaw) * std::cos(cam.pitch)});
  // Reading an unknown field gives nil, while writing one is an error.
  c.push_nil();
  return 1;
}

VmResult<int> cam_newindex(Call& c) {
  auto key = arg_text(c, 2);
  if (!key) return std::unexpected(key.error());
  engine::Camera& cam = script_camera(c.vm());
  auto borrow = script_state(c.vm()).write();
  if (*key == "position") {
    auto v = read_vec3(c, 3);
    if (!v) return luau::vm_fail("camera.position needs a vec3");
    cam.position = *v;
    return 0;
  }
  if (*key == "yaw" || *key == "pitch" || *key == "fov") {
    auto n = read_number(c, 3);
    if (!n) return std::unexpected(n.error());
    float degrees = float(*n);
    // Only the field of view is limited: 200 is stored as 150 degrees, about 2.618 radians. Yaw
    // and pitch are not wrapped or clamped here.
    if (*key == "fov") degrees = std::clamp(degrees, 10.0f, 150.0f);
    float radians = degrees * engine::kDegToRad;
    (*key == "yaw" ? cam.yaw : *key == "pitch" ? cam.pitch : cam.fov) = radians;
    return 0;
  }
  if (*key == "fly" || *key == "walk" || *key == "mouse_lock") {
    // Only a real boolean will do; nil or 1 is refused and not judged by its truth.
    if (c.kind(3) != luau::Kind::Boolean) return luau::vm_fail("camera." + *key + " needs true or false");
    (*key == "fly" ? cam.fly : *key == "walk" ? cam.walk : cam.mouse_lock) = c.boolean(3);
    return 0;
  }
  // Names that cam_index answers but scripts may not set. A new read-only field belongs here too,
  // or writing it would claim that it does not exist.
  if (*key == "right" || *key == "forward" || *key == "orbit" || *key == "look_at")
    return luau::vm_fail("camera." + *key + " is read only");
  return luau::vm_fail("camera has no field " + *key);
}

// The object carries no camera data, so one that a script keeps goes on showing current values.
VmResult<int> g_camera(Call& c) {
  auto cam = c.vm().new_userdata(api_record(c.vm()).cam_type, Cam{});
  if (!cam) return std::unexpected(cam.error());
  c.push(*cam);
  return 1;
}

}  // namespace

void define_camera_type(luau::Vm& vm) {
  // Needs the type's tag in the API record, which set_up_script_api stores before it calls this.
  set_metamethods(vm, api_record(vm).cam_type.tag, {{"__index", cam_index}, {"__newindex", cam_newindex}});
}

void add_camera_globals(GlobalRows& globals) {
  globals.add({
      {"camera", "camera() -> Camera", g_camera},
  });
}

}  // namespace hv::play::api
