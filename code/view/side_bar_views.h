#pragma once
// The side bar's Search, Notes and Extensions views, and the texts their
// rows are made of. Like every panel they only read the workspace and
// queue requests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "code/view/workshop_view.h"

namespace hv::code {

// A hit row's text: up to 16 characters before the match (leading white
// space removed, "…" in front when more came before), the match as long as
// the query, and the rest of the line.
struct SearchHitText {
  std::string before, match, after;
  bool operator==(const SearchHitText&) const = default;
};
SearchHitText search_hit_text(std::string_view line, uint64_t column, uint64_t query_chars);

enum class StatusTone : uint8_t { Error, Secondary, Faint };
struct SearchStatus {
  std::string text;
  StatusTone tone = StatusTone::Secondary;
  bool operator==(const SearchStatus&) const = default;
};
// The line under the query: the error, the count, or "No results for {}";
// none before the first search.
std::optional<SearchStatus> search_status(const CodeWorkspace& workspace);

// A note's first line (up to its first line feed, a carriage return before
// it removed), and the line under it.
std::string_view note_first_line(std::string_view text);
std::string note_place_text(const Note& note);

// A command row's hover text: its about, or "Run {}".
std::string extension_command_tip(const ExtensionCommand& command);

void show_search_view(CodeWorkspace& workspace);
void show_notes_view(CodeWorkspace& workspace);
void show_extensions_view(CodeWorkspace& workspace);

}  // namespace hv::code
