// The `viewport` command: the agent looks, clicks, points, orbits, zooms
// and frames in the 3D view, and is told what the view shows.

#include <algorithm>
#include <cmath>

#include "editor/drive/agent_drive.h"
#include "editor/queries/scene_queries.h"
#include "engine/math/rotation.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::editor {

namespace {

using engine::Vec3;

// The 32-bit float neighbourhood of 0 and 1.
constexpr double kFractionLow = -0x1p-150, kFractionHigh = 1.0000000596;

std::optional<std::array<float, 2>> window_point(const json::Value& v) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return std::nullopt;
  const double x = v[0].as_double(), y = v[1].as_double();
  // Compared as doubles before narrowing, so a value that rounds to 0 or 1 as a float is let in:
  // 1.00000005 passes and becomes 1.0f, while 1.0000001 is refused. A NaN fails both comparisons.
  const auto inside = [](double c) { return c >= kFractionLow && c <= kFractionHigh; };
  if (!inside(x) || !inside(y)) return std::nullopt;
  return std::array<float, 2>{float(x), float(y)};
}

// Takes a pointer that may be null, so the result of find() can be passed straight in; a missing
// member and a malformed one both give nothing.
std::optional<Vec3f> three_numbers(const json::Value* v) {
  if (!v || !v->is_array() || v->size() != 3) return std::nullopt;
  Vec3f out;
  for (size_t i = 0; i < 3; ++i) {
    if (!(*v)[i].is_number()) return std::nullopt;
    out[i] = float((*v)[i].as_double());
  }
  return out;
}

bool is_entity_id(const json::Value& v) { return v.kind() == json::Kind::PosInt; }

// cursor has three states: empty leaves the cursor alone, kind None removes it, and the other
// kinds place it. An empty frame list means that no framing was asked for, since the reader
// refuses an empty array.
struct ViewportArgs {
  std::optional<std::array<float, 2>> pick, click;
  bool add = false;
  std::optional<CursorTarget> cursor;  // kind None: false
  std::optional<std::string> label;
  std::optional<std::array<float, 2>> orbit;
  std::optional<float> zoom;
  std::vector<uint64_t> frame;
};

const json::Value* present_member(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v && !v->is_null() ? v : nullptr;
}

