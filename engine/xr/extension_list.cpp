#include "engine/xr/extension_list.h"

#include <algorithm>

#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::engine {

namespace {

constexpr std::string_view kKnownVulkanExtensions[] = {
#include "vulkan_extension_names.inc"
};

bool known_vulkan_extension(std::string_view name) {
  return std::find(std::begin(kKnownVulkanExtensions), std::end(kKnownVulkanExtensions), name) !=
         std::end(kKnownVulkanExtensions);
}

}  // namespace

std::vector<std::string> parse_extension_list(std::string_view text) {
  const size_t end = text.find_last_not_of('\0');
  text = end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
  std::vector<std::string> names;
  auto keep = [&](std::string_view name) {
    if (name.empty() || !known_vulkan_extension(name)) return;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  };
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    size_t width = decode_utf8(text, i, cp);
    if (width == 0) cp = 0, width = 1;  // a stray byte is part of a name
    if (is_white_space(cp)) {
      keep(text.substr(start, i - start));
      start = i + width;
    }
    i += width;
  }
  keep(text.substr(start));
  return names;
}

}  // namespace hv::engine
