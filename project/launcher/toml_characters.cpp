#include "project/launcher/toml_characters.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/text/utf8.h"

namespace hv::project {
namespace {

// Where the text is, as TOML's strings and comments divide it.
enum class Place { Plain, Comment, Basic, Literal, MultiBasic, MultiLiteral };

bool toml_space(char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// How many of `quote` stand at `i`, at most five: a multi-line string ends
// at three and takes up to two more into its text.
std::size_t quote_run(std::string_view text, std::size_t i, char quote) {
  std::size_t n = 0;
  while (n < 5 && i + n < text.size() && text[i + n] == quote) ++n;
  return n;
}

}  // namespace

Status check_toml_characters(std::string_view text) {
  Place place = Place::Plain;
  bool escaped = false;   // the last character was a backslash that escapes this one
  bool trimming = false;  // white space after a line-ending backslash is being dropped
  std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // toml++ skips a byte order mark
  std::uint64_t line = 1, column = 1;
  const auto refuse = [&](char32_t c, std::string_view where) -> Status {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return fail("unexpected character " + std::string(code) + " " + std::string(where) + " at line " +
                std::to_string(line) + " column " + std::to_string(column));
  };
  while (i < text.size()) {
    char32_t c = 0;
    std::size_t n = decode_utf8(text, i, c);
    if (n == 0) return fail("stream did not contain valid UTF-8");
    switch (place) {
      case Place::Plain:
        if (c >= 0x80) return refuse(c, "outside a string or comment");
        if (c == '#') {
          place = Place::Comment;
        } else if (c == '"' || c == '\'') {
          const bool multi = quote_run(text, i, static_cast<char>(c)) >= 3;
          if (multi) n = 3;
          place = c == '"' ? (multi ? Place::MultiBasic : Place::Basic) : (multi ? Place::MultiLiteral : Place::Literal);
        }
        break;
      case Place::Comment:
        if (c == '\n') place = Place::Plain;
        break;
      case Place::Basic:
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"' || c == '\n') {
          place = Place::Plain;
        }
        break;
      case Place::Literal:
        if (c == '\'' || c == '\n') place = Place::Plain;
        break;
      case Place::MultiLiteral:
        if (c == '\'') {
          n = quote_run(text, i, '\'');
          if (n >= 3) place = Place::Plain;
        }
        break;
      case Place::MultiBasic:
        if (escaped) {
          escaped = false;
          if (c >= 0x80) return refuse(c, "after a backslash");
          trimming = toml_space(c);
          break;
        }
        if (trimming) {
          if (toml_space(c)) break;
          trimming = false;
          if (c >= 0x80) return refuse(c, "after a line-ending backslash");
        }
        if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          n = quote_run(text, i, '"');
          if (n >= 3) place = Place::Plain;
        }
        break;
    }
    // Columns count characters: one outside ASCII, else each byte (a run
    // of quotes is taken at once).
    if (c >= 0x80) {
      ++column;
    } else if (c == '\n') {
      ++line;
      column = 1;
    } else {
      column += n;
    }
    i += n;
  }
  return {};
}

}  // namespace hv::project
