#pragma once
// What a drive confirms for the agent: checks over what it gathered (script
// errors, error events, the layout, whether the player moved, the screenshot
// still to be judged), a verdict, and on "fail" a plan of fixes. The look of
// the game is judged by the agent against fixed criteria, not here.

#include <optional>
#include <string>

#include "engine/agent/drive_queries.h"
#include "json/value/value.h"

namespace hv::engine {

struct ChecklistOutcome {
  json::Value checks = json::Value::array();
  std::string verdict;  // "pass", "fail" or "inconclusive"
  std::optional<json::Value> layout;  // the layout command's result, when it answered
};

// {"checklist": the five criteria, "instruction": ...}; always the same.
json::Value judge_criteria_text();

// The checks `expect` asks for over the drive's result so far; only the
// layout check asks the engine. Never fails: a query that fails leaves its
// check undecided.
ChecklistOutcome screenshot_checklist(const EngineLink& link, const json::Value& expect, const json::Value& drive,
                                      std::optional<DrivePosition> start, bool screenshot_taken);

// The fix plan for a drive result that holds "report", "goal" and "layout".
json::Value checklist_report(const json::Value& drive);

}  // namespace hv::engine
