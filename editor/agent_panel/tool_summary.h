#pragma once
// A tool call in one line: its tool's name and the one detail of its input
// that tells calls apart, and texts cut to a number of characters for
// one-line display.

#include <cstddef>
#include <string>
#include <string_view>

namespace hv::editor {

struct ToolCall;

std::string tool_call_summary(const ToolCall& call);

// The text when it has at most `n` characters, else its first `n`
// characters and "...".
std::string cut_to_chars(std::string_view text, std::size_t n);

}  // namespace hv::editor
