#pragma once
// The Workshop's rules that need no window: the command table, the
// palette's fuzzy match, the Explorer's rows, the problems list, local
// completion and the status bar's position text. The panels draw what these
// answer; tests hold them to their cases.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code/text/words.h"
#include "code/workspace/completion.h"
#include "code/workspace/problems.h"
#include "code/workspace/workspace.h"

namespace hv::code {

// One row of the Workshop's command table, in palette order.
struct WorkshopCommandRow {
  std::string_view label;
  WorkshopCommand command;
  std::string_view caption;  // the shortcut shown; may be empty
};
std::span<const WorkshopCommandRow> workshop_command_rows();

// Where the completion popup's top goes: under the word (`below`, just
// under its row), or above the row that begins at `word_top` where a
// popup `height` high would pass the window's `bottom` and fits above.
float completion_popup_top(float below, float word_top, float height, float bottom);
// Where its left edge goes: at the word (`left`), or as far left as keeps a
// popup `width` wide inside the window's `right` edge, never left of the
// window's left edge.
float completion_popup_left(float left, float width, float right);

// The match score of a candidate for the palette's query; none when the
// query's characters do not all occur in order. An empty query scores 0.
std::optional<int32_t> fuzzy_score(std::string_view query, std::string_view candidate);

struct PaletteMatch {
  std::size_t index = 0;
  int32_t score = 0;
};
// The candidates that match, best first, list order among equal scores.
std::vector<PaletteMatch> palette_matches(std::string_view query, std::span<const std::string> candidates);

// The text without white space at either end.
std::string_view trim_text(std::string_view text);

// The Go to Line field's text as a line: an optional "+", then digits only,
// white space around ignored; none for anything else.
std::optional<uint64_t> parse_go_to_line(std::string_view text);

struct ExplorerRow {
  std::string name;
  std::string path;  // a file's full path, or a folder's without a trailing "/"
  uint64_t depth = 0;
  bool is_folder = false;
  bool expanded = false;
  bool operator==(const ExplorerRow&) const = default;
};
// The flat file list as a tree: folders first at every level, names in
// lower-case order, the contents of open folders right after their row.
std::vector<ExplorerRow> build_explorer_rows(std::span<const ProjectFile> files,
                                             const std::set<std::string>& collapsed);
// What a row menu's "New File" puts into the name field.
std::string new_file_prefill(const ExplorerRow& row);

// Local completion: what the word before the caret may become.
inline constexpr std::size_t kMaxCompletions = 8;
// The API's order of candidates: functions, methods, properties, the rest;
// shorter names first, then by bytes.
bool api_order(const ApiEntry& a, const ApiEntry& b);
// The list at the caret (a character index): at least two characters typed,
// or one when asked for; in Luau and Rhai the API's names first in their
// order, then the document's words of three or more characters; none when
// nothing is left or the only candidate is what was typed.
std::optional<CompletionList> local_completions(std::string_view text, std::size_t caret, CodeLanguage language,
                                                std::span<const ApiEntry> api, bool explicit_request);
// A server's list for the word as it was, while it answers for the word as
// it is now: only the items the typed word still begins (in any case);
// none when no item is left.
std::optional<CompletionList> completions_still_matching(CompletionList list, std::string_view prefix);
// The same list as `local_completions` from the word before the caret and
// the document's matching words in order of first appearance (those equal
// to the prefix may be left out); the view keeps the words by line instead
// of reading the whole text.
std::optional<CompletionList> completion_list(const WordBefore& before, CodeLanguage language,
                                              std::span<const ApiEntry> api, bool explicit_request,
                                              std::span<const std::string> words);
// How many API names the list may put before the words.
std::size_t api_matches(std::string_view prefix, CodeLanguage language, std::span<const ApiEntry> api);

// "Ln {}, Col {}", with " ({} selected)" for a selection.
std::string position_text(std::string_view text, uint64_t anchor, uint64_t head);
// The same text for a 1-based line and column and a count of selected characters.
std::string position_text_at(uint64_t line, uint64_t column, uint64_t selected);

}  // namespace hv::code
