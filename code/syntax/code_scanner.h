#pragma once
// The scanner of the five programming languages (Luau, Rhai, Rust, Go,
// WGSL) with a rule table each, and the scanning routines for strings,
// escapes, numbers and identifiers that the JSON, TOML and Markdown
// highlighters share. Nothing is kept between calls but the runs a caller
// hands back to be brought up to date.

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

HighlightRuns tokenize_code(std::string_view text, const LanguageRules& rules);
// The same runs, handed to `sink` as they are found.
void tokenize_code(std::string_view text, const LanguageRules& rules, RunSink& sink);
// `runs` of a text in which the bytes [start, old_end) became [start,
// new_end), brought to the new `text`: rescanned from the line before the
// change until the scan agrees with the old runs again, the rest moved.
// Equal to tokenize_code of the new text.
void retokenize_code(HighlightRuns& runs, std::string_view text, const LanguageRules& rules, std::size_t start,
                     std::size_t old_end, std::size_t new_end);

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
