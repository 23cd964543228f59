// The drive's checklist: checks, verdicts, the fix plan and the judging
// criteria, with a stand-in engine for the layout command.

#include <gtest/gtest.h>

#include "engine/agent/drive_checklist.h"
#include "engine/tests/agent_support.h"

// In the helpers' namespace: a using-directive would reach the files built after this one.
namespace hv::engine::testing {
namespace {

// Each test gets a fresh engine with an empty record of commands, which the checks on seen() rely
// on.
struct Checklist : ::testing::Test {
  // The engine's callback reads this at the time of each command, so a test can change it between
  // two runs.
  std::optional<json::Value> layout;  // nothing: the layout command fails
  // Any command other than layout gets an error too, so a check that asked for something else
  // would not find a helpful answer.
  FakeEngine engine{[this](const std::string& name, const json::Value&) {
    if (name == "layout" && layout) return FakeEngine::ok(*layout);
    return FakeEngine::error("layout failed");
  }};

  // Takes both inputs as JSON text. Leaving out start means the position before the drive is
  // unknown, which is different from starting at the origin.
  ChecklistOutcome run(std::string_view expect, std::string_view drive, std::optional<DrivePosition> start = {},
                       bool screenshot = false) {
    return screenshot_checklist(engine.link(), J(expect), J(drive), start, screenshot);
  }
};

TEST_F(Checklist, NothingAskedIsInconclusive) {
  // Only the JSON value true turns a check on: false, 1 and "yes" do not, nor does an expectation
  // that isn't an object. The drive carries an error, so a no_errors check switched on by mistake
  // would show up as a failure.
  for (const char* expect : {"{}", R"({"no_errors": false, "layout_ok": 1, "shot_ok": "yes"})", "[]"}) {
    const ChecklistOutcome out = run(expect, R"({"errors": ["x"]})");
    EXPECT_EQ(compact(out.checks), "[]") << expect;
    EXPECT_EQ(out.verdict, "inconclusive") << expect;
  }
  // The layout_ok of 1 must not send the command either.
  EXPECT_TRUE(engine.seen().empty());
}

TEST_F(Checklist, ErrorsAreCountedAgainstTheirAllowance) {
  struct Case {
    std::string expect, drive, check, verdict;
  };
  // The allowance applies to each count by itself, not to their sum: with 2 allowed, 2 script
  // errors and 2 events pass, while 3 events fail. In the last case a negative allowance becomes
  // 0, and errors that aren't lists count as 0, so 0 against 0 passes.
  const std::vector<Case> cases = {
      {R"({"no_errors": true})", R"({"errors": ["boom"], "error_events": []})",
       R"({"error_events":0,"max_errors":0,"name":"no_errors","ok":false,"script_errors":1})", "fail"},
      {R"({"no_errors": true, "max_errors": 2})", R"({"errors": ["a", "b"], "error_events": [{}, {}]})",
       R"({"error_events":2,"max_errors":2,"name":"no_errors","ok":true,"script_errors":2})", "pass"},
      {R"({"no_errors": true, "max_errors": 2})", R"({"errors": ["a", "b"], "error_events": [{}, {}, {}]})",
       R"({"error_events":3,"max_errors":2,"name":"no_errors","ok":false,"script_errors":2})", "fail"},
      {R"({"no_errors": true, "max_errors": -1})", R"({"errors": null, "error_events": 3})",
       R"({"error_events":0,"max_errors":0,"name":"no_errors","ok":true,"script_errors":0})", "pass"},
  };
  for (const Case& c : cases) {
    const ChecklistOutcome out = run(c.expect, c.drive);
    EXPECT_EQ(compact(out.checks), "[" + c.check + "]") << c.expect << c.drive;
    EXPECT_EQ(out.verdict, c.verdict) << c.expect << c.drive;
  }
}

TEST_F(Checklist, TheScreenshotLeavesTheVerdictToTheAgent) {
  ChecklistOutcome out = run(R"({"shot_ok": true})", "{}", {}, true);
  // An ok of null marks a check that is still open, and with nothing failed that makes the verdict
  // inconclusive.
  EXPECT_EQ(compact(out.checks),
            R"([{"detail":"Agent must score result.judge.checklist against the screenshot","name":"shot_ok","ok":null}])");
  EXPECT_EQ(out.verdict, "inconclusive");
  // One failed check decides the verdict even while the screenshot is still to be judged.
  EXPECT_EQ(run(R"({"shot_ok": true, "no_errors": true})", R"({"errors": ["x"]})", {}, true).verdict, "fail");
  // Without a screenshot there is nothing to judge, so the check counts as met and the verdict is
  // a pass instead of staying open.
  out = run(R"({"shot_ok": true})", "{}", {}, false);
  EXPECT_EQ(compact(out.checks), R"([{"detail":"screenshot was false; checklist skipped","name":"shot_ok","ok":true}])");
  EXPECT_EQ(out.verdict, "pass");
}

TEST_F(Checklist, ThePlayerMustMoveAQuarterOfAMetre) {
  const DrivePosition start{1, 0, 0};
  // The limit itself is enough: 0.25 passes, and 0.2499 below fails.
  ChecklistOutcome out = run(R"({"player_moved": true})", R"({"player": {"position": [1, 0, 0.25]}})", start);
  EXPECT_EQ(compact(out.checks), R"([{"distance":0.25,"name":"player_moved","ok":true}])");
  EXPECT_EQ(out.verdict, "pass");
  out = run(R"({"player_moved": true})", R"({"player": {"position": [1, 0, 0.2499]}})", start);
  EXPECT_EQ(out.verdict, "fail");
  // Without a player the camera's position counts.
  out = run(R"({"player_moved": true})", R"({"player": null, "camera": {"position": [4, 0, 4]}})", start);
  // From (1, 0, 0) to (4, 0, 4) is 3 along one axis and 4 along another, so the distance is 5. It
  // prints as 5.0 because it stays a real number.
  EXPECT_EQ(compact(out.checks), R"([{"distance":5.0,"name":"player_moved","ok":true}])");
  // The camera is there but has no position, so the distance is unknown and the check stays open
  // instead of failing.
  out = run(R"({"player_moved": true})", R"({"player": null, "camera": {"title": "info"}})", start);
  EXPECT_EQ(compact(out.checks), R"([{"detail":"no start or end position","name":"player_moved","ok":null}])");
  EXPECT_EQ(out.verdict, "inconclusive");
  // No start is given, so the movement can't be decided; the failure comes from the error alone.
  out = run(R"({"player_moved": true, "no_errors": true})", R"({"errors": ["x"], "player": {"position": [0, 0, 0]}})");
  EXPECT_EQ(out.verdict, "fail") << "an undecided check does not hide a failed one";
}

TEST_F(Checklist, TheLayoutCheckAsksTheGame) {
  ChecklistOutcome out = run(R"({"layout_ok": true})", "{}");
  // A layout command that fails says nothing about the scene, so the check is left open, not
  // failed.
  EXPECT_EQ(compact(out.checks), R"([{"detail":"layout did not answer","name":"layout_ok","ok":null}])");
  EXPECT_EQ(out.verdict, "inconclusive");
  EXPECT_FALSE(out.layout);
  // Stops the test unless there is exactly one command, since the next line reads the first entry.
  ASSERT_EQ(engine.seen().size(), 1u);
  EXPECT_EQ(compact(engine.seen()[0].args), R"({"cmd":"layout"})");

  // One buried prop is enough to fail the check, although the command's own ok is true: that one
  // says the command worked, not that the layout is good.
  layout = J(R"({"ok": true, "floaters": 0, "buried": 1, "blocked": 0, "issues": ["crate buried"], "checked": 9})");
  out = run(R"({"layout_ok": true})", "{}");
  EXPECT_EQ(compact(out.checks),
            R"([{"blocked":0,"buried":1,"floaters":0,"issues":["crate buried"],"name":"layout_ok","ok":false}])");
  EXPECT_EQ(out.verdict, "fail");
  ASSERT_TRUE(out.layout);
  // The check copies just the three counts and the issues; the outcome carries the whole answer,
  // with checked among its fields.
  EXPECT_EQ(compact(*out.layout), compact(*layout));

  // Without an issues key the check still shows an empty list, so its shape stays the same.
  layout = J(R"({"ok": true, "floaters": 0, "buried": 0, "blocked": 0})");
  out = run(R"({"layout_ok": true})", "{}");
  EXPECT_EQ(compact(out.checks), R"([{"blocked":0,"buried":0,"floaters":0,"issues":[],"name":"layout_ok","ok":true}])");
  EXPECT_EQ(out.verdict, "pass");
}

TEST(ChecklistReport, StepsFollowTheFailedChecks) {
  // Mixes failed, open and passed checks with a failed one that has no name. The issues hold a
  // number among the texts and more entries than get a step.
  json::Value drive = J(R"({
    "report": {"checks": [
      {"name": "no_errors", "ok": false}, {"name": "shot_ok", "ok": null}, {"name": "layout_ok", "ok": false},
      {"name": "player_moved", "ok": false}, {"name": "foo", "ok": false}, {"ok": false}, {"name": "x", "ok": true}]},
    "layout": {"issues": ["a", 2, "c", "d", "e", "f", "g"]},
    "goal": ""
  })");
  // The open shot_ok and the passed x give no step. Of the issues, a, c, d and e get one; the
  // number 2 is skipped and f and g are cut off. The nameless check leaves its step ending in a
  // space, and an empty goal is kept as given. The J in the raw string's delimiter is needed
  // because the text contains a closing bracket followed by a quote, which would end a plain one.
  EXPECT_EQ(compact(checklist_report(drive)), compact(J(R"J({
    "goal": "",
    "instruction": "Send plan with these steps (edit as needed), fix each one, then drive again.",
    "steps": [
      "Read errors and log; fix every script and file error, then re-check",
      "Call layout; fix floaters, buried props and blocked landmark approaches (clear bush walls)",
      "Resolve layout issue: a", "Resolve layout issue: c", "Resolve layout issue: d", "Resolve layout issue: e",
      "Confirm a player (name player) exists with character body; drive again with movement keys",
      "Fix failed check foo",
      "Fix failed check ",
      "drive again with expect { no_errors: true, layout_ok: true } and judge the screenshot"
    ]
  })J")));
  // With no goal key at all, the default goal is filled in.
  EXPECT_EQ(compact(checklist_report(J(R"({"report": {"checks": [{"name": "no_errors", "ok": false}]}})"))),
            compact(J(R"({
    "goal": "Fix drive failures",
    "instruction": "Send plan with these steps (edit as needed), fix each one, then drive again.",
    "steps": ["Read errors and log; fix every script and file error, then re-check",
              "drive again with expect { no_errors: true, layout_ok: true } and judge the screenshot"]
  })")));
  // A drive without a report still yields a first step, so the plan is more than the closing
  // advice to drive again.
  EXPECT_EQ(compact(*checklist_report(J("{}")).find("steps")),
            R"(["Run drive again with expect and read the report","drive again with expect { no_errors: true, layout_ok: true } and judge the screenshot"])");
  // Here shot_ok is false and gets its own step, unlike the null above.
  EXPECT_EQ(compact(*checklist_report(J(R"({"report": {"checks": [{"name": "shot_ok", "ok": false}]}})")).find("steps"))
                ,
            R"(["Re-read the screenshot against judge.checklist and fix every failed item","drive again with expect { no_errors: true, layout_ok: true } and judge the screenshot"])");
}

TEST(ChecklistReport, TheJudgingCriteriaAreFixed) {
  // Both sides go through compact, so spacing doesn't count but each id and sentence does:
  // rewording a criterion means changing this text as well. The checklist key is the one the
  // shot_ok check sends the agent to.
  EXPECT_EQ(compact(judge_criteria_text()), compact(J(R"({
    "checklist": [
      {"id": "grounded", "ask": "Props and characters sit on the ground; nothing floats or sinks"},
      {"id": "lighting", "ask": "Lighting looks intentional (direction and mood), not a flat muddy default"},
      {"id": "goal_readable", "ask": "Spawn and goal (or next objective) are obvious in the frame"},
      {"id": "path_clear", "ask": "A walkable path to main points is open; entrances are not walled by bushes or crates"},
      {"id": "no_placeholders", "ask": "No default-grey cubes left as the final look"}
    ],
    "instruction": "Read the screenshot. For each checklist id say pass or fail with one short reason. If any fail, send plan with the fix steps and fix them before calling the game done."
  })")));
}

}  // namespace
}  // namespace hv::engine::testing
