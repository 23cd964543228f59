/*
 * Splits a text at line feeds into views of the caller's buffer, which must outlive them, or
 * counts those lines.
 */
#include "platform/text/text_lines.h"

#include <algorithm>

namespace hv {

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A carriage return ending an unterminated last line stays.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

std::size_t text_line_count(std::string_view text) {
  const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  // An unterminated last line adds one: "a\nb" has one feed, two lines.
  return feeds + (!text.empty() && text.back() != '\n');
}

}  // namespace hv