Result<ViewportArgs> read_viewport_args(const json::Value& raw) {
  const json::Value args = raw.is_object() ? raw : json::Value::object();
  ViewportArgs a;
  if (const json::Value* v = present_member(args, "pick"); v && !(a.pick = window_point(*v)))
    return fail("\"pick\" must be [x, y], fractions of the window from 0 to 1");
  if (const json::Value* v = present_member(args, "click"); v && !(a.click = window_point(*v)))
    return fail("\"click\" must be [x, y], fractions of the window from 0 to 1");
  if (a.pick && a.click) return fail("send \"pick\" or \"click\", not both");
  if (const json::Value* v = present_member(args, "add")) {
    if (!v->is_bool()) return fail("\"add\" must be true or false");
    a.add = v->as_bool();
  }
  if (const json::Value* v = present_member(args, "cursor")) {
    // Only false removes the cursor; true is neither an array nor an object and reaches the
    // refusal at the end of the chain.
    if (v->is_bool() && !v->as_bool()) {
      a.cursor = CursorTarget{};
    } else if (v->is_array()) {
      const std::optional<std::array<float, 2>> at = window_point(*v);
      if (!at) return fail("\"cursor\" must be [x, y], fractions of the window from 0 to 1");
      a.cursor = CursorTarget{CursorTargetKind::Window, {(*at)[0], (*at)[1], 0}};
    } else if (std::optional<Vec3f> world = v->is_object() ? three_numbers(v->find("world")) : std::nullopt) {
      a.cursor = CursorTarget{CursorTargetKind::World, *world};
    } else {
      return fail("\"cursor\" must be [x, y] (window fractions), {\"world\": [x, y, z]} or false");
    }
  }
  if (const json::Value* v = present_member(args, "label")) {
    const std::string_view trimmed = v->is_string() ? trim_white_space(v->as_string()) : std::string_view();
    // The limit counts the text as sent, while the stored label is trimmed: 39 letters with a
    // space on both sides make 41 characters and are refused.
    if (!v->is_string() || trimmed.empty() || count_chars(v->as_string()) > 40)
      return fail("\"label\" must be text of 1 to 40 characters");
    a.label = std::string(trimmed);
  }
  if (const json::Value* v = present_member(args, "orbit")) {
    if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number())
      return fail("\"orbit\" must be [yaw, pitch] in degrees");
    a.orbit = std::array<float, 2>{float((*v)[0].as_double()), float((*v)[1].as_double())};
  }
  if (const json::Value* v = present_member(args, "zoom")) {
    // Zero would put the camera on its target and a negative factor would throw it to the other
    // side. Writing the test as !(x > 0) refuses a NaN too.
    if (!v->is_number() || !(v->as_double() > 0) || v->as_double() > 100)
      return fail("\"zoom\" must be a number above 0: 0.5 halves the distance to the target, 2 doubles it");
    a.zoom = float(v->as_double());
  }
  if (const json::Value* v = present_member(args, "frame")) {
    if (is_entity_id(*v))
      a.frame.push_back(v->number().u);
    else if (v->is_array() && !v->empty() && std::all_of(v->items().begin(), v->items().end(), is_entity_id))
      for (const json::Value& e : v->items()) a.frame.push_back(e.number().u);
    else
      return fail("\"frame\" must be an entity id or a list of ids");
  }
  // Looked at last, once cursor has been read: a label needs a cursor that is being placed, so
  // sending it with false is refused as well.
  if (a.label && (!a.cursor || a.cursor->kind == CursorTargetKind::None))
    return fail("\"label\" names the cursor; send it with \"cursor\"");
  return a;
}

json::Value numbers(std::initializer_list<float> values) {
  json::Value out = json::Value::array();
  for (float v : values) out.push_back(tidy_number(v));
  return out;
}

// The point that orbit and zoom turn about: the selected entity when its snapshot is there,
// otherwise a point 10 units straight ahead of the camera.
Vec3 orbit_target(const EditorState& s, const engine::Camera& camera) {
  if (s.has_selection && s.selection_snapshot) return as_vec3(s.selection_snapshot->position);
  return camera.position + as_vec3(camera_basis(camera.yaw, camera.pitch).forward) * 10;
}

// The camera turned about the target by `orbit` degrees and its distance times `zoom`.
engine::Camera orbited(const engine::Camera& camera, const Vec3& target, std::array<float, 2> orbit, float zoom) {
  // Works on the direction from the target to the camera. From (0, 0, 10) about the origin, orbit
  // [90, 0] and zoom 0.5 turn that direction to (1, 0, 0) and halve the distance, which puts the
  // camera at (5, 0, 0) looking along -X.
  const Vec3 offset = camera.position - target;
  // The floor keeps the division defined when the camera sits on the target; the direction is then
  // zero, and the fallback heading below takes over.
  const float d = std::max(length(offset), 0.01f);
  Vec3 dir = offset * (1 / d);
  const float yaw = orbit[0] * engine::kDegToRad, pitch = orbit[1] * engine::kDegToRad;
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  dir = {dir.x * cy + dir.z * sy, dir.y, -dir.x * sy + dir.z * cy};
  // The elevation stops at 1.5 radians, about 86 degrees, short of straight up or down where the
  // heading would vanish: at 80 degrees, a pitch of 20 ends at 86 and not at 100. The inner clamp
  // keeps rounding from handing asin a value outside its range.
  const float e = std::clamp(std::asin(std::clamp(dir.y, -1.0f, 1.0f)) + pitch, -1.5f, 1.5f);
  float hx = dir.x, hz = dir.z;
  const float h = std::hypot(hx, hz);
  // The horizontal part is made unit length so that the elevation alone decides the height. A
  // camera exactly above or below the target has no heading and gets +Z.
  if (h > 1e-6f) {
    hx /= h, hz /= h;
  } else {
    hx = 0, hz = 1;
  }
  const Vec3 turned{hx * std::cos(e), std::sin(e), hz * std::cos(e)};
  engine::Camera out = camera;
  out.position = target + turned * (d * zoom);
  const Vec3 to = target - out.position;
  const float len = length(to);
  // A very small zoom can leave the camera almost on the target, too close to derive a direction;
  // it then keeps looking the way it did.
  const Vec3 forward = len > 1e-6f ? to * (1 / len) : as_vec3(camera_basis(camera.yaw, camera.pitch).forward);
  // Yaw 0 looks along -Z, hence the two minus signs: forward (-1, 0, 0) gives a yaw of 90 degrees.
  out.yaw = std::atan2(-forward.x, -forward.z);
  out.pitch = std::asin(std::clamp(forward.y, -1.0f, 1.0f));
  return out;
}

