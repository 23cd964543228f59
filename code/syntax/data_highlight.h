#pragma once
// The highlighters of JSON (one stream of characters), TOML and Markdown
// (line by line; a line's carriage returns and feeds at its end belong to
// no run). They give runs of the kinds the code scanner gives.

#include <cstddef>
#include <string_view>

#include "code/syntax/highlight_run.h"

namespace hv::code {

HighlightRuns json_runs(std::string_view text);
HighlightRuns toml_runs(std::string_view text);
// The runs of a TOML value between two offsets of one line; none reaches
// past `end`.
void highlight_toml_value(std::string_view text, std::size_t start, std::size_t end, HighlightRuns& runs);
HighlightRuns markdown_runs(std::string_view text);

}  // namespace hv::code
