#pragma once
// The words of the current document for local completion: those of three
// or more characters that begin with no digit. They are looked for in the
// text when asked, from its start, until enough are found: no index of
// them is kept beside the text, whose every line may hold words of its own.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "code/text/text_rope.h"

namespace hv::code {

// Up to `limit` words that begin with `prefix` (ASCII letters in either
// case), other than `prefix` itself, in order of first appearance.
std::vector<std::string> matching_words(const TextRope& text, std::string_view prefix, std::size_t limit);

// The words of three or more characters not led by a digit in a line, in
// order, each once.
std::vector<std::string_view> completion_words(std::string_view line);

}  // namespace hv::code
