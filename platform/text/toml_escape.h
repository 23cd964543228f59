#pragma once
// TOML basic strings: the body between the double quotes, written so that
// a value never adds a line or a key, and read back.

#include <string>
#include <string_view>

namespace hv {

enum class TomlQuotes {
  Escape,  // a double quote is written \"
  Drop,    // double quotes are left out
};

// Backslashes doubled; \b \t \n \f \r for those control characters and
// \uXXXX (upper-case hex) for the others and DEL; bytes that are not UTF-8
// become U+FFFD. Everything else is kept.
std::string toml_escape(std::string_view text, TomlQuotes quotes = TomlQuotes::Escape);

// The escapes above turned back, \UXXXXXXXX too; a backslash before any
// other character, or an escape naming no character, is kept as written.
std::string toml_unescape(std::string_view body);

}  // namespace hv
