#pragma once
// The highlighters of JSON, TOML and Markdown, line by line (a line's
// carriage returns and feed at its end belong to no run): JSON carries a
// string whose feed is escaped and looks past its line for a key's colon,
// Markdown carries its fenced blocks. They give runs of the kinds the code
// scanner gives.

#include <cstddef>
#include <string_view>

#include "code/syntax/highlight_run.h"

namespace hv::code {

// One line each, as highlight_whole takes them.
LineState json_line(std::string_view line, LineState in, RunSink& out, LinePeek& peek);
LineState toml_line(std::string_view line, LineState in, RunSink& out, LinePeek& peek);
LineState markdown_line(std::string_view line, LineState in, RunSink& out, LinePeek& peek);

HighlightRuns json_runs(std::string_view text);
HighlightRuns toml_runs(std::string_view text);
// The runs of a TOML value between two offsets of one line; none reaches
// past `end`.
void highlight_toml_value(std::string_view text, std::size_t start, std::size_t end, HighlightRuns& runs);
HighlightRuns markdown_runs(std::string_view text);

}  // namespace hv::code
