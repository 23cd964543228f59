// Where a file's notes stand in its text as it is now, and the tag at the
// end of a noted line.

#include <gtest/gtest.h>

#include "code/text/text_rope.h"
#include "code/view/note_markers.h"

namespace hv::code {
namespace {

// The default text is what the marker tests below expect back when a case is not about the text.
Note note(uint64_t id, std::string path, uint64_t line, std::string snippet, std::string text = "a note") {
  Note n;
  n.id = id;
  n.path = std::move(path);
  n.line = line;
  n.snippet = std::move(snippet);
  n.text = std::move(text);
  return n;
}

TEST(NoteMarkers, EachNoteStandsAtTheOccurrenceOfItsSnippetNearestItsLine) {
  // "x = 1" on lines 2, 4 and 8.
  const TextRope text("-- top\nx = 1\nend\nx = 1\nif a then\n  b()\nend\nx = 1\n");
  // An empty line means that no marker may be made; line_count is the number of lines the snippet
  // covers.
  const struct {
    const char* name;
    Note note;
    std::optional<uint64_t> line;
    uint64_t line_count = 1;
  } cases[] = {
      {"pinned where it still is", note(1, "a.luau", 4, "x = 1"), 4},
      {"as near below as above: the one above", note(1, "a.luau", 3, "x = 1"), 2},
      {"the same, further down", note(1, "a.luau", 6, "x = 1"), 4},
      {"lines taken out above it", note(1, "a.luau", 7, "x = 1"), 8},
      {"far below the text", note(1, "a.luau", 90, "x = 1"), 8},
      {"several lines", note(1, "a.luau", 2, "if a then\n  b()\nend"), 5, 3},
      {"a part of a line", note(1, "a.luau", 1, "top"), 1},
      {"gone from the text", note(1, "a.luau", 2, "y = 2"), std::nullopt},
      {"blank", note(1, "a.luau", 2, " \n\t"), std::nullopt},
      {"of another file", note(1, "b.luau", 2, "x = 1"), std::nullopt},
  };
  for (const auto& c : cases) {
    const std::vector<NoteMarker> markers = find_note_markers({c.note}, "a.luau", text);
    if (!c.line) {
      EXPECT_TRUE(markers.empty()) << c.name;
      continue;
    }
    // Stops here on a wrong count, since the checks below index the first marker.
    ASSERT_EQ(markers.size(), 1u) << c.name;
    EXPECT_EQ(markers[0].line, *c.line) << c.name;
    EXPECT_EQ(markers[0].line_count, c.line_count) << c.name;
    EXPECT_EQ(markers[0].text, "a note") << c.name;
  }
  // Occurrences that overlap count each.
  EXPECT_EQ(find_note_markers({note(5, "e.luau", 2, "end\nend")}, "e.luau", TextRope("end\nend\nend\n")),
            (std::vector<NoteMarker>{{5, 2, 2, "a note"}}));
  // Lines ending in "\r\n" count once each.
  const std::vector<NoteMarker> crlf = find_note_markers({note(9, "c.luau", 1, "b\r\nc")}, "c.luau", TextRope("a\r\nb\r\nc\r\n"));
  EXPECT_EQ(crlf, (std::vector<NoteMarker>{{9, 2, 2, "a note"}}));
  // Every note of the file, in the notes' order.
  const std::vector<NoteMarker> both =
      find_note_markers({note(4, "a.luau", 7, "b()", "second"), note(2, "b.luau", 1, "x"), note(3, "a.luau", 1, "end")},
                        "a.luau", text);
  // Note 4 stays first although its id and its line are both higher, and the note of b.luau leaves
  // no gap.
  EXPECT_EQ(both, (std::vector<NoteMarker>{{4, 6, 1, "second"}, {3, 3, 1, "a note"}}));
}

TEST(NoteMarkers, TheTagShowsTheNotesFirstLineAndSaysWhenThereIsMore) {
  const std::string long_line(95, 'w');
  // Blank lines after the first do not count as more, but the first line's own trailing spaces are
  // kept. An empty first line with text below it still gets the dots, hence the two spaces in "//
  // ...".
  const struct {
    const char* text;
    std::string label;
  } cases[] = {
      {"Check the boss fight", "// Check the boss fight"},
      {"Check the boss fight  \n \n", "// Check the boss fight  "},
      {"First line\nsecond line", "// First line ..."},
      {"First line\r\nsecond", "// First line ..."},
      {"", "// "},
      {"\nonly the second", "//  ..."},
      {long_line.c_str(), "// " + std::string(90, 'w') + " ..."},
      {"é€😀 but short", "// é€😀 but short"},
  };
  for (const auto& c : cases) EXPECT_EQ(note_tag_label(c.text), c.label) << c.text;
  // Ninety characters, not bytes.
  std::string wide;
  for (int i = 0; i < 91; ++i) wide += "é";
  // 91 letters of two bytes each are cut to 90, which is 180 bytes. Cutting at 90 bytes would
  // leave only 45 letters.
  EXPECT_EQ(note_tag_label(wide), "// " + wide.substr(0, 180) + " ...");
}

}  // namespace
}  // namespace hv::code
