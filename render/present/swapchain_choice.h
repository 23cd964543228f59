#pragma once
// The swapchain's choices from what the surface offers: format, image count,
// image usage and present mode.

#include <optional>
#include <vector>

#include "render/gpu/vulkan.h"

namespace hv::render {

// BGRA sRGB, else RGBA sRGB (each with the sRGB non-linear colour space),
// else the first pair listed, asked for in the sRGB non-linear space; none
// when the surface lists nothing.
std::optional<VkSurfaceFormatKHR> choose_surface_format(const std::vector<VkSurfaceFormatKHR>& offered);

// One more than the surface's minimum, within its maximum when it has one (not 0).
uint32_t choose_image_count(uint32_t min_count, uint32_t max_count);

// Drawn to and cleared; copied from for screenshots when the surface allows it.
VkImageUsageFlags choose_image_usage(VkImageUsageFlags supported);

// FIFO with vsync; without, MAILBOX, else IMMEDIATE, else FIFO.
VkPresentModeKHR choose_present_mode_from(bool vsync, const std::vector<VkPresentModeKHR>& offered);

}  // namespace hv::render
