/*
 * Checks the arguments, notes the engine's event and tick counters, sends the input, then polls
 * until the tick counter has advanced far enough or the deadline passes. After that it lets go of
 * the held keys and gathers the results into one object, which the checklist functions read and
 * add to. The order matters: the counters and start position must be taken before any input, and
 * the fix plan can be made only once report, goal and layout are stored. The game runs on
 * meanwhile, so the thread only sleeps and asks.
 */
#include "engine/agent/drive_command.h"

#include <algorithm>
#include <array>
#include <limits>
#include <thread>

#include "engine/agent/drive_checklist.h"
#include "engine/text/name_list.h"
#include "platform/text/white_space.h"
#include "json/text/numbers.h"
#include "platform/text/quote.h"

namespace hv::engine {

namespace {

// The refusal message in read_drive_args spells this number out, so change both together.
constexpr uint64_t kMostTicks = 3600;

// An object argument whose field names come from `known`; null and absent
// give nothing.
template <size_t N>
Result<std::optional<json::Value>> object_arg(const json::Value& args, std::string_view name,
                                              const std::array<std::string_view, N>& known) {
  const json::Value* v = args.find(name);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_object()) return fail(std::string(name) + " must be an object");
  // An unknown field is refused rather than ignored, so a misspelt one such as "player_move" is
  // reported along with the known names.
  for (const json::Member& m : v->members())
    if (std::find(known.begin(), known.end(), m.name()) == known.end())
      return fail("unknown field " + quote(m.name()) + " in " + std::string(name) + "; known: " + joined(known));
  return *v;
}

// Null and absent both give an empty list. The first entry that is not a string stops the reading
// and is named by its index, as in "keys[1] must be a string".
Result<std::vector<std::string>> key_list_arg(const json::Value& args, std::string_view name) {
  std::vector<std::string> out;
  const json::Value* v = args.find(name);
  if (!v || v->is_null()) return out;
  if (!v->is_array()) return fail(std::string(name) + " must be a list of key names");
  for (size_t i = 0; i < v->size(); ++i) {
    if (!(*v)[i].is_string()) return fail(std::string(name) + "[" + std::to_string(i) + "] must be a string");
    out.emplace_back((*v)[i].as_string());
  }
  return out;
}

// Nothing is returned for a negative, fractional or missing number, or when `object` is no object,
// so callers choose their own fallback.
std::optional<uint64_t> posint_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  if (v && v->kind() == json::Kind::PosInt) return v->number().u;
  return std::nullopt;
}

// `flag` is "down" to hold or let go of a key, by `value`, and "tap" for a single tap.
json::Value key_args(const std::string& key, std::string_view flag, bool value) {
  json::Value a = json::Value::object();
  a.set("key", key);
  a.set(flag, value);
  return a;
}

// One drive's input: the keys it pressed so far are let go again when the
// drive ends, unless the caller asked to keep them down.
struct HeldKeys {
  // Held by reference, so the link must outlive this object. There is no destructor that lets go:
  // each way out of the drive after the first key press has to call let_go itself.
  const EngineLink& link;
  bool release;
  std::vector<std::string> pressed;

  // Failures to let go are dropped, so that one key's failure does not stop the others or replace
  // the answer being returned. Clearing the list makes a second call do nothing.
  void let_go() {
    if (!release) return;
    for (const std::string& k : pressed) (void)drive_engine_result(link, "key", key_args(k, "down", false));
    pressed.clear();
  }
};

AgentAnswer success_reply(json::Value result) {
  json::Value body = json::Value::object();
  body.set("ok", true);
  body.set("result", std::move(result));
  return {std::string(kStatusOk), std::move(body)};
}

}  // namespace

// 60 ticks give 10 s and 120 give 20 s. 6 ticks would give 1 s and are raised to 10, while 3600
// would give 600 s and are cut to 300; the cap is reached at 1800 ticks.
double drive_default_timeout(uint64_t ticks) {
  return std::min(300.0, std::max(10.0, static_cast<double>(ticks) / 60.0 * 10.0));
}

