#pragma once
// Where the notes of a file stand in its text as it is now: each note is
// shown at the occurrence of its snippet nearest the line it was pinned
// to, so that it follows its code as lines are added above it; and the
// tag written at the end of a noted line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code/workspace/reply_records.h"

namespace hv::code {

class TextRope;

struct NoteMarker {
  uint64_t id = 0;
  uint64_t line = 1;        // 1-based, the snippet's first line
  uint64_t line_count = 1;  // the snippet's lines
  std::string text;
  bool operator==(const NoteMarker&) const = default;
};

// The markers of the notes of `path`, in the notes' order; a note whose
// snippet is blank or not in the text has none. An occurrence as near the
// pinned line below as above it: the one above.
std::vector<NoteMarker> find_note_markers(const std::vector<Note>& notes, std::string_view path, const TextRope& text);

// "// " and the note's first line, cut to 90 characters, and " ..." when
// that leaves part of the note out.
std::string note_tag_label(std::string_view note_text);

}  // namespace hv::code
