/*
 * Turns the result object a drive has built up into named checks, a single verdict and, on
 * failure, a list of steps to take. screenshot_checklist reads the errors, events, camera and
 * player already stored in that object and sends one engine command of its own, layout. Each check
 * carries an "ok" of true, false or null, where null means undecided, and the verdict is drawn
 * from these. checklist_report later reads the same checks back out of the drive's "report", so
 * the check names and the meaning of "ok" must stay the same in both functions.
 */
#include "engine/agent/drive_checklist.h"

#include <cmath>
#include <string_view>

namespace hv::engine {

namespace {

// A check is requested by a JSON true and nothing else: false, null, 1 or "true" leave it out,
// just as a missing key does.
bool asked(const json::Value& expect, std::string_view key) {
  const json::Value* v = expect.find(key);
  return v && v->is_bool() && v->as_bool();
}

// Negative, fractional and missing numbers all read as 0, so a max_errors of -1 is as strict as 0.
uint64_t whole_or_zero(const json::Value* v) { return v && v->kind() == json::Kind::PosInt ? v->number().u : 0; }

// Anything but an array counts as length 0, including the null that stands in for "error_events"
// when the reply had no "events".
uint64_t list_length(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v && v->is_array() ? v->size() : 0;
}

// `ok` is a JSON value rather than a bool so that null can mark a check that could not be decided.
json::Value check(std::string_view name, json::Value ok) {
  json::Value c = json::Value::object();
  c.set("name", name);
  c.set("ok", std::move(ok));
  return c;
}

}  // namespace

json::Value judge_criteria_text() {
  static constexpr std::pair<std::string_view, std::string_view> kCriteria[] = {
      {"grounded", "Props and characters sit on the ground; nothing floats or sinks"},
      {"lighting", "Lighting looks intentional (direction and mood), not a flat muddy default"},
      {"goal_readable", "Spawn and goal (or next objective) are obvious in the frame"},
      {"path_clear", "A walkable path to main points is open; entrances are not walled by bushes or crates"},
      {"no_placeholders", "No default-grey cubes left as the final look"},
  };
  json::Value list = json::Value::array();
  for (const auto& [id, ask] : kCriteria) {
    json::Value item = json::Value::object();
    item.set("id", id);
    item.set("ask", ask);
    list.push_back(std::move(item));
  }
  json::Value out = json::Value::object();
  out.set("checklist", std::move(list));
  out.set("instruction",
          "Read the screenshot. For each checklist id say pass or fail with one short reason. If any fail, send "
          "plan with the fix steps and fix them before calling the game done.");
  return out;
}

ChecklistOutcome screenshot_checklist(const EngineLink& link, const json::Value& expect, const json::Value& drive,
                                      std::optional<DrivePosition> start, bool screenshot_taken) {
  ChecklistOutcome out;
  if (!expect.is_object()) {
    out.verdict = "inconclusive";
    return out;
  }
  // Kept apart because a failure outweighs an undecided check when the verdict is chosen below.
  bool failed = false, undecided = false;

  if (asked(expect, "no_errors")) {
    const uint64_t max = whole_or_zero(expect.find("max_errors"));
    const uint64_t script_errors = list_length(drive, "errors");
    const uint64_t error_events = list_length(drive, "error_events");
    // The limit applies to the two counts separately, not to their sum: with max_errors 2, two
    // script errors and two error events pass, while three of either fail.
    const bool ok = script_errors <= max && error_events <= max;
    json::Value c = check("no_errors", ok);
    c.set("script_errors", script_errors);
    c.set("error_events", error_events);
    c.set("max_errors", max);
    out.checks.push_back(std::move(c));
    failed = failed || !ok;
  }

  if (asked(expect, "layout_ok")) {
    DriveResult layout = drive_engine_result(link, "layout", json::Value::object());
    if (!layout) {
      json::Value c = check("layout_ok", json::Value());
      c.set("detail", "layout did not answer");
      out.checks.push_back(std::move(c));
      undecided = true;
    } else {
      const json::Value& v = *layout;
      const json::Value* field_ok = v.is_object() ? v.find("ok") : nullptr;
      auto count = [&](std::string_view key) { return whole_or_zero(v.is_object() ? v.find(key) : nullptr); };
      const uint64_t floaters = count("floaters"), buried = count("buried"), blocked = count("blocked");
      // The layout's own "ok" is not enough; the three counts must be 0 as well. A count missing
      // from the reply reads as 0, but a missing "ok" fails the check.
      const bool ok = field_ok && field_ok->is_bool() && field_ok->as_bool() && floaters == 0 && buried == 0 &&
                      blocked == 0;
      json::Value c = check("layout_ok", ok);
      c.set("floaters", floaters);
      c.set("buried", buried);
      c.set("blocked", blocked);
      const json::Value* issues = v.is_object() ? v.find("issues") : nullptr;
      c.set("issues", issues ? *issues : json::Value::array());
      out.checks.push_back(std::move(c));
      failed = failed || !ok;
      // `v` and `issues` point into *layout, so this move must stay after their last use.
      out.layout = std::move(*layout);
    }
  }

  if (asked(expect, "player_moved")) {
    // The end position is found as the start was, from the player first and the camera second. A
    // null "player" has no position and so falls through to the camera.
    std::optional<DrivePosition> end;
    if (const json::Value* player = drive.find("player")) end = drive_query_position(*player);
    if (!end)
      if (const json::Value* camera = drive.find("camera")) end = drive_query_position(*camera);
    if (start && end) {
      double sum = 0;
      // Straight-line distance over all three axes. Going from (0,0,0) to (0.2,0,0.2) gives the
      // root of 0.08, about 0.283, which passes; 0.2 along one axis does not.
      for (size_t i = 0; i < 3; ++i) sum += ((*end)[i] - (*start)[i]) * ((*end)[i] - (*start)[i]);
      const double distance = std::sqrt(sum);
      const bool ok = distance >= 0.25;
      json::Value c = check("player_moved", ok);
      // JSON has no form for NaN or infinity, so such a distance is written as null. A NaN also
      // fails the comparison above, which makes the check false.
      c.set("distance", std::isfinite(distance) ? json::Value(distance) : json::Value());
      out.checks.push_back(std::move(c));
      failed = failed || !ok;
    } else {
      json::Value c = check("player_moved", json::Value());
      c.set("detail", "no start or end position");
      out.checks.push_back(std::move(c));
      undecided = true;
    }
  }

  if (asked(expect, "shot_ok")) {
    // This check must stay last: the branch returns at once, and `failed` has to include the
    // earlier checks by then. With a screenshot taken, asking for shot_ok therefore rules out
    // "pass".
    if (screenshot_taken) {
      json::Value c = check("shot_ok", json::Value());
      c.set("detail", "Agent must score result.judge.checklist against the screenshot");
      out.checks.push_back(std::move(c));
      // The picture is judged by the agent, so nothing here can pass.
      out.verdict = failed ? "fail" : "inconclusive";
      return out;
    }
    // With no picture to judge, the check counts as met, so it does not keep the other checks from
    // reaching "pass".
    json::Value c = check("shot_ok", true);
    c.set("detail", "screenshot was false; checklist skipped");
    out.checks.push_back(std::move(c));
  }

  // A failed check decides the verdict even beside an undecided one: too many errors together with
  // an unanswered layout gives "fail", not "inconclusive".
  if (undecided && !failed) {
    out.verdict = "inconclusive";
  } else if (failed) {
    out.verdict = "fail";
  } else if (out.checks.empty()) {
    // Reached when `expect` asked for no check, for example {} or {"max_errors": 3} alone; nothing
    // was confirmed, so it is not a pass.
    out.verdict = "inconclusive";
  } else {
    bool all = true;
    for (const json::Value& c : out.checks.items()) {
      const json::Value* ok = c.find("ok");
      all = all && ok && ok->is_bool() && ok->as_bool();
    }
    out.verdict = all ? "pass" : "inconclusive";
  }
  return out;
}

json::Value checklist_report(const json::Value& drive) {
  json::Value steps = json::Value::array();
  const json::Value* report = drive.is_object() ? drive.find("report") : nullptr;
  const json::Value* checks = report && report->is_object() ? report->find("checks") : nullptr;
  if (checks && checks->is_array()) {
    for (const json::Value& c : checks->items()) {
      if (!c.is_object()) continue;
      const json::Value* ok = c.find("ok");
      // Only an explicit false earns a step; passed checks and undecided ones, whose "ok" is null,
      // are skipped.
      if (!ok || !ok->is_bool() || ok->as_bool()) continue;
      const std::string name = json::string_member(c, "name");
      if (name == "shot_ok") {
        steps.push_back("Re-read the screenshot against judge.checklist and fix every failed item");
      } else if (name == "player_moved") {
        steps.push_back("Confirm a player (name player) exists with character body; drive again with movement keys");
      } else if (name == "no_errors") {
        steps.push_back("Read errors and log; fix every script and file error, then re-check");
      } else if (name == "layout_ok") {
        steps.push_back(
            "Call layout; fix floaters, buried props and blocked landmark approaches (clear bush walls)");
        // The layout is read from the drive result, so the caller must store it there before
        // asking for the plan. At most the first five issues are looked at, and an entry that is
        // not a string still uses up one of the five.
        const json::Value* layout = drive.find("layout");
        const json::Value* issues = layout && layout->is_object() ? layout->find("issues") : nullptr;
        if (issues && issues->is_array())
          for (size_t i = 0; i < issues->size() && i < 5; ++i)
            if ((*issues)[i].is_string())
              steps.push_back("Resolve layout issue: " + std::string((*issues)[i].as_string()));
      } else {
        steps.push_back("Fix failed check " + name);
      }
    }
  }
  // Keeps the plan from consisting of the closing step alone when no failed check was found.
  if (steps.empty()) steps.push_back("Run drive again with expect and read the report");
  steps.push_back("drive again with expect { no_errors: true, layout_ok: true } and judge the screenshot");
  const json::Value* goal = drive.is_object() ? drive.find("goal") : nullptr;
  json::Value out = json::Value::object();
  out.set("goal", goal && goal->is_string() ? *goal : json::Value("Fix drive failures"));
  out.set("steps", std::move(steps));
  out.set("instruction", "Send plan with these steps (edit as needed), fix each one, then drive again.");
  return out;
}

}  // namespace hv::engine