json::Value cursor_answer(const EditorState& s) {
  // Answers null when the agent has no cursor. A world target is reported under "world" and a
  // window one under "at".
  for (const RemoteCursor& c : s.remote_cursors) {
    if (c.owner != "agent") continue;
    json::Value out = json::Value::object();
    if (c.target.kind == CursorTargetKind::World)
      out.set("world", numbers({c.target.at[0], c.target.at[1], c.target.at[2]}));
    else if (c.target.kind == CursorTargetKind::Window)
      out.set("at", numbers({c.target.at[0], c.target.at[1]}));
    out.set("label", c.label);
    out.set("tool", kCursorToolNames[std::min<size_t>(c.shape, kCursorToolNames.size() - 1)]);
    return out;
  }
  return json::Value();
}

// The camera is a parameter because a request that has just turned it must report the new one
// while s.view_camera still holds the old.
json::Value view_answer(const EditorState& s, const engine::Camera& camera) {
  const ScreenRect& w = s.window_rect;
  json::Value out = json::Value::object();
  out.set("window", numbers({w.width(), w.height()}));
  if (s.scene_rect) {
    // The scene's edges become fractions of the window, the same units that pick and click take.
    // In a 1000 by 500 window, a scene from (200, 50) to (800, 450) is answered as [0.2, 0.1, 0.8,
    // 0.9]. The floor of 1 avoids dividing by an empty window.
    const float ww = std::max(w.width(), 1.0f), wh = std::max(w.height(), 1.0f);
    const ScreenRect& r = *s.scene_rect;
    out.set("scene", numbers({(r.x0 - w.x0) / ww, (r.y0 - w.y0) / wh, (r.x1 - w.x0) / ww, (r.y1 - w.y0) / wh}));
  } else {
    out.set("scene", numbers({0, 0, 1, 1}));
  }
  const Vec3f f = camera_basis(camera.yaw, camera.pitch).forward;
  const Vec3 target = orbit_target(s, camera);
  json::Value cam = json::Value::object();
  cam.set("position", numbers({camera.position.x, camera.position.y, camera.position.z}));
  cam.set("forward", numbers({f[0], f[1], f[2]}));
  cam.set("fov", tidy_number(camera.fov * engine::kRadToDeg));
  cam.set("target", numbers({target.x, target.y, target.z}));
  out.set("camera", std::move(cam));
  out.set("cursor", cursor_answer(s));
  out.set("selection", selection_ids(s));
  return out;
}

}  // namespace

