/*
 * Places each note of one file at the line where its snippet stands in the present text, and
 * builds the short tag for a noted line. The search runs on the rope flattened into one string,
 * and the rope then turns each byte offset found back into a line. The label needs only the note's
 * text and steps by whole characters, so its cut never splits one.
 */
#include "code/view/note_markers.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "code/text/text_rope.h"
#include "code/text/unicode.h"
#include "platform/text/white_space.h"

namespace hv::code {

namespace {

constexpr std::size_t kTagChars = 90;

uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

std::vector<NoteMarker> find_note_markers(const std::vector<Note>& notes, std::string_view path, const TextRope& text) {
  std::vector<NoteMarker> out;
  std::string whole;
  bool read = false;
  for (const Note& note : notes) {
    if (note.path != path || trim_white_space(note.snippet).empty()) continue;
    // The text is read once, and only for a file that has notes.
    if (!std::exchange(read, true)) whole = text.str();
    std::optional<uint64_t> best;
    // Every occurrence, overlapping ones too.
    for (std::size_t from = whole.find(note.snippet); from != std::string::npos; from = whole.find(note.snippet, from + 1)) {
      const uint64_t line = text.line_of_byte(from) + 1;
      // Occurrences come in rising order and only a strictly nearer one replaces the best, so the
      // upper wins a tie: pinned at 10, found at 8 and 12, the marker goes to 8.
      if (!best || distance(line, note.line) < distance(*best, note.line)) best = line;
    }
    if (!best) continue;
    out.push_back({note.id, *best, note.snippet_lines(), note.text});
  }
  return out;
}

std::string note_tag_label(std::string_view note_text) {
  std::string_view first = note_text.substr(0, note_text.find('\n'));
  if (first.size() < note_text.size() && first.ends_with('\r')) first.remove_suffix(1);
  std::size_t end = 0;
  for (std::size_t n = 0; n < kTagChars && end < first.size(); ++n) end += char_at(first, end).len;
  // Something other than white space after the cut is left out.
  const bool more = !trim_white_space(note_text.substr(end)).empty();
  return "// " + std::string(first.substr(0, end)) + (more ? " ..." : "");
}

}  // namespace hv::code
