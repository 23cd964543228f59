#pragma once
// The list of known names that follows an unknown name in error messages.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hv::engine {

// "there are no <kind>" for an empty list, else "<kind>: " and the first 20
// names joined with ", ", then " and <n> more" when more remain.
std::string list_names_message(std::string_view kind, std::span<const std::string> names);

// The names with ", " between them.
template <class Names>
std::string joined(const Names& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// The names a map is keyed by, in the map's order.
template <class Map>
std::vector<std::string> keys_of(const Map& map) {
  std::vector<std::string> names;
  names.reserve(map.size());
  for (const auto& [name, value] : map) names.push_back(name);
  return names;
}

}  // namespace hv::engine
