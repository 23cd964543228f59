#pragma once
// A refusal of the recorder's own checks: what is wrong, where, what would
// satisfy it and the Vulkan valid-usage rules concerned.

#include <string>
#include <vector>

namespace hv::render {

struct ValidationError {
  std::string context;
  std::string problem;
  std::vector<std::string> requires_one_of;
  std::vector<std::string> vuids;

  bool operator==(const ValidationError&) const = default;
};

std::string validation_error_text(const ValidationError& error);

}  // namespace hv::render