Result<DriveSettings> read_drive_args(const json::Value& args) {
  DriveSettings s;
  // Set before the early return below, so arguments that are not an object still yield a complete
  // set of defaults: 60 ticks and 10 s.
  s.timeout = drive_default_timeout(s.ticks);
  if (!args.is_object()) return s;
  // "cmd" is accepted here but left out of the message, which lists the names by hand. A new
  // argument needs an entry here, a larger array size and a mention in that message.
  static constexpr std::array<std::string_view, 12> kKnown = {"cmd",   "tap",    "pad",    "keys",
                                                              "path",  "goal",   "mouse",  "ticks",
                                                              "expect", "timeout", "release", "screenshot"};
  for (const json::Member& m : args.members())
    if (std::find(kKnown.begin(), kKnown.end(), m.name()) == kKnown.end())
      return fail("unknown argument " + quote(m.name()) +
                  " for drive; known: keys, tap, mouse, pad, ticks, timeout, screenshot, path, release, goal, expect");
  // A goal that is not a string, or is only white space, counts as not given; the fix plan then
  // uses its own default goal.
  if (const json::Value* g = args.find("goal"); g && g->is_string()) {
    const std::string_view trimmed = trim_white_space(g->as_string());
    if (!trimmed.empty()) s.goal = std::string(trimmed);
  }
  static constexpr std::array<std::string_view, 5> kExpect = {"no_errors", "layout_ok", "player_moved", "max_errors",
                                                              "shot_ok"};
  Result<std::optional<json::Value>> expect = object_arg(args, "expect", kExpect);
  if (!expect) return std::unexpected(expect.error());
  s.expect = std::move(*expect);
  if (s.expect)
    if (const json::Value* moved = s.expect->find("player_moved"))
      s.player_moved_wanted = moved->is_bool() && moved->as_bool();
  Result<std::vector<std::string>> keys = key_list_arg(args, "keys");
  if (!keys) return std::unexpected(keys.error());
  s.keys = std::move(*keys);
  Result<std::vector<std::string>> taps = key_list_arg(args, "tap");
  if (!taps) return std::unexpected(taps.error());
  s.taps = std::move(*taps);
  // Null means the default here, while a negative number, a fraction or a string is refused. 0 is
  // allowed and makes the drive finish without waiting.
  if (const json::Value* t = args.find("ticks"); t && !t->is_null()) {
    if (t->kind() != json::Kind::PosInt) return fail("ticks must be a whole number, 0 or more");
    if (t->number().u > kMostTicks) return fail("ticks must be at most 3600");
    s.ticks = t->number().u;
  }
  // Worked out again because `ticks` may have changed since the first time; a timeout given by the
  // caller then replaces it.
  s.timeout = drive_default_timeout(s.ticks);
  if (const json::Value* t = args.find("timeout"); t && t->is_number()) {
    const double v = t->as_double();
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(v > 0 && v <= 300)) return fail("timeout must be seconds above 0 and at most 300");
    s.timeout = v;
  }
  if (const json::Value* v = args.find("screenshot"); v && v->is_bool()) s.screenshot = v->as_bool();
  if (const json::Value* v = args.find("release"); v && v->is_bool()) s.release = v->as_bool();
  static constexpr std::array<std::string_view, 2> kMouse = {"dx", "dy"};
  Result<std::optional<json::Value>> mouse = object_arg(args, "mouse", kMouse);
  if (!mouse) return std::unexpected(mouse.error());
  // object_arg rejects unknown fields but not missing ones, so an empty object gets this far and
  // is refused here.
  if (*mouse && (!(*mouse)->contains("dx") || !(*mouse)->contains("dy"))) return fail("mouse needs dx and dy");
  s.mouse = std::move(*mouse);
  static constexpr std::array<std::string_view, 5> kPad = {"button", "axis", "value", "tap", "down"};
  Result<std::optional<json::Value>> pad = object_arg(args, "pad", kPad);
  if (!pad) return std::unexpected(pad.error());
  s.pad = std::move(*pad);
  // Unlike the other optional arguments, a null path is refused, not treated as absent.
  if (const json::Value* p = args.find("path")) {
    if (!p->is_string()) return fail("path must be a string");
    s.path = std::string(p->as_string());
  }
  return s;
}

