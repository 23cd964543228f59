#include "code/text/find.h"

#include <string>

#include "platform/text/ascii_case.h"

namespace hv::code {

// Folding only ASCII letters leaves every byte of a multi-byte character
// alone, and a match of valid UTF-8 always begins on a character boundary,
// so the scan runs over bytes and counts characters between matches.
std::vector<std::pair<std::size_t, std::size_t>> find_all_byte_matches(std::string_view text, std::string_view query,
                                                                       bool match_case) {
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  if (query.empty()) return matches;
  std::string folded_text, folded_query;
  if (!match_case) {
    folded_text = ascii_lower(text);
    folded_query = ascii_lower(query);
    text = folded_text;
    query = folded_query;
  }
  for (std::size_t at = text.find(query); at != std::string_view::npos; at = text.find(query, at + query.size()))
    matches.emplace_back(at, at + query.size());
  return matches;
}

std::vector<CharRange> find_all_matches(std::string_view text, std::string_view query, bool match_case) {
  const auto bytes = find_all_byte_matches(text, query, match_case);
  std::vector<CharRange> matches;
  matches.reserve(bytes.size());
  const uint64_t query_chars = char_count(query);
  std::size_t counted_to = 0;
  uint64_t chars = 0;
  for (const auto& [at, end] : bytes) {
    chars += char_count(text.substr(counted_to, at - counted_to));
    matches.push_back({chars, chars + query_chars});
    chars += query_chars;
    counted_to = end;
  }
  return matches;
}

}  // namespace hv::code
