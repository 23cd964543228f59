#pragma once
// ASCII white space as isspace counts it in the "C" locale: space, tab,
// line feed, vertical tab, form feed and carriage return. For texts of the
// program's own formats, where Unicode spaces are not separators.

#include <string_view>

namespace hv {

inline bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline std::string_view trim_ascii_space(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

inline std::string_view trim_ascii_space_end(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace hv
