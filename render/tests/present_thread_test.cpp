// The present thread on its own, with a stand-in for the Vulkan present:
// outcomes come back in order with the call's result, also several
// outstanding at once, the call runs on the named thread, and ending the
// thread waits for a present still being made.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/threads/named.h"
#include "render/present/present_thread.h"

namespace hv::render {
namespace {

PresentRequest request_for(uint32_t image) {
  return PresentRequest{.image = image};
}

TEST(PresentThread, EachPresentsOutcomeComesBackWithItsRequestFromTheNamedThread) {
  std::vector<std::string> callers;
  auto thread = PresentThread::start([&](const PresentRequest& r) {
    callers.push_back(thread_name());
    return PresentOutcome{r, r.image == 1 ? VK_ERROR_SURFACE_LOST_KHR : VK_SUBOPTIMAL_KHR};
  });
  ASSERT_TRUE(thread) << render_error_text(thread.error());
  EXPECT_FALSE((*thread)->finish().has_value()) << "nothing was outstanding";
  for (uint32_t image : {0u, 1u, 2u}) {
    (*thread)->send(request_for(image));
    const auto outcome = (*thread)->finish();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->request.image, image);
    EXPECT_EQ(outcome->result, image == 1 ? VK_ERROR_SURFACE_LOST_KHR : VK_SUBOPTIMAL_KHR);
    EXPECT_FALSE((*thread)->finish().has_value()) << "an outcome is taken once";
  }
  thread->reset();
  EXPECT_EQ(callers, (std::vector<std::string>(3, "halvern-present")));
}

TEST(PresentThread, SeveralOutstandingComeBackOldestFirst) {
  auto thread = PresentThread::start([](const PresentRequest& r) { return PresentOutcome{r}; });
  ASSERT_TRUE(thread);
  for (uint32_t image : {4u, 5u, 6u}) (*thread)->send(request_for(image));
  EXPECT_EQ((*thread)->outstanding(), 3u);
  for (uint32_t image : {4u, 5u, 6u}) {
    const auto outcome = (*thread)->finish();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->request.image, image);
  }
  EXPECT_EQ((*thread)->outstanding(), 0u);
  EXPECT_FALSE((*thread)->finish().has_value());
}

TEST(PresentThread, EndingItWaitsForThePresentBeingMade) {
  std::atomic<bool> started = false, done = false;
  auto thread = PresentThread::start([&](const PresentRequest& r) {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = true;
    return PresentOutcome{r};
  });
  ASSERT_TRUE(thread);
  (*thread)->send(request_for(0));
  while (!started) std::this_thread::yield();
  thread->reset();
  EXPECT_TRUE(done) << "the thread was joined after its present";

  // Ended with a present handed over but not yet begun: it is still made.
  done = false;
  auto queued = PresentThread::start([&](const PresentRequest& r) {
    done = true;
    return PresentOutcome{r};
  });
  ASSERT_TRUE(queued);
  (*queued)->send(request_for(0));
  queued->reset();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace hv::render
