/*
 * Turns the JSON arguments of a recording into a checked plan, then carries the plan out one step
 * at a time. parse_record_args works out every camera pose up front through path_poses or
 * orbit_poses, so stepping only has to look them up. step_recording then loops through counting
 * down, letting the camera settle, asking for a picture and polling for its answer, and keeps its
 * place in the Recording between calls. Success and failure both end in finish_recording, which
 * gives the camera back and answers the requester.
 */
#include "engine/sim/recording.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/commands/arg_helpers.h"
#include "engine/core/engine.h"
#include "engine/math/scalar.h"
#include "json/text/json_quote.h"
#include "json/text/writer.h"

namespace hv::engine {

namespace {

constexpr float kDegree = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;

std::string compact(const json::Value& v) { return json::to_text(v); }

// A non-negative JSON integer within [low, high].
std::optional<uint64_t> whole_in(const json::Value& v, uint64_t low, uint64_t high) {
  if (!v.is_number()) return std::nullopt;
  const json::Number n = v.number();
  // A number held as any other kind is refused, negatives included, even when its value would fit
  // the range.
  if (n.kind != json::Kind::PosInt || n.u < low || n.u > high) return std::nullopt;
  return n.u;
}

Result<Vec3> read_vec3_arg(const json::Value& v, const std::string& name) {
  if (v.is_array() && v.items().size() == 3) {
    Vec3 out;
    float* parts[3] = {&out.x, &out.y, &out.z};
    bool ok = true;
    for (size_t i = 0; i < 3 && ok; ++i) {
      const json::Value& c = v.items()[i];
      // Checked after narrowing to float: 1e39 is finite as a double but too large for a float, so
      // it is refused here instead of reaching the camera as infinity.
      ok = c.is_number() && std::isfinite(static_cast<float>(c.as_double()));
      if (ok) *parts[i] = static_cast<float>(c.as_double());
    }
    if (ok) return out;
  }
  return fail(name + " takes [x, y, z], not " + compact(v));
}

Result<float> read_number_arg(const json::Value& v, const std::string& name) {
  if (v.is_number()) {
    const float f = static_cast<float>(v.as_double());
    if (std::isfinite(f)) return f;
  }
  return fail(name + " takes a number, not " + compact(v));
}

// Only an absent member takes the fallback. A member present as JSON null is not a number and
// gives the error.
Result<float> read_orbit_number(const json::Value* v, const std::string& name, float fallback) {
  if (!v) return fallback;
  return read_number_arg(*v, name);
}

// The first member whose name is not allowed, in sorted name order.
std::optional<std::string> first_unknown_member(const json::Value& object, std::initializer_list<std::string_view> allowed) {
  // Sorting makes the error the same however the members were ordered: with both "zoom" and
  // "angle" unknown, "angle" is named.
  std::vector<std::string> names;
  for (const json::Member& m : object.members()) names.emplace_back(m.name());
  std::sort(names.begin(), names.end());
  for (const std::string& n : names)
    if (std::find(allowed.begin(), allowed.end(), n) == allowed.end()) return n;
  return std::nullopt;
}

// Reads one keyframe, with angles given in degrees and kept in radians. Yaw and pitch may be given
// singly; whichever is missing keeps the value of the camera passed in.
Result<CameraPose> read_path_keyframe(const json::Value& element, uint64_t i, const Camera& camera) {
  const std::string at = "path[" + std::to_string(i) + "]";
  if (!element.is_object()) return fail(at + R"( takes {"position": [x, y, z], "look_at": [x, y, z]})");
  if (auto unknown = first_unknown_member(element, {"position", "look_at", "yaw", "pitch"}))
    return fail(at + "." + *unknown + " is not a keyframe field: use position, look_at, or yaw and pitch");
  const json::Value* position = element.find("position");
  if (!position) return fail(at + " needs a position");
  Result<Vec3> p = read_vec3_arg(*position, at + ".position");
  if (!p) return std::unexpected(p.error());
  CameraPose pose{p->x, p->y, p->z, camera.yaw, camera.pitch};
  const json::Value *look = element.find("look_at"), *yaw = element.find("yaw"), *pitch = element.find("pitch");
  if (look) {
    if (yaw || pitch) return fail(at + ": give look_at or yaw and pitch, not both");
    Result<Vec3> target = read_vec3_arg(*look, at + ".look_at");
    if (!target) return std::unexpected(target.error());
    // If look_at equals the position there is no direction to take, and the pose keeps the
    // camera's angles set above.
    aim_at(pose, *target);
    return pose;
  }
  if (yaw) {
    Result<float> v = read_number_arg(*yaw, at + ".yaw");
    if (!v) return std::unexpected(v.error());
    pose.yaw = *v * kDegree;
  }
  if (pitch) {
    Result<float> v = read_number_arg(*pitch, at + ".pitch");
    if (!v) return std::unexpected(v.error());
    pose.pitch = *v * kDegree;
  }
  return pose;
}

// Dots, slashes and spaces are refused, so an accepted name adds exactly one folder below the
// screenshots folder. Letters outside ASCII fail too, at their first byte.
std::optional<char> first_bad_folder_char(std::string_view name) {
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return c;
  return std::nullopt;
}

// A number as a decimal: 0, -2.5.
std::string decimal_text(float v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return buffer;
}

}  // namespace

void aim_at(CameraPose& pose, Vec3 target) {
  const Vec3 d = target - Vec3{pose.x, pose.y, pose.z};
  const float len = length(d);
  // Written as !(len > 0) so that NaN is caught along with zero. Dividing by such a length would
  // put NaN into the angles.
  if (!(len > 0) || !std::isfinite(len)) return;
  const Vec3 u = d * (1.0f / len);
  // Yaw 0 looks along -Z, and a target straight along +X gives -pi/2.
  pose.yaw = std::atan2(-u.x, -u.z);
  // Rounding can leave u.y slightly beyond 1, where asin returns NaN; hence the clamp.
  pose.pitch = std::asin(std::clamp(u.y, -1.0f, 1.0f));
}

std::vector<CameraPose> orbit_poses(Vec3 center, float radius, float height, float degrees, float start,
                                    uint64_t frames, const Camera& camera) {
  // An open arc is divided by frames - 1 so that it reaches both ends: 180 degrees in 4 frames
  // gives 0, 60, 120 and 180. Taking at least 2 keeps the divisor at 1 for a single frame.
  float n = static_cast<float>(std::max<uint64_t>(frames, 2) - 1);
  // On a full circle the last pose would repeat the first, so it is divided by frames instead: 4
  // frames give 0, 90, 180 and 270. The sign of degrees does not matter here.
  if (std::abs(std::abs(degrees) - 360.0f) < 0.001f) n = static_cast<float>(frames);
  std::vector<CameraPose> out;
  for (uint64_t j = 0; j < frames; ++j) {
    const float angle = (static_cast<float>(j) * degrees / n + start) * kDegree;
    // Angle 0 lies on the +Z side of the center, and height is added to the center's y, not to the
    // ground.
    CameraPose pose{center.x + std::sin(angle) * radius, center.y + height, center.z + std::cos(angle) * radius,
                    camera.yaw, camera.pitch};
    aim_at(pose, center);
    out.push_back(pose);
  }
  return out;
}

// Needs at least two keyframes, which parse_record_args checks: n - 2 is unsigned and would wrap
// for fewer.
std::vector<CameraPose> path_poses(const std::vector<CameraPose>& keys, uint64_t frames) {
  const size_t n = keys.size();
  std::vector<float> lengths;
  float total = 0;
  for (size_t k = 0; k + 1 < n; ++k) {
    const Vec3 a{keys[k].x, keys[k].y, keys[k].z}, b{keys[k + 1].x, keys[k + 1].y, keys[k + 1].z};
    // Keyframes at the same place would give a length of 0 and a division by zero below. The small
    // floor makes a turn on the spot a very short segment instead.
    lengths.push_back(std::max(length(b - a), 0.001f));
    total += lengths.back();
  }
  std::vector<CameraPose> out;
  for (uint64_t j = 0; j < frames; ++j) {
    // s is the distance travelled by frame j. With segments of 3 and 1 and 5 frames it is 0, 1, 2,
    // 3 and 4: the first four frames fall in the first segment and the last one ends the second. A
    // single frame stays at the start, which also avoids dividing by 0.
    float s = frames == 1 ? 0.0f : static_cast<float>(j) * total / static_cast<float>(frames - 1);
    size_t k = 0;
    bool stopped = false;
    // Takes off whole segments until s falls inside one. The last segment is not tested, so a
    // distance slightly too long from rounding still lands there, and the clamp below holds it at
    // the end.
    for (; k + 2 < n; ++k) {
      if (s <= lengths[k]) {
        stopped = true;
        break;
      }
      s -= lengths[k];
    }
    if (!stopped) k = n - 2;
    const float t = std::clamp(s / lengths[k], 0.0f, 1.0f);
    const CameraPose &a = keys[k], &b = keys[k + 1];
    // Brings the turn into the range -pi to pi: from 170 to -170 degrees the difference is -340,
    // which becomes +20, so the camera does not swing almost all the way round.
    float w = std::fmod(b.yaw - a.yaw, kTwoPi);
    if (w > kPi)
      w -= kTwoPi;
    else if (w < -kPi)
      w += kTwoPi;
    out.push_back(CameraPose{t * b.x + (1 - t) * a.x, t * b.y + (1 - t) * a.y, t * b.z + (1 - t) * a.z,
                             a.yaw + t * w, a.pitch + t * (b.pitch - a.pitch)});
  }
  return out;
}

// Reads the engine without changing it, and leaves requester empty for the caller to fill in.
Result<Recording> parse_record_args(const Engine& engine, const json::Value& args) {
  Recording r;
  // Read before path and orbit, because the number of poses made for them is r.frames.
  if (const json::Value* frames = member(args, "frames")) {
    auto n = whole_in(*frames, 1, 120);
    if (!n) return fail("frames takes 1 to 120, not " + compact(*frames));
    r.frames = *n;
  }
  const json::Value *path = member(args, "path"), *orbit = member(args, "orbit");
  if (path && orbit) return fail("give path or orbit, not both");
  if (path) {
    if (!path->is_array()) return fail("path takes a list of keyframes");
    if (path->items().size() < 2) return fail("path needs at least 2 keyframes");
    std::vector<CameraPose> keys;
    for (size_t i = 0; i < path->items().size(); ++i) {
      Result<CameraPose> key = read_path_keyframe(path->items()[i], i, engine.camera);
      if (!key) return std::unexpected(key.error());
      keys.push_back(*key);
    }
    r.poses = path_poses(keys, r.frames);
  } else if (orbit) {
    if (!orbit->is_object()) return fail(R"(orbit takes {"center": [x, y, z], "radius": m})");
    if (auto unknown = first_unknown_member(*orbit, {"center", "radius", "height", "degrees", "start"}))
      return fail("orbit." + *unknown + " is not an orbit field: use center, radius, height, degrees or start");
    const json::Value* center = orbit->find("center");
    if (!center) return fail("orbit needs a center");
    Result<Vec3> c = read_vec3_arg(*center, "orbit.center");
    if (!c) return std::unexpected(c.error());
    const json::Value* radius_value = orbit->find("radius");
    if (!radius_value) return fail("orbit needs a radius");
    Result<float> radius = read_number_arg(*radius_value, "orbit.radius");
    if (!radius) return std::unexpected(radius.error());
    if (!(*radius > 0)) return fail("orbit.radius must be above 0, not " + decimal_text(*radius));
    Result<float> height = read_orbit_number(orbit->find("height"), "orbit.height", 0.35f * *radius);
    if (!height) return std::unexpected(height.error());
    Result<float> degrees = read_orbit_number(orbit->find("degrees"), "orbit.degrees", 360);
    if (!degrees) return std::unexpected(degrees.error());
    Result<float> start = read_orbit_number(orbit->find("start"), "orbit.start", 0);
    if (!start) return std::unexpected(start.error());
    r.poses = orbit_poses(*c, *radius, *height, *degrees, *start, r.frames, engine.camera);
  }
  // With poses, the default is a picture for every tick; without them the game's own camera is
  // followed at every 6. An explicit value replaces either.
  r.every = r.poses.empty() ? 6 : 1;
  if (const json::Value* every = member(args, "every")) {
    auto n = whole_in(*every, 1, 600);
    if (!n) return fail("every takes 1 to 600 ticks, not " + compact(*every));
    r.every = static_cast<uint32_t>(*n);
  }
  // The limits above keep this to at most 120 * 600 = 72000, so it cannot overflow. 120 frames
  // every 30 ticks is exactly 3600 and passes; every 31 is 3720 and fails.
  const uint64_t total = r.frames * r.every;
  if (total > 3600)
    return fail(std::to_string(r.frames) + " frames every " + std::to_string(r.every) + " ticks is " +
                std::to_string(total) + " ticks; the most is 3600 (a minute)");
  std::string name;
  if (const json::Value* given = member(args, "name")) {
    if (!given->is_string()) return fail("name takes a folder name");
    name = std::string(given->as_string());
    if (name.empty() || first_bad_folder_char(name))
      return fail("name " + json::json_quote(name) + " must be letters, digits, - and _ (a folder under screenshots/)");
  } else {
    // The default name carries the clock in milliseconds, so recordings started at different times
    // get different folders. A clock before the epoch counts as 0.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    name = "record-" + std::to_string(ms > 0 ? ms : 0);
  }
  const std::filesystem::path joined = std::filesystem::path(engine.screenshots_dir) / name;
  std::error_code ec;
  // The error_code form does not throw when the path cannot be made absolute; the joined path is
  // then used as it is.
  const std::filesystem::path absolute = std::filesystem::absolute(joined, ec);
  r.dir = ec ? joined : absolute;
  r.tick_seconds = engine.seconds_per_tick;
  // Saved only when poses will move the camera. Without them finish_recording finds nothing to
  // restore and leaves the game's camera as it is.
  if (!r.poses.empty()) r.saved_camera = engine.camera;
  return r;
}

// countdown starts at 0, so a new recording holds at once for its first picture. It stays 0 until
// that picture's answer arrives and step_recording sets it to every.
bool recording_holds(const std::optional<Recording>& recording) { return recording && recording->countdown == 0; }

void finish_recording(Recording recording, Engine& engine, Result<json::Value> outcome) {
  // Restored before the reply, and also when the outcome is an error.
  if (recording.saved_camera) engine.camera = *recording.saved_camera;
  if (!recording.requester) return;
  if (outcome)
    std::move(*recording.requester).reply_ok(std::move(*outcome));
  else
    std::move(*recording.requester).reply_error(outcome.error().message);
}

void step_recording(std::optional<Recording>& slot, Engine& engine, std::vector<ScreenshotRequest>& shots) {
  if (!slot) return;
  // Taken out of the slot first, so each way of ending leaves the slot empty. A path that
  // continues must move r back into it.
  Recording r = std::move(*slot);
  slot.reset();
  if (!r.poses.empty()) {
    // Set again on each step, also while counting down or waiting, so changes the game makes to
    // the camera in between do not last into the picture.
    const CameraPose& p = r.poses[std::min<uint64_t>(r.taken, r.poses.size() - 1)];
    engine.camera.position = {p.x, p.y, p.z};
    engine.camera.yaw = p.yaw;
    engine.camera.pitch = p.pitch;
  }
  // Moves r away, so nothing may use r after this call.
  const auto end_with = [&](std::string error) { finish_recording(std::move(r), engine, fail(std::move(error))); };
  const auto result = [&] {
    json::Value out = json::Value::object();
    out.set("count", r.files.size());
    out.set("dir", r.dir.string());
    json::Value frames = json::Value::array();
    for (const std::string& f : r.files) frames.push_back(json::Value(f));
    out.set("frames", std::move(frames));
    // At 60 ticks a second, every 1 gives 0.0167 and every 6 gives 0.1.
    const double between = static_cast<double>(r.tick_seconds) * r.every;
    out.set("seconds_between", std::isfinite(between) ? json::Value(std::round(between * 10000.0) / 10000.0)
                                                       : json::Value());
    return out;
  };
  if (r.pending_picture) {
    std::optional<json::Value> answer;
    switch (r.pending_picture->poll(answer)) {
      case OneShotReceiver<json::Value>::State::Waiting: slot = std::move(r); return;
      case OneShotReceiver<json::Value>::State::Closed:
        return end_with("frame " + std::to_string(r.taken) + ": the renderer stopped");
      case OneShotReceiver<json::Value>::State::Ready: break;
    }
    const json::Value* ok = answer->is_object() ? answer->find("ok") : nullptr;
    if (!(ok && ok->is_bool() && ok->as_bool())) {
      const std::string message = json::string_member(*answer, "error", "the picture failed");
      return end_with("frame " + std::to_string(r.taken) + ": " + message);
    }
    const json::Value* got = answer->find("result");
    // An answer without a result adds an empty path, which keeps one entry in files for each
    // picture taken.
    r.files.push_back(got ? json::string_member(*got, "path") : std::string());
    r.pending_picture.reset();
    r.settled = false;
    r.taken += 1;
    // The game runs again from here: with every at 6, the sixth following step brings the
    // countdown back to 0.
    r.countdown = r.every;
    if (r.taken < r.frames) {
      slot = std::move(r);
      return;
    }
    // Built before the call on purpose. As an argument beside std::move(r) it could be evaluated
    // after the move and find the list of files empty.
    json::Value out = result();
    return finish_recording(std::move(r), engine, std::move(out));
  }
  if (r.taken >= r.frames) {
    json::Value out = result();
    return finish_recording(std::move(r), engine, std::move(out));
  }
  bool due = r.countdown == 0;
  // Only a countdown above 0 is decremented, because it is unsigned and would wrap round from 0.
  if (!due) due = --r.countdown == 0;
  if (due) {
    // A pose is kept for one more step before its picture is asked for: the first due step only
    // sets settled, and the next one sends the request. Without poses the camera is not moved
    // here, so the request goes out at once.
    if (r.settled || r.poses.empty()) {
      // The folder is made with the first picture, so refused arguments leave none behind. A
      // folder that exists already is not an error.
      if (r.taken == 0) {
        std::error_code ec;
        std::filesystem::create_directories(r.dir, ec);
        if (ec) return end_with(r.dir.string() + ": " + ec.message());
      }
      char file[32];
      // Files are numbered from 0: frame_000.png is the first, and 120 frames end at
      // frame_119.png.
      std::snprintf(file, sizeof file, "frame_%03llu.png", static_cast<unsigned long long>(r.taken));
      auto [request, reply] = CommandRequest::make("screenshot", json::Value::object());
      shots.push_back(ScreenshotRequest{std::move(request), (r.dir / file).string()});
      // The receiving end must be kept: its destructor closes the channel, and the answer would be
      // lost. From the next step on it is polled instead of the countdown running.
      r.pending_picture = std::move(reply);
    } else {
      r.settled = true;
    }
  }
  slot = std::move(r);
}

}  // namespace hv::engine
