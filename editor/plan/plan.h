#pragma once
// The agent's plan: a short numbered to-do list it keeps while it works,
// shown in the Workshop's plan area. The `plan` command edits a copy and
// keeps it only when every check passed; the revision grows on every real
// change, so the views notice one by comparing it.

#include <cstdint>
#include <string>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::editor {

enum class PlanStatus : uint8_t { Pending = 0, Active = 1, Done = 2, Skipped = 3 };

struct PlanStep {
  std::string text;
  std::string note;
  PlanStatus status = PlanStatus::Pending;
  bool operator==(const PlanStep&) const = default;
};

inline constexpr size_t kPlanMostSteps = 40;
inline constexpr size_t kPlanStepChars = 200;
inline constexpr size_t kPlanNoteChars = 400;

struct Plan {
  std::string title;
  std::vector<PlanStep> steps;
  uint64_t revision = 0;
};

std::string_view plan_status_name(PlanStatus status);
// One of the four names exactly; otherwise the refusal naming the value.
Result<PlanStatus> parse_plan_status(const json::Value& value);

// "{finished} of {steps}", finished counting done and skipped steps, then
// ", {n} skipped" when any were skipped: the plan panel's header.
std::string plan_progress_text(const std::vector<PlanStep>& steps);

// {"progress": "N of M", "steps": [...], "title": ...}.
json::Value plan_to_json(const Plan& plan);

// What a `plan` command did to the plan.
struct PlanOutcome {
  json::Value reply;
  bool changed = false;  // the revision went up
};

// Runs one `plan` command on `plan`: arguments that are not an object are
// none, null members are absent. A refusal leaves the plan as it was.
Result<PlanOutcome> run_plan_command(Plan& plan, const json::Value& args);

}  // namespace hv::editor
