/*
 * Turns a server's diagnostics into problems in two steps: the JSON is first read into plain
 * records in the server's units, and those are then converted against the editor's text. The
 * single and the list conversion share one filter and one builder, so they differ only in how
 * positions are looked up.
 */
#include "code/lsp/diagnostics.h"

namespace hv::code {

namespace {

uint64_t whole_or(const json::Value* v, uint64_t fallback) {
  return v && v->kind() == json::Kind::PosInt ? v->number().u : fallback;
}

const json::Value* member(const json::Value* object, std::string_view key) {
  // Accepts null and passes it on, so a chain such as range, start, line can be followed without a
  // check at each step; a gap anywhere ends in whole_or's fallback.
  return object && object->is_object() ? object->find(key) : nullptr;
}

}  // namespace

std::vector<LspDiagnostic> parse_lsp_diagnostics(const json::Value& list) {
  std::vector<LspDiagnostic> out;
  for (const json::Value& element : list.items()) {
    const json::Value* message = member(&element, "message");
    // Without a message there is nothing to show, so the element is dropped, whereas missing
    // positions only fall back.
    if (!message || !message->is_string()) continue;
    const json::Value* range = member(&element, "range");
    const json::Value* start = member(range, "start");
    const json::Value* end = member(range, "end");
    out.push_back(LspDiagnostic{
        .message = std::string(message->as_string()),
        .start_line = whole_or(member(start, "line"), 0),
        .start_character = whole_or(member(start, "character"), 0),
        .end_line = whole_or(member(end, "line"), 0),
        .end_character = whole_or(member(end, "character"), 0),
        .severity = whole_or(member(&element, "severity"), 1),
    });
  }
  return out;
}

namespace {

bool shown(const LspDiagnostic& diagnostic) { return diagnostic.severity == 1 || diagnostic.severity == 2; }

// A shown diagnostic with its two ends in editor (line, column).
CodeProblem problem_of(const LspDiagnostic& diagnostic, std::pair<uint64_t, uint64_t> start,
                       std::pair<uint64_t, uint64_t> end) {
  std::string_view message = diagnostic.message;
  // A message "a\r\nb" is cut to "a": the line feed goes with the rest, then the carriage return
  // left at the end.
  if (const std::size_t feed = message.find('\n'); feed != std::string_view::npos) {
    message = message.substr(0, feed);
    if (message.ends_with('\r')) message.remove_suffix(1);
  }
  const auto [line, column] = start;
  // A problem has a length only within one line: from (3, 4) to (3, 9) it is 5. An end on another
  // line, or before the start, gives 0, which also keeps the unsigned subtraction from wrapping.
  const uint64_t length = end.first == line && end.second >= column ? end.second - column : 0;
  return CodeProblem{std::string(message), line, column, length, diagnostic.severity == 2};
}

}  // namespace

std::optional<CodeProblem> lsp_diagnostic_to_problem(const LspDiagnostic& diagnostic, const TextRope& text,
                                                     bool keep_tabs, PositionEncoding encoding) {
  if (!shown(diagnostic)) return std::nullopt;
  return problem_of(
      diagnostic,
      server_position_to_column(text, keep_tabs, diagnostic.start_line, diagnostic.start_character, encoding),
      server_position_to_column(text, keep_tabs, diagnostic.end_line, diagnostic.end_character, encoding));
}

std::vector<CodeProblem> lsp_diagnostics_to_problems(const std::vector<LspDiagnostic>& list, const TextRope& text,
                                                     bool keep_tabs, PositionEncoding encoding) {
  std::vector<ServerPosition> ends;  // each shown diagnostic's start, then its end
  ends.reserve(2 * list.size());
  for (const LspDiagnostic& d : list) {
    if (!shown(d)) continue;
    ends.push_back({d.start_line, d.start_character});
    ends.push_back({d.end_line, d.end_character});
  }
  // The answer is read as one column pair for each position, in the order given, so ends must hold
  // exactly two entries for each shown diagnostic.
  const std::vector<std::pair<uint64_t, uint64_t>> columns =
      server_positions_to_columns(text, keep_tabs, ends, encoding);
  std::vector<CodeProblem> problems;
  problems.reserve(ends.size() / 2);
  std::size_t at = 0;
  for (const LspDiagnostic& d : list) {
    // This must skip the same diagnostics as the first loop. Otherwise at would no longer point at
    // this diagnostic's own start and end.
    if (!shown(d)) continue;
    problems.push_back(problem_of(d, columns[at], columns[at + 1]));
    at += 2;
  }
  return problems;
}

}  // namespace hv::code
