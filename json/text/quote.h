#pragma once
// Quoting texts for messages and for JSON.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv::json {

// A name or value quoted for a message: between double quotes, with \" \\ \t
// \r \n \0 escapes and \u{hex} (lower case) for any other control, format or
// separator character, combining mark or unassigned code point; printable
// characters, also outside ASCII, stay as they are. Bytes that are not UTF-8
// show as \u{fffd}.
std::string quote(std::string_view text);
void append_quoted(std::string& out, std::string_view text);

// A JSON string literal: \" \\ \b \f \n \r \t, \u00XX (lower-case hex) for
// the other control characters below U+0020; bytes that are not UTF-8 become
// U+FFFD, so the text always reads back; everything else unchanged.
std::string json_quote(std::string_view text);
void append_json_string(std::string& out, std::string_view text);

// Decodes one UTF-8 character at `text[i]`; returns its length (1 to 4) and
// sets `cp`, or returns 0 when the bytes there are not UTF-8.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& cp);

// Appends the UTF-8 bytes of one character.
void append_utf8(std::string& out, char32_t cp);

// Counts Unicode scalar values; an invalid byte counts as one.
std::size_t count_chars(std::string_view text);

namespace detail {
struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};
extern const CodeRange kHiddenRanges[];
extern const std::size_t kHiddenRangeCount;
bool is_hidden(char32_t cp);
}  // namespace detail

}  // namespace hv::json