// Both refusals come before the first change of state, so a refused request leaves the editor
// untouched. Then the steps run in a fixed order: open the editor, place the cursor, select and
// frame, turn the camera, build the answer. Without a pick or click that answer goes out at once;
// otherwise it waits in pending_picks along with the request.
void run_viewport_request(EditorState& s, const json::Value& args, engine::AgentRequest request) {
  Result<ViewportArgs> read = read_viewport_args(args);
  if (!read) return std::move(request).reply_error(read.error().message);
  if (!s.view_camera) return std::move(request).reply_error("the view has not drawn yet; try again after a frame");
  const ViewportArgs& a = *read;
  // A click or a frame changes the selection and needs the Scene view; a cursor only needs the
  // editor open. A pick, an orbit or a zoom opens nothing.
  if (a.click || !a.frame.empty()) {
    if (!s.editing) s.toggle_play();
    s.view = EditorView::Scene;
  } else if (a.cursor && !s.editing) {
    s.toggle_play();
  }
  if (a.cursor) {
    if (a.cursor->kind == CursorTargetKind::None)
      std::erase_if(s.remote_cursors, [](const RemoteCursor& c) { return c.owner == "agent"; });
    else
      s.set_remote_cursor("agent", a.label.value_or("Agent"), *a.cursor, 0);
  }
  if (!a.frame.empty()) {
    s.select_entity(true, a.frame.front());
    for (size_t i = 1; i < a.frame.size(); ++i) {
      const uint64_t id = a.frame[i];
      // Skips the primary and ids already selected, so that no entity is in the selection twice.
      if (id == s.selected_id || std::any_of(s.multi_selection.begin(), s.multi_selection.end(),
                                             [&](const SelectionEntry& e) { return e.id == id; }))
        continue;
      s.multi_selection.push_back({id, std::nullopt});
    }
    s.frame_request = true;
    s.frame_request_entity = a.frame.front();
  }
  // A local copy: the move is sent as a command and s.view_camera is not written here, but the
  // answer and the pick ray below already use the turned camera.
  engine::Camera camera = *s.view_camera;
  if (a.orbit || a.zoom) {
    const Vec3 target = orbit_target(s, camera);
    camera = orbited(camera, target, a.orbit.value_or(std::array<float, 2>{0, 0}), a.zoom.value_or(1));
    json::Value move = json::Value::object();
    move.set("position", vec3_to_tidy_json(as_vec3f(camera.position)));
    move.set("look_at", vec3_to_tidy_json(as_vec3f(target)));
    s.send_command({ReplyKind::Camera}, "camera", std::move(move));
  }
  json::Value answer = view_answer(s, camera);
  const std::optional<std::array<float, 2>> at = a.pick ? a.pick : a.click;
  if (!at) return std::move(request).reply_ok(std::move(answer));
  const float t = std::tan(camera.fov / 2);
  const float aspect = std::max(s.window_rect.width(), 1.0f) / std::max(s.window_rect.height(), 1.0f);
  // Turns window fractions into offsets on a plane one unit ahead. Window y grows downward, so it
  // is flipped: with a 90 degree fov and a window twice as wide as high, [1, 0] gives ax = 2 and
  // by = 1, the top right corner, and [0.5, 0.5] gives 0 and 0, straight ahead.
  const float ax = ((*at)[0] * 2 - 1) * t * aspect, by = (1 - (*at)[1] * 2) * t;
  const CameraBasis b = camera_basis(camera.yaw, camera.pitch);
  const Vec3 dir = normalize(as_vec3(b.forward) + as_vec3(b.right) * ax + as_vec3(b.up) * by);
  json::Value ray = json::Value::object();
  ray.set("from", vec3_to_tidy_json(as_vec3f(camera.position)));
  ray.set("dir", vec3_to_tidy_json(as_vec3f(dir)));
  auto [cast, reply] = engine::CommandRequest::make("raycast", std::move(ray));
  s.send_message(engine::app::Command{std::move(cast)});
  const PickMode mode = a.pick ? PickMode::Look : a.add ? PickMode::Toggle : PickMode::Select;
  // The request is moved into the queue with the prepared answer and the raycast's reply handle,
  // so this function must not reply to it after this point. add only matters for a click; a pick
  // just looks.
  s.pending_picks.push_back({std::move(reply), std::move(request), std::move(answer), mode});
}

}  // namespace hv::editor
