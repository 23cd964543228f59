// The update window's state: the outcome, the frame schedule and what the
// status line and the fill show.

#include <gtest/gtest.h>

#include "player/update_window/update_window_app.h"

namespace hv::player {
namespace {

struct Window {
  std::shared_ptr<OutcomeQueue> outcome = std::make_shared<OutcomeQueue>();
  std::shared_ptr<UpdateProgress> progress = std::make_shared<UpdateProgress>();
  UpdateWindowApp app{outcome, progress, 20261119185625};
};

TEST(UpdateWindowState, StatusLineAndFill) {
  auto view = update_window_view(1'572'864, 10'485'760, 7, std::nullopt);
  EXPECT_EQ(view.status, "1.5 MB of 10.0 MB");
  EXPECT_FLOAT_EQ(view.fill, 0.15f);
  EXPECT_TRUE(view.show_fill);
  EXPECT_FALSE(view.status_is_error);
  EXPECT_EQ(view.release, "Release 7");

  view = update_window_view(0, 0, 7, std::nullopt);
  EXPECT_EQ(view.status, "Connecting");
  EXPECT_FALSE(view.show_fill);

  view = update_window_view(0, 5'000'000, 7, std::nullopt);
  EXPECT_EQ(view.status, "0.0 MB of 4.8 MB");
  EXPECT_EQ(view.fill, 0.0f);

  view = update_window_view(12, 10, 7, std::nullopt);
  EXPECT_EQ(view.status, "Installing");
  EXPECT_EQ(view.fill, 1.0f);
  view = update_window_view(10, 10, 7, std::nullopt);
  EXPECT_EQ(view.status, "Installing");

  view = update_window_view(3, 10, 7, std::string("GET x: HTTP 404"));
  EXPECT_EQ(view.status, "Update failed: GET x: HTTP 404");
  EXPECT_TRUE(view.status_is_error);
  EXPECT_FLOAT_EQ(view.fill, 0.3f);
}

TEST(UpdateWindowState, WaitsInStepsOf100MsAndClosesAtOnceOnSuccess) {
  Window w;
  auto frame = w.app.update_window(0.1);
  EXPECT_FALSE(frame.close);
  EXPECT_EQ(frame.next_frame, std::chrono::milliseconds(100));
  EXPECT_EQ(frame.view.status, "Connecting");
  w.progress->total = 100;
  w.progress->downloaded = 100;
  EXPECT_EQ(w.app.update_window(0.2).view.status, "Installing");
  w.outcome->send_last({});
  frame = w.app.update_window(0.3);
  EXPECT_TRUE(frame.close);
  EXPECT_EQ(frame.view.status, "Installing");
}

TEST(UpdateWindowState, AFailureStaysUntilTheSixSecondMark) {
  Window w;
  w.outcome->send_last(fail("update file halvernplay has the wrong size"));
  auto frame = w.app.update_window(2.0);
  EXPECT_FALSE(frame.close);
  EXPECT_EQ(frame.next_frame, std::chrono::seconds(4));
  EXPECT_EQ(frame.view.status, "Update failed: update file halvernplay has the wrong size");
  EXPECT_FALSE(w.app.update_window(6.0).close);
  // The failure stays over whatever the counters say.
  w.progress->total = 10;
  frame = w.app.update_window(6.01);
  EXPECT_TRUE(frame.close);
  EXPECT_EQ(frame.view.status, "Update failed: update file halvernplay has the wrong size");

  // A failure taken after the mark is shown in one frame that also closes.
  Window late;
  late.outcome->send_last(fail("start update: No such file or directory"));
  frame = late.app.update_window(7.5);
  EXPECT_TRUE(frame.close);
  EXPECT_EQ(frame.view.status, "Update failed: start update: No such file or directory");
}

TEST(UpdateWindowState, AQueueClosedWithoutAnOutcomeKeepsPolling) {
  Window w;
  w.outcome->close();
  for (double t : {0.1, 7.0, 60.0}) {
    auto frame = w.app.update_window(t);
    EXPECT_FALSE(frame.close);
    EXPECT_EQ(frame.next_frame, std::chrono::milliseconds(100));
  }
}

}  // namespace
}  // namespace hv::player
