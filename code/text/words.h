#pragma once
// Words for completion: a word character is a letter or number in the
// Unicode sense, or "_"; a word is a run of them.

#include <cstdint>
#include <string>
#include <string_view>

namespace hv::code {

bool is_word_char(char32_t c);

struct WordBefore {
  uint64_t start = 0;  // character index where the word begins
  std::string prefix;  // the characters from start to the position
  std::string rest;    // the word's characters after the position, when it goes on
  bool operator==(const WordBefore&) const = default;
};
// The word that ends at character position `pos` (clamped to the text),
// and what of it stands after the position.
WordBefore word_before(std::string_view text, uint64_t pos);

}  // namespace hv::code
