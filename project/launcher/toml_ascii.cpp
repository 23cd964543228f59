#include "project/launcher/toml_ascii.h"

#include <cstdint>
#include <cstdio>

#include "platform/text/utf8.h"

namespace hv::project {
namespace {

// Where the text is, as TOML's strings and comments divide it.
enum class Place { Plain, Comment, Basic, Literal, MultiBasic, MultiLiteral };

bool bare_key_character(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// How many of `quote` stand at `i`, at most five: a multi-line string ends
// at three and takes up to two more into its text.
std::size_t quote_run(std::string_view text, std::size_t i, char quote) {
  std::size_t n = 0;
  while (n < 5 && i + n < text.size() && text[i + n] == quote) ++n;
  return n;
}

// Whether the table header whose "[" stands at `i` goes on with what toml++
// takes for the start of a key, or with something it refuses on its own
// (a closing bracket, the end, a second "[" after white space).
bool header_starts_with_key(std::string_view text, std::size_t i) {
  std::size_t j = i + 1;
  const auto skip_blanks = [&] {
    const std::size_t from = j;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    return j > from;
  };
  const bool blank = skip_blanks();
  if (j < text.size() && text[j] == '[') {
    if (blank) return true;
    ++j;
    skip_blanks();
  }
  if (j == text.size()) return true;
  const char c = text[j];
  return c == ']' || c == '"' || c == '\'' || bare_key_character(static_cast<unsigned char>(c));
}

void append_escape(std::string& out, char32_t c) {
  char escape[16];
  std::snprintf(escape, sizeof escape, c <= 0xFFFF ? "\\u%04X" : "\\U%08X", static_cast<unsigned>(c));
  out += escape;
}

}  // namespace

Result<std::string> ascii_toml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Place place = Place::Plain;
  bool escaped = false;     // the last character was a backslash that escapes this one
  bool line_start = true;   // only blanks so far on this line
  // The open brackets, innermost last: 'h' a table header, '[' an array,
  // '{' an inline table.
  std::string open;
  std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::uint64_t line = 1, column = 1;
  const auto where = [&] { return " at line " + std::to_string(line) + " column " + std::to_string(column); };
  const auto refuse = [&](char32_t c, std::string_view place_text) -> Result<std::string> {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return fail("unexpected character " + std::string(code) + " " + std::string(place_text) + where());
  };
  while (i < text.size()) {
    char32_t c = 0;
    std::size_t n = decode_utf8(text, i, c);
    if (n == 0) return fail("stream did not contain valid UTF-8");
    const std::string_view here = text.substr(i, n);
    switch (place) {
      case Place::Plain:
        if (c >= 0x80) return refuse(c, "outside a string or comment");
        if (c == '"' || c == '\'') {
          const bool multi = quote_run(text, i, static_cast<char>(c)) >= 3;
          if (multi) n = 3;
          place = c == '"' ? (multi ? Place::MultiBasic : Place::Basic) : (multi ? Place::MultiLiteral : Place::Literal);
          // A literal string opens as a basic one.
          out += multi ? "\"\"\"" : "\"";
        } else {
          if (c == '#') {
            place = Place::Comment;
          } else if (c == '[' && open.empty() && line_start) {
            if (!header_starts_with_key(text, i)) return fail("expected a key in a table header" + where());
            open += 'h';
          } else if (c == '[' || c == '{') {
            open += static_cast<char>(c);
          } else if (c == '}' && !open.empty() && open.back() == '[') {
            // Where an array expects a value, toml++ assumes unchecked that
            // no "}" stands.
            return fail("expected a value or closing ']' in an array, saw '}'" + where());
          } else if ((c == ']' || c == '}') && !open.empty()) {
            open.pop_back();
          }
          out += here;
        }
        break;
      case Place::Comment:
        if (c == '\n') place = Place::Plain;
        if (c >= 0x80) {
          out += '?';
        } else {
          out += here;
        }
        break;
      case Place::Basic:
      case Place::MultiBasic:
        if (escaped) {
          // "\" before a character outside ASCII is no escape: it stays
          // refused, not turned into an escaped backslash.
          escaped = false;
          if (c >= 0x80) return refuse(c, "after a backslash");
          out += here;
        } else if (c == '\\') {
          escaped = true;
          out += here;
        } else if (c >= 0x80) {
          append_escape(out, c);
        } else if (place == Place::MultiBasic && c == '"') {
          n = quote_run(text, i, '"');
          if (n >= 3) place = Place::Plain;
          out.append(n, '"');
        } else {
          // A single-line string ends at its quote (or, refused by toml++,
          // at the line's end).
          if (place == Place::Basic && (c == '"' || c == '\n')) place = Place::Plain;
          out += here;
        }
        break;
      case Place::Literal:
      case Place::MultiLiteral:
        // The same text as a basic string: its own backslashes and double
        // quotes escaped.
        if (c == '\\') {
          out += "\\\\";
        } else if (c == '"') {
          out += "\\\"";
        } else if (c >= 0x80) {
          append_escape(out, c);
        } else if (place == Place::MultiLiteral && c == '\'') {
          n = quote_run(text, i, '\'');
          if (n >= 3) {
            place = Place::Plain;
            out.append(n - 3, '\'');
            out += "\"\"\"";
          } else {
            out.append(n, '\'');
          }
        } else if (c == '\'') {
          place = Place::Plain;
          out += '"';
        } else {
          if (place == Place::Literal && c == '\n') place = Place::Plain;
          out += here;
        }
        break;
    }
    // Columns count characters: one outside ASCII, else each byte (a run
    // of quotes is taken at once).
    if (c == '\n') {
      ++line;
      column = 1;
      line_start = true;
    } else {
      column += c >= 0x80 ? 1 : n;
      if (c != ' ' && c != '\t' && c != '\r') line_start = false;
    }
    i += n;
  }
  return out;
}

}  // namespace hv::project
