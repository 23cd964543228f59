/*
 * Turns the run of spaces at a line's start into tabs, four to one; spaces after the first other
 * character stay.
 */
#include "code/text/tabs.h"

namespace hv::code {

std::size_t leading_spaces(std::string_view line) {
  std::size_t spaces = 0;
  while (spaces < line.size() && line[spaces] == ' ') ++spaces;
  return spaces;
}

void append_spaces_as_tabs(std::string& out, std::string_view line) {
  const std::size_t spaces = leading_spaces(line);
  // Seven spaces give one tab and three spaces.
  out.append(spaces / 4, '\t');
  out.append(spaces % 4, ' ');
  out.append(line.substr(spaces));
}

std::string spaces_to_tabs(std::string_view line) {
  std::string out;
  append_spaces_as_tabs(out, line);
  return out;
}

}  // namespace hv::code
