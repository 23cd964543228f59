/*
 * Applies one plan command given as JSON and answers with the resulting plan as JSON. Past the
 * clear branch, which empties the plan in place, run_plan_command works on a copy and applies the
 * arguments to it in a fixed order: steps, title, add, done, then step with its status and note.
 * Later arguments therefore see what earlier ones did, so one command can add a step and mark it
 * done by its new number. The helpers check the values and word the refusals, and a refusal
 * returns before the copy is moved over the plan.
 */
#include "editor/plan/plan.h"

#include <algorithm>
#include <array>

#include "json/text/writer.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::editor {

namespace {

// Indexed by the numeric value of PlanStatus, and parse_plan_status casts the index back, so the
// order must match the enum.
constexpr std::array<std::string_view, 4> kStatusNames = {"pending", "active", "done", "skipped"};
constexpr std::array<std::string_view, 9> kPlanArgs = {"title", "steps", "add",  "done", "step",
                                                       "status", "note", "clear", "cmd"};

std::string compact(const json::Value& v) { return json::to_text(v); }

// A member that is present and not null.
const json::Value* given(const json::Value& args, std::string_view key) {
  const json::Value* v = args.is_object() ? args.find(key) : nullptr;
  return v && !v->is_null() ? v : nullptr;
}

Result<std::string> step_text(const json::Value& v, const std::string& name) {
  if (!v.is_string()) return fail(name + " must be a string, not " + compact(v));
  // Trimmed before the empty and length checks: a text of spaces counts as empty, and outer spaces
  // don't use up the limit.
  const std::string text(trim_white_space(v.as_string()));
  if (text.empty()) return fail(name + " is empty");
  if (count_chars(text) > kPlanStepChars)
    return fail(name + " is longer than " + std::to_string(kPlanStepChars) + " characters");
  return text;
}

// A text or a list of texts, each checked under its own name.
Result<std::vector<std::string>> step_texts(const json::Value& v, const std::string& name) {
  std::vector<std::string> out;
  if (v.is_string()) {
    Result<std::string> one = step_text(v, name);
    if (!one) return std::unexpected(one.error());
    out.push_back(std::move(*one));
    return out;
  }
  if (!v.is_array()) return fail(name + " must be a list of strings, not " + compact(v));
  for (size_t i = 0; i < v.size(); ++i) {
    // The index in the name counts from 0, so "steps[2] is empty" means the third text, unlike
    // step numbers, which count from 1.
    Result<std::string> one = step_text(v[i], name + "[" + std::to_string(i) + "]");
    if (!one) return std::unexpected(one.error());
    out.push_back(std::move(*one));
  }
  return out;
}

// A step number of `plan`, from 1.
Result<size_t> step_number(const json::Value& v, std::string_view name, const Plan& plan) {
  const size_t count = plan.steps.size();
  if (count == 0) return fail(std::string(name) + ": the plan has no steps yet; send steps first");
  // The kind is tested before number().u is read. With five steps, 1 to 5 pass, while 0, 6 and the
  // string "2" fall to the refusal below. The result still counts from 1; callers subtract 1 to
  // index.
  if (v.kind() == json::Kind::PosInt && v.number().u >= 1 && v.number().u <= count) return size_t(v.number().u);
  return fail(std::string(name) + " must be a step number from 1 to " + std::to_string(count) + ", not " + compact(v));
}

// The revision is left out because the copy's is raised after this comparison, as its result.
bool same_plan(const Plan& a, const Plan& b) { return a.title == b.title && a.steps == b.steps; }

}  // namespace

// The mask keeps the index within the four names whatever number the enum holds.
std::string_view plan_status_name(PlanStatus status) { return kStatusNames[static_cast<size_t>(status) & 3]; }

Result<PlanStatus> parse_plan_status(const json::Value& value) {
  if (value.is_string())
    for (size_t i = 0; i < kStatusNames.size(); ++i)
      if (value.as_string() == kStatusNames[i]) return static_cast<PlanStatus>(i);
  return fail("status must be \"pending\", \"active\", \"done\" or \"skipped\", not " + compact(value));
}

json::Value plan_to_json(const Plan& plan) {
  json::Value steps = json::Value::array();
  size_t finished = 0;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    const PlanStep& s = plan.steps[i];
    json::Value step = json::Value::object();
    step.set("step", i + 1);
    step.set("text", s.text);
    step.set("status", plan_status_name(s.status));
    // An empty note is left out of the reply altogether, not sent as "".
    if (!s.note.empty()) step.set("note", s.note);
    steps.push_back(std::move(step));
    if (s.status == PlanStatus::Done || s.status == PlanStatus::Skipped) ++finished;
  }
  json::Value out = json::Value::object();
  out.set("title", plan.title);
  out.set("steps", std::move(steps));
  out.set("progress", std::to_string(finished) + " of " + std::to_string(plan.steps.size()));
  return out;
}

std::string plan_progress_text(const std::vector<PlanStep>& steps) {
  std::size_t finished = 0, skipped = 0;
  for (const PlanStep& s : steps) {
    // A skipped step adds to both counts: one done, one skipped, one active and one pending give
    // "2 of 4, 1 skipped".
    finished += s.status == PlanStatus::Done || s.status == PlanStatus::Skipped;
    skipped += s.status == PlanStatus::Skipped;
  }
  std::string out = std::to_string(finished) + " of " + std::to_string(steps.size());
  if (skipped) out += ", " + std::to_string(skipped) + " skipped";
  return out;
}

