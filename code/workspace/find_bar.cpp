/*
 * Finds the query in the current document and steps through or replaces its matches, all as
 * half-open ranges of character indices. Stepping and single replacement go through
 * refresh_matches, which searches again only when its key has changed; replace_all does its own
 * search. The cursor is not moved here: a pending selection is left for the editor widget, so
 * anchor and head still hold the old selection until its next frame.
 */
#include <algorithm>

#include "code/text/find.h"
#include "code/workspace/workspace.h"

namespace hv::code {

namespace {

// The anchor may lie behind the head: anchor 9 and head 4 give {4, 9}.
std::pair<uint64_t, uint64_t> selection_of(const CodeDocument& doc) {
  return {std::min(doc.anchor, doc.head), std::max(doc.anchor, doc.head)};
}

}  // namespace

void CodeWorkspace::open_find_bar(bool replace) {
  find.bar_open = true;
  find.replace_mode = replace;
  find.focus_query = find.select_query = true;
  const CodeDocument* doc = current_document();
  if (!doc) return;
  const auto [lo, hi] = selection_of(*doc);
  // Only a selection of 1 to 99 characters within one line becomes the query; otherwise the
  // previous query stays.
  if (hi - lo < 1 || hi - lo > 99) return;
  std::string selected = doc->text.chars_text(lo, hi - lo);
  if (!contains_newline(selected)) find.query = std::move(selected);
}

void CodeWorkspace::refresh_matches() {
  const CodeDocument* doc = current_document();
  if (!doc) {
    find.matches.clear();
    find.current_match.reset();
    find.match_key.reset();
    return;
  }
  // The serial tells apart two texts that are both at version 1. The bar's state is in the key so
  // that closing it empties the matches and opening it searches again. The selection is not, so
  // moving the cursor alone leaves current_match as it was.
  FindKey key{doc->path, find.query, doc->text_serial, doc->version, find.match_case, find.bar_open};
  if (find.match_key == key) return;
  find.matches =
      find.bar_open ? find_all_matches(doc->text.str(), find.query, find.match_case) : std::vector<CharRange>{};
  find.match_key = std::move(key);
  const uint64_t start = selection_of(*doc).first;
  // The first match at or after the selection's start, or the first of all when none follows.
  const auto at =
      std::find_if(find.matches.begin(), find.matches.end(), [&](const CharRange& m) { return m.start >= start; });
  if (find.matches.empty())
    find.current_match.reset();
  else
    find.current_match = at == find.matches.end() ? 0 : static_cast<std::size_t>(at - find.matches.begin());
}

void CodeWorkspace::find_step(bool forward) {
  refresh_matches();
  CodeDocument* doc = current_document();
  if (!doc || find.matches.empty()) return;
  // With matches [2, 5), [10, 13) and [20, 23) and the second selected, forward looks from 13 and
  // takes index 2, while backward looks from 10 and takes index 0. Past either end the step wraps
  // round.
  const auto [lo, hi] = selection_of(*doc);
  std::size_t index = 0;
  if (forward) {
    const auto at =
        std::find_if(find.matches.begin(), find.matches.end(), [&](const CharRange& m) { return m.start >= hi; });
    index = at == find.matches.end() ? 0 : static_cast<std::size_t>(at - find.matches.begin());
  } else {
    const auto at =
        std::find_if(find.matches.rbegin(), find.matches.rend(), [&](const CharRange& m) { return m.end <= lo; });
    // The distance to rend is one more than the forward index, hence the subtraction.
    index =
        at == find.matches.rend() ? find.matches.size() - 1 : static_cast<std::size_t>(find.matches.rend() - at) - 1;
  }
  const CharRange match = find.matches[index];
  doc->pending_selection = {match.start, match.end};
  doc->pending_reveal = doc->text.line_of_char(match.start) + 1;
  find.current_match = index;
}

void CodeWorkspace::replace_current() {
  refresh_matches();
  CodeDocument* doc = current_document();
  if (!doc) return;
  const auto [lo, hi] = selection_of(*doc);
  const bool on_match = std::any_of(find.matches.begin(), find.matches.end(),
                                    [&](const CharRange& m) { return m.start == lo && m.end == hi; });
  // Only a selection that is exactly a match is replaced; from anywhere else the first call just
  // goes to the next match.
  if (!on_match) {
    find_step(true);
    return;
  }
  doc->edit(replacing(doc->text.chars(), lo, hi, find.replacement), now());
  // Counted in characters, as the selection is, not in bytes.
  const uint64_t after = lo + count_chars(find.replacement);
  doc->pending_selection = {after, after};
  refresh_matches();
  // The step starts from the replaced match's selection, which the widget
  // has not moved yet; with no match left the cursor behind the inserted
  // text stays the pending selection.
  if (!find.matches.empty()) find_step(true);
}

void CodeWorkspace::replace_all() {
  CodeDocument* doc = current_document();
  if (!doc) return;
  const std::string text = doc->text.str();
  // Searched here rather than taken from find.matches, which is empty while the bar is closed.
  const std::vector<CharRange> matches = find_all_matches(text, find.query, find.match_case);
  if (!matches.empty()) {
    // One edit that replaces every match.
    TextOp op;
    op.reserve(3 * matches.size() + 1);
    uint64_t at = 0;
    // For matches [2, 5) and [10, 13) in 20 characters the edit retains 2, erases 3, retains 5,
    // erases 3 and retains the last 7, with an insertion before each removal. The retained and
    // erased parts must add up to the whole old text.
    for (const CharRange& m : matches) {
      // The insertion before the removal, as the edit keeps them.
      op.retain(m.start - at).insert(find.replacement).erase(m.end - m.start);
      at = m.end;
    }
    op.retain(doc->text.chars() - at);
    const uint64_t head = doc->head;
    doc->edit(std::move(op), text, now());
    // The text may have become shorter than the old cursor position.
    const uint64_t c = std::min(head, doc->text.chars());
    doc->pending_selection = {c, c};
  }
  show_notice("Replaced " + std::to_string(matches.size()), NoticeKind::Info);
}

}  // namespace hv::code
