#pragma once
// The update window's state: it takes the update task's one outcome,
// schedules its frames and says what a frame shows (the status line, the
// progress fill, the release). Painting belongs to the launcher's windows.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "player/update/staging.h"

namespace hv::player {

struct UpdateWindowView {
  std::string release;  // "Release <number>"
  std::string status;
  bool status_is_error = false;  // the theme's error colour, else secondary text
  bool show_fill = false;        // only once the total is known
  float fill = 0;                // share of the track, 0 to 1
};

struct UpdateWindowFrame {
  bool close = false;  // the window still finishes this frame
  std::chrono::milliseconds next_frame{100};
  UpdateWindowView view;
};

// What the status line and the fill show for the counters and the failure.
UpdateWindowView update_window_view(std::uint64_t downloaded, std::uint64_t total, std::uint64_t release,
                                    const std::optional<std::string>& failure);

class UpdateWindowApp {
 public:
  UpdateWindowApp(std::shared_ptr<OutcomeQueue> outcome, std::shared_ptr<UpdateProgress> progress,
                  std::uint64_t release);

  // One frame at `clock_s`, the seconds since the window's loop began.
  UpdateWindowFrame update_window(double clock_s);

 private:
  std::shared_ptr<OutcomeQueue> outcome_;
  std::optional<std::string> failure_;  // set once, never changed after
  std::shared_ptr<UpdateProgress> progress_;
  std::uint64_t release_ = 0;
};

// The update run until its window can be painted: steps the state every
// 100 ms and returns when it asks to close. The result is the run's exit
// status (0).
int run_update_window_unpainted(UpdateWindowApp& app);

}  // namespace hv::player
