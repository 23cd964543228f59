#pragma once
// The Vulkan drivers loaded ahead of the window. The loader opens every
// installed driver for each of its global calls and closes them again
// after, unless an instance holds them; some link a whole compiler, and the
// window layer's first Vulkan call would load them on the main thread. A
// bare instance made on a thread of its own, through a loader handle of
// its own, holds them loaded until the real instance exists. Its failures
// are nobody's business: start-up's own steps report theirs.

#include <future>

namespace hv::render {

class DriverWarmup {
 public:
  // Starts loading at once.
  static DriverWarmup start();
  DriverWarmup(DriverWarmup&&) noexcept = default;
  DriverWarmup& operator=(DriverWarmup&&) noexcept = default;
  // Waits for the load and lets the drivers go; the real instance keeps
  // them when it exists by then.
  ~DriverWarmup();

  struct Held;

 private:
  DriverWarmup() = default;
  std::future<Held*> held_;
};

}  // namespace hv::render
