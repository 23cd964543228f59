/*
 * Turns the update task's outcome and its byte counters into frames. Each update_window call looks
 * for the outcome before it builds the view, so a failure taken in a call already shows in that
 * call's status. A success asks to close at once; a failure is kept, and later calls no longer
 * read the queue. The unpainted loop drives the same state by a steady clock.
 */
#include "player/update_window/update_window_app.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace hv::player {

namespace {

std::string megabytes(std::uint64_t bytes) {
  char text[64];
  // Units of 1,048,576 bytes: 1,572,864 bytes gives "1.5 MB".
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1'048'576.0);
  return text;
}

}  // namespace

UpdateWindowView update_window_view(std::uint64_t downloaded, std::uint64_t total, std::uint64_t release,
                                    const std::optional<std::string>& failure) {
  UpdateWindowView view;
  view.release = "Release " + std::to_string(release);
  view.show_fill = total > 0;
  // The test keeps a zero total out of the division, and the cap keeps the fill within the track:
  // 30 of 120 bytes gives 0.25.
  if (total > 0) view.fill = std::min(1.0f, static_cast<float>(downloaded) / static_cast<float>(total));
  // Failure is tested first, so it wins over whatever the counters would say.
  if (failure) {
    view.status = "Update failed: " + *failure;
    view.status_is_error = true;
  } else if (total == 0) {
    view.status = "Connecting";
  } else if (downloaded >= total) {
    view.status = "Installing";
  } else {
    view.status = megabytes(downloaded) + " of " + megabytes(total);
  }
  return view;
}

UpdateWindowApp::UpdateWindowApp(std::shared_ptr<OutcomeQueue> outcome, std::shared_ptr<UpdateProgress> progress,
                                 std::uint64_t release)
    : outcome_(std::move(outcome)), progress_(std::move(progress)), release_(release) {}

UpdateWindowFrame UpdateWindowApp::update_window(double clock_s) {
  UpdateWindowFrame frame;
  if (!failure_) {
    if (auto outcome = outcome_->try_recv()) {
      if (*outcome)
        frame.close = true;
      else
        failure_ = outcome->error().message;
    }
  }
  if (failure_) {
    frame.next_frame = std::chrono::seconds(4);
    if (clock_s > 6.0) frame.close = true;
  }
  // The counters are read once per frame.
  frame.view = update_window_view(progress_->downloaded.load(), progress_->total.load(), release_, failure_);
  return frame;
}

int run_update_window_unpainted(UpdateWindowApp& app) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::chrono::duration<double> clock = std::chrono::steady_clock::now() - start;
    if (app.update_window(clock.count()).close) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace hv::player
