/*
 * Applies camera changes and turns the camera, wind and lighting into JSON replies. The camera
 * reply is read from the live camera after the change, so it shows the values in effect. The
 * lighting reply starts from the converted description and then settles fog_color and wind, so
 * both keys are present whatever the environment holds.
 */
#include "engine/commands/camera_command.h"

#include "engine/camera/camera_desc.h"
#include "engine/commands/arg_helpers.h"
#include "engine/desc/number_forms.h"
#include "engine/math/rotation.h"
#include "engine/sky/lighting_json.h"
#include "json/read/read.h"

namespace hv::engine {

json::Value run_camera_command(const CameraDesc& d, Camera& cam) {
  apply_camera_desc(d, cam);
  json::Value out = json::Value::object();
  out.set("fly", cam.fly);
  out.set("fov", rounded(cam.fov * kRadToDeg));
  out.set("look_at", json::Value());
  // Off is written as null, not false; walk below follows the same rule.
  out.set("mouse_lock", cam.mouse_lock ? json::Value(true) : json::Value());
  out.set("pitch", rounded(cam.pitch * kRadToDeg));
  out.set("position", json::Value::array({rounded(cam.position.x), rounded(cam.position.y), rounded(cam.position.z)}));
  out.set("speed", rounded(cam.speed));
  out.set("walk", cam.walk ? json::Value(true) : json::Value());
  out.set("yaw", rounded(cam.yaw * kRadToDeg));
  return out;
}

json::Value wind_to_json(const WindDesc& wind) {
  json::Value out = json::Value::object();
  out.set("direction", rounded(wind.direction));
  out.set("speed", rounded(wind.speed));
  return out;
}

json::Value lighting_reply(const Environment& environment) {
  LightingDesc d = lighting_to_json(environment);
  json::Value out = json::to_value(d);
  if (!d.fog_color) out.set("fog_color", json::Value());
  // Without a wind in the description, a default WindDesc is reported.
  out.set("wind", wind_to_json(d.wind.value_or(WindDesc{})));
  return out;
}

}  // namespace hv::engine
