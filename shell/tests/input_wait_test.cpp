// How long a key change the window sends waits to reach the game, by the
// gaps between the window's reads of its events and the change's age.

#include <gtest/gtest.h>

#include <vector>

#include "shell/keys/input_wait.h"

namespace hv::shell {
namespace {

TEST(InputWait, AKeyChangeWaitsTheFrameLessItsAge) {
  struct Case {
    const char* what;
    std::vector<double> reads;  // each read's start; it ends 2 ms later
    double made, sent;
    double wait;
  };
  const Case cases[] = {
      {"before two gaps are known", {10.0, 10.5}, 10.49, 10.503, 0},
      {"frames of 500 ms, made just before the read", {10.0, 10.5, 11.0}, 10.99, 11.004, 0.484},
      {"frames of 500 ms, made just after the read before", {10.0, 10.5, 11.0}, 10.51, 11.004, 0.004},
      {"made longer ago than a frame (it waited in the toolkit's queue)", {10.0, 10.5, 11.0}, 10.2, 11.004, 0},
      {"not known when made", {10.0, 10.5, 11.0}, 0, 11.004, 0},
      {"after one stall of 3 s, the frame before it", {10.0, 10.5, 13.5}, 13.49, 13.504, 0.484},
      {"frames of 16 ms", {10.0, 10.016, 10.032}, 10.03, 10.033, 0.011},
      {"frames slower than a second count as one", {10.0, 12.0, 14.0}, 13.99, 14.004, 0.986},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputWait w;
    for (double at : c.reads) {
      w.reading(at);
      w.read(at + 0.002);
    }
    EXPECT_NEAR(w.wait(c.made, c.sent), c.wait, 1e-9);
  }
}

}  // namespace
}  // namespace hv::shell
