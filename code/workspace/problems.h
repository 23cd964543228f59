#pragma once
// The problems list: every open document's problems, the game's errors not
// already shown by them, and the language servers that failed, as warnings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hv::code {

struct CodeWorkspace;

struct ProblemEntry {
  std::string message;
  std::optional<std::string> file;  // project-relative; none when the source names no file
  uint64_t line = 1;
  uint64_t column = 1;
  bool is_warning = false;
  bool operator==(const ProblemEntry&) const = default;
};

std::vector<ProblemEntry> collect_problems(const CodeWorkspace& workspace);

}  // namespace hv::code
