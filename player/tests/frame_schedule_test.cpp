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

// A frame whose picture differs from the last asks for one more, until two
// agree; a picture that keeps changing gets a run of them at most, and a
// change after pictures agreed gets its frame again.
TEST(FrameSchedule, AChangedPictureGetsTheFrameThatShowsItSettled) {
  FrameSchedule s;
  auto now = Clock::now();
  s.drew(now, 1);
  EXPECT_FALSE(s.wait(now)) << "the first picture has nothing to differ from";
  s.drew(now, 2);
  ASSERT_TRUE(s.wait(now));
  now += *s.wait(now);
  s.ran(now);
  s.drew(now, 2);
  EXPECT_FALSE(s.wait(now)) << "two pictures agree: sleep";

  int frames = 0;
  for (std::uint64_t picture = 3; s.wait(now) || frames == 0; ++picture, ++frames) {
    if (frames > 0) {
      now += *s.wait(now);
      s.ran(now);
    }
    s.drew(now, picture);
    if (frames > 100) break;
  }
  EXPECT_EQ(frames, 31) << "a run of changing pictures, then sleep";

  s.drew(now, 1000);
  s.drew(now, 1000);
  EXPECT_FALSE(s.wait(now));
  s.drew(now, 1001);
  EXPECT_TRUE(s.wait(now)) << "a change after the pictures agreed";
}

}  // namespace
}  // namespace hv::player
