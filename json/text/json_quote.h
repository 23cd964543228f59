#pragma once
// Quoting texts as JSON string literals.

#include <string>
#include <string_view>

namespace hv::json {

// A JSON string literal: \" \\ \b \f \n \r \t, \u00XX (lower-case hex) for
// the other control characters below U+0020; bytes that are not UTF-8 become
// U+FFFD, so the text always reads back; everything else unchanged.
std::string json_quote(std::string_view text);
void append_json_string(std::string& out, std::string_view text);
// The literal's inside, without its quotes: for a string written in parts.
void append_json_escaped(std::string& out, std::string_view text);

// How a text's lines go into a literal written in parts: each "\n" as
// `line_end` (already escaped JSON text), and with `spaces_per_tab` above 0
// each line's leading spaces as one "\t" per that many, the rest as spaces.
struct JsonLineForm {
  std::string_view line_end = "\\n";
  unsigned spaces_per_tab = 0;
};
void append_json_escaped(std::string& out, std::string_view text, const JsonLineForm& form);

}  // namespace hv::json
