#pragma once
// The runtime's Vulkan extension lists: one text of names between white
// space, ended by NUL bytes.

#include <string>
#include <string_view>
#include <vector>

namespace hv::engine {

// The names in order of first appearance: the text is cut after its last
// byte that is not NUL, split on Unicode white space, and only names that
// the Vulkan headers know are kept, each once.
std::vector<std::string> parse_extension_list(std::string_view text);

}  // namespace hv::engine
