#pragma once
// A problem found in one document, in editor positions: what a check, a
// failed save or a language server reports at a place in the text.

#include <cstdint>
#include <string>

namespace hv::code {

struct CodeProblem {
  std::string message;  // one line
  uint64_t line = 1;    // 1-based
  uint64_t column = 1;  // 1-based, in characters of the editor text
  uint64_t length = 0;  // characters; 0 when none is known
  bool is_warning = false;
  bool operator==(const CodeProblem&) const = default;
};

}  // namespace hv::code
