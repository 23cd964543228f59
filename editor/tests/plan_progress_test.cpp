// The plan panel's header text.

#include <gtest/gtest.h>

#include "editor/plan/plan.h"

namespace hv::editor {
namespace {

// A skipped step counts as finished, so two done and one skipped of five read "3 of 5, 1 skipped".
// The note on skipped steps is left off at zero, and an empty plan gives "0 of 0".
TEST(PlanProgress, CountsFinishedStepsAndNamesSkippedOnes) {
  using S = PlanStatus;
  struct Case {
    std::vector<S> steps;
    const char* want;
  };
  const Case cases[] = {
      {{S::Done, S::Done, S::Skipped, S::Active, S::Pending}, "3 of 5, 1 skipped"},
      {{S::Done, S::Done, S::Active, S::Pending, S::Pending}, "2 of 5"},
      {{S::Skipped, S::Skipped}, "2 of 2, 2 skipped"},
      {{}, "0 of 0"},
  };
  for (const Case& c : cases) {
    std::vector<PlanStep> steps;
    for (S s : c.steps) steps.push_back({.text = "x", .status = s});
    EXPECT_EQ(plan_progress_text(steps), c.want);
  }
}

}  // namespace
}  // namespace hv::editor
