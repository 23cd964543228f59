/*
 * Joins a validation error into one line: the context if there is one, the problem, then the
 * alternatives and rule names, each list left out when empty.
 */
#include "render/gpu/validation_error.h"

namespace hv::render {

std::string validation_error_text(const ValidationError& error) {
  std::string text = error.context.empty() ? error.problem : error.context + ": " + error.problem;
  auto list = [&](const char* lead, const std::vector<std::string>& items) {
    if (items.empty()) return;
    text += lead;
    for (size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + items[i];
  };
  list("; it would be satisfied by one of: ", error.requires_one_of);
  list("; Vulkan rules: ", error.vuids);
  return text;
}

}  // namespace hv::render
