#include "engine/commands/setting_commands.h"

#include <cmath>
#include <string>

#include "engine/commands/arg_helpers.h"
#include "engine/commands/camera_command.h"
#include "engine/commands/dispatch.h"
#include "engine/commands/input_commands.h"
#include "engine/commands/lighting_args.h"
#include "engine/core/engine.h"
#include "engine/desc/number_forms.h"
#include "json/names/suggest.h"
#include "json/read/read.h"
#include "json/text/numbers.h"
#include "json/text/writer.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

json::Value without_cmd(const json::Value& args) {
  if (!args.is_object()) return json::Value::object();
  json::Value copy = args;
  copy.erase("cmd");
  return copy;
}

}  // namespace

Result<json::Value> run_time_command(Engine& engine, const json::Value& args) {
  if (const json::Value* s = member(args, "scale")) {
    if (!s->is_number()) return fail("scale must be a number, not " + json::to_text(*s));
    const float scale = static_cast<float>(s->as_double());
    if (!(scale >= 0.1f && scale <= 16.0f)) {
      return fail("time scale must be from " + json::format_plain(0.1f) + " to " + json::format_plain(16.0f) +
                  ", not " + json::format_plain(scale));
    }
    engine.time_scale = scale;
  }
  json::Value out = json::Value::object();
  out.set("scale", engine.time_scale);
  const double rate = std::round(1.0 / std::max(static_cast<double>(engine.seconds_per_tick), 0.000001));
  out.set("tick_rate", std::isfinite(rate) ? json::Value(static_cast<uint64_t>(rate)) : json::Value());
  out.set("elapsed", f32_to_json(engine.time));
  out.set("frame", engine.tick);
  return out;
}

Result<json::Value> run_physics_command(Engine& engine, const json::Value& args) {
  if (const json::Value* g = member(args, "gravity")) {
    Result<Vec3> v = read_vec3_arg(*g);
    if (!v) return fail("gravity: " + v.error().message);
    const bool finite = std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
    if (!finite || length(*v) > 1000.0f) {
      return fail("gravity must be finite and at most 1000 m/s², not [" + json::format_plain(v->x) + ", " +
                  json::format_plain(v->y) + ", " + json::format_plain(v->z) + "]");
    }
    engine.physics.set_gravity(*v);
  }
  json::Value out = json::Value::object();
  out.set("bodies", engine.physics.body_count());
  out.set("gravity", vec3_to_json(engine.physics.gravity()));
  return out;
}

Result<json::Value> run_key_command(Engine& engine, const json::Value& args) {
  std::string_view name;
  if (const json::Value* k = member(args, "key"); k && k->is_string()) name = k->as_string();
  std::optional<KeyCode> key = key_code_from_name(name);
  if (!key) return fail("unknown key " + quote(name));
  return run_key_press(args, engine, *key, name);
}

Result<json::Value> run_lighting_command(Engine& engine, const json::Value& args) {
  Result<LightingDesc> patch = lighting_from_owned_value(without_cmd(args));
  if (!patch) return std::unexpected(patch.error());
  if (Status s = engine.lighting.apply_patch(*patch); !s) return std::unexpected(s.error());
  // Kept as the sky's overrides too, so that they outlive its next update.
  engine.sky.merge_lighting(*patch);
  return lighting_reply(engine.lighting.environment);
}

Result<json::Value> run_camera_args(Engine& engine, const json::Value& args) {
  Result<CameraDesc> desc = json::read<CameraDesc>(without_cmd(args));
  if (!desc) return fail(json::suggest_name(desc.error().message));
  return run_camera_command(*desc, engine.camera);
}

json::Value run_quit_command(Engine& engine) {
  engine.quit_requested = true;
  return json::Value("bye");
}

}  // namespace hv::engine
