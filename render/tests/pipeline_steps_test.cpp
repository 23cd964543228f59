// A renderer's pipelines made side by side: set in their order, the first
// error in that order returned, nothing after it set or made.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "render/pipeline/graphics_pipeline.h"

namespace hv::render {
namespace {

struct StepsCase {
  const char* what;
  std::string plan;  // per step: 'p' a pipeline made, 'f' one that fails, 'e' an error met before making
  std::string error;  // the error returned, empty when none
  size_t set;         // the slots set
  size_t made;        // the makers run
};

class PipelineStepsTest : public ::testing::TestWithParam<StepsCase> {};

TEST_P(PipelineStepsTest, SetsInOrderAndReturnsTheFirstErrorInOrder) {
  const StepsCase& c = GetParam();
  std::vector<std::shared_ptr<GraphicsPipeline>> slots(c.plan.size());
  std::atomic<size_t> made{0};
  PipelineSteps steps;
  for (size_t i = 0; i < c.plan.size(); ++i) {
    const std::string name = "step " + std::to_string(i);
    if (c.plan[i] == 'e') {
      steps.error(RenderError{RenderErrorKind::Shader, name});
      continue;
    }
    const bool fails = c.plan[i] == 'f';
    steps.pipeline(&slots[i], [&made, fails, name]() -> RenderResult<std::shared_ptr<GraphicsPipeline>> {
      ++made;
      if (fails) return std::unexpected(RenderError{RenderErrorKind::Resource, name});
      return std::make_shared<GraphicsPipeline>();
    });
  }
  const RenderStatus ran = steps.run();
  if (c.error.empty()) {
    EXPECT_TRUE(ran) << c.what;
  } else {
    ASSERT_FALSE(ran) << c.what;
    EXPECT_EQ(ran.error().text, c.error) << c.what;
  }
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i] != nullptr, i < c.set) << c.what << ", slot " << i;
  EXPECT_EQ(made.load(), c.made) << c.what << ": nothing after an error met before making is made";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PipelineStepsTest,
    ::testing::Values(StepsCase{"all made", "pppppp", "", 6, 6},
                      StepsCase{"the earlier of two failures", "ppfpfp", "step 2", 2, 6},
                      StepsCase{"a failure before an error met later", "pfpe", "step 1", 1, 3},
                      StepsCase{"an error met before a later failure", "ppepf", "step 2", 2, 2},
                      StepsCase{"an error first", "epp", "step 0", 0, 0}));

}  // namespace
}  // namespace hv::render