Result<PlanOutcome> run_plan_command(Plan& plan, const json::Value& raw) {
  const json::Value args = raw.is_object() ? raw : json::Value::object();
  // Members are kept in name order, so the first unknown one is the first in that order.
  for (const json::Member& m : args.members())
    if (std::find(kPlanArgs.begin(), kPlanArgs.end(), m.name()) == kPlanArgs.end())
      return fail("plan has no argument \"" + std::string(m.name()) +
                  "\"; it takes title, steps, add, done, step, status, note or clear");

  // clear: false falls through, and the rest of the command runs as usual.
  if (const json::Value* clear = given(args, "clear"); clear && clear->is_bool() && clear->as_bool()) {
    for (std::string_view other : {"title", "steps", "add", "done", "step"})
      if (given(args, other)) return fail("clear empties the plan; send it on its own");
    plan.title.clear();
    plan.steps.clear();
    ++plan.revision;
    return PlanOutcome{plan_to_json(plan), true};
  }

  Plan copy = plan;
  if (const json::Value* steps = given(args, "steps")) {
    // Refusing the empty list here guarantees that front() below has a step. A single string is
    // accepted too and makes a plan of one step.
    if (steps->is_array() && steps->empty()) return fail("steps is empty; send clear: true to drop the plan");
    Result<std::vector<std::string>> texts = step_texts(*steps, "steps");
    if (!texts) return std::unexpected(texts.error());
    copy.steps.clear();
    for (std::string& t : *texts) copy.steps.push_back({std::move(t), "", PlanStatus::Pending});
    copy.steps.front().status = PlanStatus::Active;
    // The old title goes with the old steps. This must come before the title is handled, or a
    // title sent along with steps would be lost.
    copy.title.clear();
  }
  if (const json::Value* title = given(args, "title")) {
    Result<std::string> text = step_text(*title, "title");
    if (!text) return std::unexpected(text.error());
    copy.title = std::move(*text);
  }
  if (const json::Value* add = given(args, "add")) {
    Result<std::vector<std::string>> texts = step_texts(*add, "add");
    if (!texts) return std::unexpected(texts.error());
    // Taken before appending, because the first step is made active only if there was none before.
    // Steps added to a plan whose steps are all finished stay pending.
    const bool had_steps = !copy.steps.empty();
    for (std::string& t : *texts) copy.steps.push_back({std::move(t), "", PlanStatus::Pending});
    if (!had_steps && !copy.steps.empty()) copy.steps.front().status = PlanStatus::Active;
  }
  // Checked once steps and add are both applied, so 38 steps with 3 added are refused as 41.
  if (copy.steps.size() > kPlanMostSteps)
    return fail("a plan holds at most " + std::to_string(kPlanMostSteps) + " steps; group the work into fewer");
  if (const json::Value* done = given(args, "done")) {
    if (done->is_array() && done->empty()) return fail("done needs a step number or a list of them");
    std::vector<size_t> numbers;
    // A lone value is wrapped in a span of one, so a number and a list share the loop. A number
    // given twice does no harm, as the step is just set to Done again.
    for (const json::Value& v : done->is_array() ? done->items() : std::span<const json::Value>(done, 1)) {
      Result<size_t> n = step_number(v, "done", copy);
      if (!n) return std::unexpected(n.error());
      numbers.push_back(*n);
    }
    for (size_t n : numbers) copy.steps[n - 1].status = PlanStatus::Done;
    const bool active = std::any_of(copy.steps.begin(), copy.steps.end(),
                                    [](const PlanStep& s) { return s.status == PlanStatus::Active; });
    if (!active) {
      // With five steps, step 1 active and the rest pending, done: [1, 3] leaves none active; the
      // highest is 3, so the search starts at index 3 and step 4 becomes active, while step 2
      // stays pending. The list can't be empty here, so max_element has a result. If nothing after
      // it is pending, no step is made active.
      const size_t highest = *std::max_element(numbers.begin(), numbers.end());
      for (size_t i = highest; i < copy.steps.size(); ++i)
        if (copy.steps[i].status == PlanStatus::Pending) {
          copy.steps[i].status = PlanStatus::Active;
          break;
        }
    }
  }
  const json::Value* status = given(args, "status");
  const json::Value* note = given(args, "note");
  if (const json::Value* step = given(args, "step")) {
    Result<size_t> n = step_number(*step, "step", copy);
    if (!n) return std::unexpected(n.error());
    if (!status && !note) return fail("step needs a status or a note");
    // done has already been applied, so a status sent for the same step replaces Done.
    PlanStep& target = copy.steps[*n - 1];
    if (status) {
      Result<PlanStatus> s = parse_plan_status(*status);
      if (!s) return std::unexpected(s.error());
      target.status = *s;
    }
    if (note) {
      if (!note->is_string()) return fail("note must be a string, not " + compact(*note));
      const std::string text(trim_white_space(note->as_string()));
      if (count_chars(text) > kPlanNoteChars)
        return fail("note is longer than " + std::to_string(kPlanNoteChars) + " characters");
      // Unlike a step's text, a note may be empty after trimming; that removes the stored one.
      target.note = text;
    }
  } else if (status || note) {
    return fail("status and note need step, the step number");
  }

  // Sending the title the plan already has, for instance, succeeds but reports no change and keeps
  // the revision.
  const bool changed = !same_plan(copy, plan);
  if (changed) {
    copy.revision = plan.revision + 1;
    plan = std::move(copy);
  }
  return PlanOutcome{plan_to_json(plan), changed};
}

}  // namespace hv::editor
