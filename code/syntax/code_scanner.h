#pragma once
// The scanner of the five programming languages (Luau, Rhai, Rust, Go,
// WGSL) with a rule table each, and the scanning routines for strings,
// escapes, numbers and identifiers that the JSON, TOML and Markdown
// highlighters share. A text is scanned line by line, each line from the
// state the line before left, so that a line can be read again alone.

#include <optional>
#include <span>
#include <string_view>

#include "code/syntax/highlight_run.h"
#include "code/text/language.h"
#include "code/text/unicode.h"

namespace hv::code {

struct LanguageRules {
  std::span<const std::string_view> keywords;
  std::span<const std::string_view> constants;
  std::span<const std::string_view> types;
  std::string_view line_comment;
  // Multi-line strings, character literals and lifetimes, attributes,
  // macros, documentation comments and capitalised calls.
  bool rust_rules = false;
  // Attributes that begin with "@".
  bool at_attributes = false;
};

// The table of a programming language; none for the others.
const LanguageRules* language_rules(CodeLanguage language);

// One line of a programming language, begun in the state the line before
// left (the highlighter of highlight_whole).
LineState scan_code_line(std::string_view line, const LanguageRules& rules, LineState in, RunSink& out);

// Where a literal ends, scanning from `from`: after its closing quote; at a
// line feed when it may not hold one (before the feed); else at the end of
// the text, where it is `open` (goes on in what follows) when it may hold
// line feeds or its last character is a backslash (`escaped`) that
// escapes the feed after it.
struct LiteralEnd {
  std::size_t end = 0;
  bool open = false;
  bool escaped = false;
};
LiteralEnd literal_end(std::string_view text, std::size_t from, char quote, bool multi_line);

// The byte just after the literal whose quote stands at `open`: a backslash
// escapes the next character; without `multi_line` a line feed ends it
// before the feed; unclosed, it reaches the end of the text.
std::size_t string_end(std::string_view text, std::size_t open, char quote, bool multi_line);
// The literal [start, end) as string runs, with escape runs unless raw.
void push_string_runs(HighlightRuns& runs, std::string_view text, std::size_t start, std::size_t end, bool raw);
std::size_t number_end(std::string_view text, std::size_t start);
std::size_t identifier_end(std::string_view text, std::size_t start);
// Type, constant or nothing, by the word's capitals.
std::optional<HighlightKind> classify_capitalized(std::string_view word);

// Appends [start, end) unless it is empty.
inline void push_run(HighlightRuns& runs, std::size_t start, std::size_t end, HighlightKind kind) {
  if (end > start) runs.push_back({start, end, kind});
}
bool is_identifier_start(char32_t c);
bool is_identifier_char(char32_t c);
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace hv::code
