// When the launcher window's next frame is due: at once on input and for a
// short while after it, at the earliest repaint a frame asked for, and
// never while nothing asked (the loop then sleeps in the event queue).

#include <gtest/gtest.h>

#include "player/window/launcher_window.h"

namespace hv::player {
namespace {

using std::chrono::milliseconds;
using Clock = FrameSchedule::Clock;

TEST(FrameSchedule, NothingAskedNothingDue) {
  FrameSchedule s;
  const auto t = Clock::now();
  EXPECT_FALSE(s.wait(t));
  EXPECT_FALSE(s.due(t + std::chrono::hours(1)));
}

TEST(FrameSchedule, InputSettlesThenSleeps) {
  FrameSchedule s;
  const auto t = Clock::now();
  s.input(t);
  EXPECT_TRUE(s.due(t));
  EXPECT_EQ(s.wait(t), milliseconds(0));
  // Frames follow each other for a fifth of a second after the input...
  auto now = t;
  int frames = 0;
  while (s.wait(now) && frames < 100) {
    now += *s.wait(now);
    ASSERT_TRUE(s.due(now));
    s.ran(now);
    ++frames;
  }
  EXPECT_GE(frames, 10);
  EXPECT_LE(frames, 16);
  EXPECT_LE(now - t, milliseconds(240));
  // ...and then none until something asks.
  EXPECT_FALSE(s.wait(now));
}

// Frames that take longer than the settling time still come three times
// after input: a layout measured in one frame is drawn by the next.
TEST(FrameSchedule, SlowFramesStillSettle) {
  FrameSchedule s;
  const auto t = Clock::now();
  s.input(t);
  auto now = t;
  int frames = 0;
  while (s.wait(now) && frames < 100) {
    now += *s.wait(now) + milliseconds(300);  // each frame takes 300 ms
    s.ran(now);
    ++frames;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_FALSE(s.wait(now));
}

TEST(FrameSchedule, TheEarliestRepaintWins) {
  FrameSchedule s;
  const auto t = Clock::now();
  s.repaint_after(t, 0.5);
  s.repaint_after(t, 0.25);
  s.repaint_after(t, 4);
  EXPECT_EQ(s.wait(t), milliseconds(250));
  EXPECT_FALSE(s.due(t + milliseconds(249)));
  EXPECT_TRUE(s.due(t + milliseconds(250)));
  s.ran(t + milliseconds(250));
  EXPECT_FALSE(s.wait(t + milliseconds(250)));
}

}  // namespace
}  // namespace hv::player
