#pragma once
// openbox on the test display (DISPLAY), for the tests of how a managed
// window moves, resizes and maximises.

#include <optional>
#include <string>

#include "platform/os/process.h"

namespace hv::testing {

class WindowManager {
 public:
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() { stop(); }

  // Starts openbox and returns once it maps new windows: empty, or why it
  // did not.
  std::string start();
  void stop();

 private:
  std::optional<Process> manager_;
};

}  // namespace hv::testing
