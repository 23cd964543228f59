#pragma once
// The list of known names that follows an unknown name in error messages.

#include <span>
#include <string>
#include <string_view>

namespace hv::engine {

// "there are no <kind>" for an empty list, else "<kind>: " and the first 20
// names joined with ", ", then " and <n> more" when more remain.
std::string list_names_message(std::string_view kind, std::span<const std::string> names);

}  // namespace hv::engine