AgentAnswer run_drive_command(const EngineLink& link, const json::Value& args) {
  Result<DriveSettings> read = read_drive_args(args);
  if (!read) return failure_reply(std::move(read.error().message));
  const DriveSettings& s = *read;

  // Only the "seq" and "tick" of this reply are used, so the default limit of 1000 events is
  // overridden with 0.
  json::Value limit0 = json::Value::object();
  limit0.set("limit", 0);
  DriveResult counters = drive_query_events(link, limit0);
  if (!counters) return std::move(counters.error());
  const uint64_t seq0 = posint_member(*counters, "seq").value_or(0);
  const uint64_t tick0 = posint_member(*counters, "tick").value_or(0);
  json::Value latest = std::move(*counters);

  std::optional<DrivePosition> start;
  // Must come before the input, or part of the movement would already be in the start position.
  // The queries are skipped when nobody asked whether the player moved.
  if (s.player_moved_wanted) start = drive_query_camera(link, drive_query_position(drive_query_entities(link)));

  // Input. A failure part way lets go of the keys already held, so the
  // player is not left running.
  HeldKeys held{link, s.release, {}};
  // A key is recorded only after the engine accepted it, so a failure on the third key lets go of
  // the first two.
  for (const std::string& k : s.keys) {
    DriveResult pressed = drive_engine_result(link, "key", key_args(k, "down", true));
    if (!pressed) {
      held.let_go();
      return std::move(pressed.error());
    }
    held.pressed.push_back(k);
  }
  // Taps are sent while the held keys are still down, and they need no letting go afterwards.
  for (const std::string& k : s.taps)
    if (DriveResult tapped = drive_engine_result(link, "key", key_args(k, "tap", true)); !tapped) {
      held.let_go();
      return std::move(tapped.error());
    }
  if (s.mouse)
    if (DriveResult moved = drive_engine_result(link, "mouse", *s.mouse); !moved) {
      held.let_go();
      return std::move(moved.error());
    }
  if (s.pad)
    if (DriveResult padded = drive_engine_result(link, "pad", *s.pad); !padded) {
      held.let_go();
      return std::move(padded.error());
    }

  // The time runs from here, after the input has been sent, so slow input commands do not use up
  // the timeout.
  const AgentClock::time_point deadline =
      AgentClock::now() + std::chrono::duration_cast<AgentClock::duration>(std::chrono::duration<double>(s.timeout));
  // Starting at tick 1000 with 60 ticks, the target is 1060. Near the top of the range the sum is
  // held at the maximum, since a wrapped sum would be a small number and end the wait at once.
  const uint64_t target =
      s.ticks > std::numeric_limits<uint64_t>::max() - tick0 ? std::numeric_limits<uint64_t>::max() : tick0 + s.ticks;
  json::Value poll = json::Value::object();
  poll.set("since", seq0);
  poll.set("limit", 0);
  for (;;) {
    // Tested before the deadline, so a drive that reached its target counts as done even if the
    // time has also run out. A reply without a tick reads as tick0, meaning no progress.
    if (posint_member(latest, "tick").value_or(tick0) >= target) break;
    if (AgentClock::now() >= deadline) {
      held.let_go();
      json::Value seen = json::Value::object();
      seen.set("tick", member_or_null(latest, "tick"));
      seen.set("started_tick", tick0);
      seen.set("seq", member_or_null(latest, "seq"));
      seen.set("ticks_wanted", s.ticks);
      AgentAnswer answer = failure_reply("drive timed out after " + json::format_plain(s.timeout) + " s");
      answer.body.set("error_kind", "timeout");
      answer.body.set("timeout", s.timeout);
      answer.body.set("last_seen", std::move(seen));
      return answer;
    }
    std::this_thread::sleep_for(kAgentPollPause);
    DriveResult got = drive_query_events(link, poll);
    if (!got) {
      held.let_go();
      return std::move(got.error());
    }
    latest = std::move(*got);
  }
  // The keys are let go before anything is gathered, so the failure returns below need no let_go
  // of their own.
  held.let_go();

  json::Value r = json::Value::object();
  r.set("ticks", s.ticks);
  // The tick last seen, which can lie past the target because the counter is only sampled between
  // pauses.
  r.set("tick", posint_member(latest, "tick").value_or(tick0));
  r.set("started", tick0);
  r.set("since", seq0);
  if (s.screenshot) {
    json::Value shot_args = json::Value::object();
    if (s.path) shot_args.set("path", *s.path);
    DriveResult shot = drive_engine_result(link, "screenshot", std::move(shot_args));
    if (!shot) return std::move(shot.error());
    r.set("screenshot", std::move(*shot));
  }
  DriveResult errors = drive_engine_result(link, "errors", json::Value::object());
  if (!errors) return std::move(errors.error());
  r.set("errors", std::move(*errors));
  json::Value error_query = json::Value::object();
  // Starts from the counter noted before the input, so that errors from before the drive are not
  // charged to it.
  error_query.set("since", seq0);
  error_query.set("kinds", json::Value::array({json::Value("error")}));
  error_query.set("limit", 1000);
  DriveResult error_events = drive_query_events(link, error_query);
  if (!error_events) return std::move(error_events.error());
  r.set("error_events", member_or_null(*error_events, "events"));
  DriveResult camera = drive_engine_result(link, "camera", json::Value::object());
  // Falls back to "info" when the camera command fails; if both fail, the caller gets the failure
  // of "info".
  if (!camera) camera = drive_engine_result(link, "info", json::Value::object());
  if (!camera) return std::move(camera.error());
  r.set("camera", std::move(*camera));
  r.set("player", drive_query_entities(link));
  if (s.goal) r.set("goal", *s.goal);
  if (s.screenshot) r.set("judge", judge_criteria_text());
  if (s.expect) {
    // `r` must already hold errors, error_events, camera and player, because the checks read them
    // from it. `start` is empty unless player_moved was asked for.
    ChecklistOutcome outcome = screenshot_checklist(link, *s.expect, r, start, s.screenshot);
    json::Value report = json::Value::object();
    report.set("checks", std::move(outcome.checks));
    r.set("report", std::move(report));
    r.set("verdict", outcome.verdict);
    if (outcome.layout) r.set("layout", std::move(*outcome.layout));
    // Has to follow the lines that store the report and the layout, since checklist_report finds
    // both through `r`.
    if (outcome.verdict == "fail") r.set("fix_plan", checklist_report(r));
  }
  return success_reply(std::move(r));
}

}  // namespace hv::engine
