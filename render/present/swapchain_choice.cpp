/*
 * Picks swapchain settings from the lists and limits a surface reports; the functions work from
 * their arguments alone and make no Vulkan calls.
 */
#include "render/present/swapchain_choice.h"

#include <algorithm>

namespace hv::render {

std::optional<VkSurfaceFormatKHR> choose_surface_format(const std::vector<VkSurfaceFormatKHR>& offered) {
  if (offered.empty()) return std::nullopt;
  // The wanted formats form the outer loop, so their order decides, not the order of the offered
  // list.
  for (VkFormat wanted : {VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_R8G8B8A8_SRGB}) {
    for (const auto& f : offered) {
      if (f.format == wanted && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return f;
    }
  }
  return VkSurfaceFormatKHR{offered.front().format, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
}

uint32_t choose_image_count(uint32_t min_count, uint32_t max_count) {
  const uint32_t wanted = min_count + 1;
  // A minimum of 2 with no maximum gives 3; a minimum and maximum both of 3 give 3.
  return max_count > 0 ? std::min(wanted, max_count) : wanted;
}

VkImageUsageFlags choose_image_usage(VkImageUsageFlags supported) {
  VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (supported & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  return usage;
}

VkPresentModeKHR choose_present_mode_from(bool vsync, const std::vector<VkPresentModeKHR>& offered) {
  // Needs no search: Vulkan requires surfaces to support FIFO.
  if (vsync) return VK_PRESENT_MODE_FIFO_KHR;
  for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}) {
    if (std::find(offered.begin(), offered.end(), wanted) != offered.end()) return wanted;
  }
  return VK_PRESENT_MODE_FIFO_KHR;
}

}  // namespace hv::render
