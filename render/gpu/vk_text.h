#pragma once
// Vulkan's result codes and formats as the texts that errors carry.

#include <string>

#include "render/gpu/vulkan.h"

namespace hv::render {

std::string vk_result_text(VkResult result);
std::string vk_format_name(VkFormat format);

}  // namespace hv::render
