#pragma once
// Notes pinned to passages of project files, kept in the project's
// notes.json. A note remembers its snippet and the line it was on; since
// files change, the snippet is looked for again near that line whenever the
// note is shown or the engine writes its file, and a note whose snippet is
// gone shows as detached instead of being lost.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

inline constexpr std::size_t kNotesLimit = 2000;
inline constexpr std::size_t kNoteTextLimit = 2000;      // characters
inline constexpr std::size_t kNoteSnippetLimit = 8000;  // characters

struct Note {
  std::uint64_t id = 0;
  std::string path;  // project path with "/"
  std::uint64_t line = 0;
  std::string snippet;  // lines joined by "\n"
  std::string text;
  std::optional<std::string> author;  // left out of the file when empty
};

struct Notes {
  std::vector<Note> notes;
};

json::Form<Note> json_form(json::Tag<Note>);
json::Form<Notes> json_form(json::Tag<Notes>);

// No notes when notes.json is missing; "notes.json: <message>" when it
// cannot be read or is not of the notes' form.
Result<Notes> load_notes(const std::filesystem::path& project);

// The whole list, pretty, through the backup-keeping atomic write.
Status save_notes(const std::filesystem::path& project, const Notes& notes);

// The line (from 1) of the occurrence of `snippet` in `text` nearest to
// `hint`, the earlier of two equally near; nothing for a blank snippet or
// one that does not occur. Occurrences do not overlap.
std::optional<std::uint64_t> find_snippet_line(std::string_view text, std::string_view snippet, std::uint64_t hint);

// The note as the notes command shows it: where its snippet is now, or its
// stored line and `detached` when the file or the snippet is gone.
json::Value note_view(const std::filesystem::path& project, const Note& note);

// The note text of a `text` argument: a string, trimmed, 1 to 2000 characters.
Result<std::string> note_text_arg(const json::Value* value);

// Lines `start` to `end` (from 1, both included) joined by "\n".
Result<std::string> snippet_from_lines(std::string_view text, std::uint64_t start, std::uint64_t end);

// Every "\r\n" turned into "\n".
std::string fold_crlf(std::string_view text);

// After the engine wrote `text` to the project file `rel`: each note of
// that file takes the line its snippet is found on now. Never fails.
void reanchor_notes(const std::filesystem::path& project, std::string_view rel, std::string_view text);

// After a rename: the notes of `from` belong to `to`. Never fails.
void move_notes(const std::filesystem::path& project, std::string_view from, std::string_view to);

}  // namespace hv::play
