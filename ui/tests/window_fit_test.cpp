#include "ui/window/window_fit.h"

#include <gtest/gtest.h>

namespace hv::ui {
namespace {

TEST(WindowFit, TheWantedSizeShrinksToTheDisplayButNotBelowTheMinimum) {
  struct Case {
    WindowSize wanted, minimum, usable, fitted;
  } cases[] = {
      {{1920, 1080}, {390, 560}, {2560, 1400}, {1920, 1080}},  // room enough: as asked
      {{1920, 1080}, {390, 560}, {1366, 728}, {1366, 728}},    // a laptop's screen less its panel
      {{1920, 1080}, {390, 560}, {1600, 1200}, {1600, 1080}},  // each side on its own
      {{1920, 1080}, {390, 560}, {320, 480}, {390, 560}},      // smaller than the minimum: the minimum
      {{1600, 900}, {}, {0, 0}, {1600, 900}},                  // the display's size unknown
      {{1600, 900}, {}, {1280, -1}, {1280, 900}},
  };
  for (const Case& c : cases) {
    const WindowSize got = fit_window_size(c.wanted, c.minimum, c.usable);
    EXPECT_EQ(got, c.fitted) << c.wanted.width << "x" << c.wanted.height << " on " << c.usable.width << "x"
                             << c.usable.height << ": " << got.width << "x" << got.height;
  }
}

}  // namespace
}  // namespace hv::ui
