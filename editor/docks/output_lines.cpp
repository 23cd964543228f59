/*
 * Sorts output lines into kinds, words the error count and tests names against a filter; the
 * functions share no state.
 */
#include "editor/docks/output_lines.h"

#include "platform/text/ascii_case.h"
#include "platform/text/lower_case.h"

namespace hv::editor {

OutputKind classify_output_line(std::string_view text) {
  const std::string t = ascii_lower(text);
  const std::string_view v = t;
  // Errors are tested before warnings, so "warning: x error: y" counts as an Error. The blank in "
  // error:" keeps words such as "terror:" from matching.
  if (v.starts_with("error") || v.find(" error:") != std::string_view::npos || v.starts_with("[error]"))
    return OutputKind::Error;
  if (v.starts_with("warn") || v.find(" warning:") != std::string_view::npos || v.starts_with("[warn"))
    return OutputKind::Warning;
  return OutputKind::Plain;
}

std::string error_count_text(size_t errors) {
  if (errors == 0) return {};
  if (errors == 1) return "1 error";
  return std::to_string(errors) + " errors";
}

bool asset_name_matches(std::string_view name, std::string_view filter) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!filter.empty() && space(filter.front())) filter.remove_prefix(1);
  while (!filter.empty() && space(filter.back())) filter.remove_suffix(1);
  // Only the filter's ends were trimmed; blanks inside it must match, so " oak tree " looks for
  // "oak tree".
  if (filter.empty()) return true;
  return to_lowercase_text(name).find(to_lowercase_text(filter)) != std::string::npos;
}

}  // namespace hv::editor
