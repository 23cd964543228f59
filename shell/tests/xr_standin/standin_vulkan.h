#pragma once
// The stand-in runtime's Vulkan work on the engine's own device: the eye
// images it hands out, each put in the layout OpenXR promises before the
// engine first waits for it, and a copy of a picture the engine released,
// read back for the test. Every submission is waited for before the call
// returns, on the queue the session was made with.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hv::xr_standin {

struct EyeImage {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  bool ready = false;  // in the colour-attachment layout
};

class StandinDevice {
 public:
  StandinDevice(VkPhysicalDevice physical, VkDevice device, uint32_t queue_family, uint32_t queue_index);
  ~StandinDevice();
  StandinDevice(const StandinDevice&) = delete;
  StandinDevice& operator=(const StandinDevice&) = delete;

  // An image of the swapchain; empty on failure, with `why` said.
  EyeImage make_image(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage, std::string& why);
  void drop_image(EyeImage& image);
  // Moves a new image into the colour-attachment layout.
  bool make_ready(EyeImage& image, std::string& why);
  // The image's pixels, 4 bytes each, rows top to bottom.
  bool read_back(const EyeImage& image, uint32_t width, uint32_t height, std::vector<uint8_t>& pixels,
                 std::string& why);

 private:
  // A one-time command buffer begun, or none with `why` said.
  VkCommandBuffer begin_commands(std::string& why);
  // Ends, submits and waits for it, and lets it go.
  bool finish_commands(VkCommandBuffer commands, std::string& why);
  bool submit(VkCommandBuffer commands, std::string& why);

  VkPhysicalDevice physical_;
  VkDevice device_;
  VkQueue queue_ = VK_NULL_HANDLE;
  VkCommandPool pool_ = VK_NULL_HANDLE;
};

}  // namespace hv::xr_standin
