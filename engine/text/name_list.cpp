#include "engine/text/name_list.h"

namespace hv::engine {

std::string list_names_message(std::string_view kind, std::span<const std::string> names) {
  std::string out;
  if (names.empty()) {
    out = "there are no ";
    out += kind;
    return out;
  }
  constexpr std::size_t kShown = 20;
  out = kind;
  out += ": ";
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
  return out;
}

}  // namespace hv::engine
