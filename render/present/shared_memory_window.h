#pragma once
// An X11 window shown from shared memory. The CPU device's swapchain hands
// every frame to the X server down the socket inside the present call, and
// holds the queue while it does; here the present thread copies the drawn
// frame into a segment the server reads in place, while the next frame is
// already being drawn.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/gpu/render_error.h"
#include "render/gpu/vulkan.h"

namespace hv::render {

class SharedMemoryWindow {
 public:
  // A connection of its own to `display` (the name the window's display was
  // opened with) for the window `window`. Fails, saying why, where the server
  // lacks shared memory or the window's pixels are not 24-bit blue, green,
  // red in 32 bits, in that byte order (VK_FORMAT_B8G8R8A8_*).
  static RenderResult<std::unique_ptr<SharedMemoryWindow>> open(const std::string& display, uint32_t window);
  ~SharedMemoryWindow();
  SharedMemoryWindow(const SharedMemoryWindow&) = delete;
  SharedMemoryWindow& operator=(const SharedMemoryWindow&) = delete;

  // `count` segments of `size`, in place of those there; none may be on
  // show. A server that cannot attach them (one on another machine) fails,
  // and the segments there stay.
  RenderStatus resize(VkExtent2D size, uint32_t count);
  // Copies the frame (`row_bytes` from one row to the next) into segment
  // `slot` and has the server draw it at the window's corner; returns once
  // the server has read the segment.
  RenderStatus show(uint32_t slot, const uint8_t* rows, size_t row_bytes);

 private:
  struct Connection;
  struct Segment {
    uint32_t id = 0;  // the server's name for it
    uint8_t* pixels = nullptr;
  };
  explicit SharedMemoryWindow(std::unique_ptr<Connection> connection);
  void release(std::vector<Segment>& segments);

  std::unique_ptr<Connection> connection_;
  VkExtent2D size_{};
  std::vector<Segment> segments_;
};

}  // namespace hv::render
