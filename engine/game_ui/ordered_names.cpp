#include "engine/game_ui/ordered_names.h"

#include <algorithm>

#include "engine/text/name_list.h"
#include "json/text/quote.h"

namespace hv::engine {

Status OrderedNames::check(std::string_view name) const {
  if (known.find(name) != known.end()) return {};
  return fail("no screen " + json::quote(name) + "; " + list_names_message("screens", known_names()));
}

std::vector<std::string> OrderedNames::known_names() const {
  std::vector<std::string> names;
  names.reserve(known.size());
  for (const auto& [name, def] : known) names.push_back(name);
  return names;
}

Status OrderedNames::insert(std::string_view name) {
  if (Status s = check(name); !s) return s;
  if (std::find(open.begin(), open.end(), name) == open.end()) open.emplace_back(name);
  return {};
}

void OrderedNames::remove(std::string_view name) {
  std::erase_if(open, [&](const std::string& n) { return n == name; });
}

}  // namespace hv::engine
