#pragma once
// Small helpers that several engine test files share.

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input_names/input_names.h"
#include "json/text/reader.h"

namespace hv::engine::testing {

inline constexpr float kInf = std::numeric_limits<float>::infinity();

// A text the test knows to be valid JSON, as a value.
inline json::Value parse(std::string_view text) { return *json::parse(text); }

// The bound inputs' texts, in order.
inline std::vector<std::string> texts(const std::vector<BoundInput>& inputs) {
  std::vector<std::string> out;
  for (const BoundInput& b : inputs) out.push_back(b.text);
  return out;
}

}  // namespace hv::engine::testing
