#pragma once
// The servers' diagnostics as the editor's problems: errors and warnings
// only, each cut to its first line and placed in editor columns.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code/lsp/positions.h"
#include "code/text/problem.h"
#include "json/value/value.h"

namespace hv::code {

struct LspDiagnostic {
  std::string message;
  uint64_t start_line = 0, start_character = 0, end_line = 0, end_character = 0;  // 0-based, in the server's units
  uint64_t severity = 1;  // 1 error, 2 warning, 3 information, 4 hint
  bool operator==(const LspDiagnostic&) const = default;
};

// The usable elements of a "diagnostics" list: objects with a string
// "message"; a missing or malformed position reads 0 and a missing severity
// an error.
std::vector<LspDiagnostic> parse_lsp_diagnostics(const json::Value& list);

// Errors and warnings as problems of the editor text; none for the rest.
std::optional<CodeProblem> lsp_diagnostic_to_problem(const LspDiagnostic& diagnostic, const TextRope& text,
                                                     bool keep_tabs,
                                                     PositionEncoding encoding = PositionEncoding::Utf16);
// The same for a whole list, in its order, with the text read once for
// all of their positions.
std::vector<CodeProblem> lsp_diagnostics_to_problems(const std::vector<LspDiagnostic>& list, const TextRope& text,
                                                     bool keep_tabs,
                                                     PositionEncoding encoding = PositionEncoding::Utf16);

}  // namespace hv::code
