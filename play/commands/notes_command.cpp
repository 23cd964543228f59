/*
 * Lists, adds, edits and removes the notes pinned to a project's files. Each call loads the notes
 * afresh, hands them to the function for the action, and a change is saved before its reply is
 * built. No notes are kept between calls, so after a failed save the changed copy is simply
 * dropped and the caller gets the error.
 */
#include "play/commands/notes_command.h"

#include <algorithm>
#include <string>

#include "engine/commands/arg_helpers.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"
#include "play/files/notes.h"
#include "play/files/project_text_files.h"

namespace hv::play {

namespace {

using engine::member;

// A JSON integer from 0 up, as note numbers and lines are.
std::optional<std::uint64_t> whole_number_arg(const json::Value* value) {
  // Negative numbers, strings and a missing value all give nothing; the caller decides whether
  // that is an error or a default.
  if (!value || value->kind() != json::Kind::PosInt) return std::nullopt;
  return value->number().u;
}

Result<std::uint64_t> note_id_arg(const json::Value& args) {
  std::optional<std::uint64_t> id = whole_number_arg(member(args, "id"));
  if (!id) return fail("id must be a note's number (from notes)");
  return *id;
}

std::string no_note(std::uint64_t id) { return "no note " + std::to_string(id); }

json::Value list_notes(const std::filesystem::path& project, const Notes& notes, const json::Value& args) {
  const json::Value* path = member(args, "path");
  // The filter is an exact match on the slash form of the path, so a folder name does not select
  // the files in it. A path that is not a string filters nothing.
  const std::optional<std::string> only =
      path && path->is_string() ? std::optional(path_to_slash_text(path->as_string())) : std::nullopt;
  json::Value views = json::Value::array();
  for (const Note& note : notes.notes)
    if (!only || note.path == *only) views.push_back(note_view(project, note));
  json::Value out = json::Value::object();
  out.set("notes", std::move(views));
  return out;
}

Result<json::Value> add_note(const std::filesystem::path& project, Notes& notes, const json::Value& args) {
  const json::Value* path = member(args, "path");
  if (!path || !path->is_string()) return fail("add needs path");
  // Reading the file first proves it can be read, and the path in the reply, not the caller's
  // spelling, is what gets compared and stored.
  Result<json::Value> file = read_project_file_reply(project, path->as_string());
  if (!file) return std::unexpected(file.error());
  const std::string rel(file->find("path")->as_string());
  if (rel == "notes.json") return fail("notes cannot be pinned to notes.json");
  // The content and a given snippet are both folded, so a snippet sent with CRLF line ends still
  // matches a file with LF, and the other way round.
  const std::string content = fold_crlf(file->find("text")->as_string());
  Result<std::string> text = note_text_arg(member(args, "text"));
  if (!text) return std::unexpected(text.error());

  const std::optional<std::uint64_t> line = whole_number_arg(member(args, "line"));
  const json::Value* snippet_arg = member(args, "snippet");
  std::string snippet;
  std::uint64_t at = 0;
  // A string snippet wins over line, which then only goes along to the search, as 1 when absent.
  // The stored line is the one where the snippet was found.
  if (snippet_arg && snippet_arg->is_string()) {
    snippet = fold_crlf(snippet_arg->as_string());
    const std::optional<std::uint64_t> found = find_snippet_line(content, snippet, line.value_or(1));
    if (!found) return fail(rel + " does not contain that snippet");
    at = *found;
  } else if (line) {
    const std::uint64_t end = whole_number_arg(member(args, "end_line")).value_or(*line);
    Result<std::string> lines = snippet_from_lines(content, *line, end);
    if (!lines) return std::unexpected(lines.error());
    snippet = std::move(*lines);
    at = *line;
  } else {
    return fail("add needs snippet or line");
  }
  // Checked after both branches, so a long line range is refused just like a long given snippet.
  if (hv::count_chars(snippet) > kNoteSnippetLimit)
    return fail("the snippet is longer than " + std::to_string(kNoteSnippetLimit) + " characters");
  if (notes.notes.size() >= kNotesLimit)
    return fail("a project holds at most " + std::to_string(kNotesLimit) + " notes");

  Note note;
  // The new number is one above the highest in use, whatever the order: 1, 4, 2 gives 5. Gaps are
  // not filled.
  for (const Note& n : notes.notes) note.id = std::max(note.id, n.id);
  ++note.id;
  note.path = rel;
  note.line = at;
  note.snippet = std::move(snippet);
  note.text = std::move(*text);
  if (const json::Value* author = member(args, "author"); author && author->is_string()) {
    const std::string_view trimmed = trim_white_space(author->as_string());
    // A blank author is treated like a missing one and leaves the field at its default.
    if (!trimmed.empty()) note.author = std::string(trimmed);
  }
  // Pushed as a copy, because note is still needed for the reply below.
  notes.notes.push_back(note);
  if (Status saved = save_notes(project, notes); !saved) return std::unexpected(saved.error());
  return note_view(project, note);
}

Result<json::Value> edit_note(const std::filesystem::path& project, Notes& notes, const json::Value& args) {
  Result<std::uint64_t> id = note_id_arg(args);
  if (!id) return std::unexpected(id.error());
  // The id and text are both checked before the lookup, so a bad text is reported even when the
  // note does not exist.
  Result<std::string> text = note_text_arg(member(args, "text"));
  if (!text) return std::unexpected(text.error());
  auto it = std::find_if(notes.notes.begin(), notes.notes.end(), [&](const Note& n) { return n.id == *id; });
  if (it == notes.notes.end()) return fail(no_note(*id));
  it->text = std::move(*text);
  if (Status saved = save_notes(project, notes); !saved) return std::unexpected(saved.error());
  return note_view(project, *it);
}

Result<json::Value> remove_note(const std::filesystem::path& project, Notes& notes, const json::Value& args) {
  Result<std::uint64_t> id = note_id_arg(args);
  if (!id) return std::unexpected(id.error());
  // An unknown id erases nothing and returns before the save, leaving the stored notes untouched.
  if (std::erase_if(notes.notes, [&](const Note& n) { return n.id == *id; }) == 0) return fail(no_note(*id));
  if (Status saved = save_notes(project, notes); !saved) return std::unexpected(saved.error());
  json::Value out = json::Value::object();
  out.set("removed", *id);
  return out;
}

}  // namespace

Result<json::Value> run_notes_command(const std::filesystem::path& project, const json::Value& args) {
  const json::Value* action_arg = member(args, "action");
  // A missing action, or one that is not a string, means list; any other unknown string reaches
  // the error at the end.
  const std::string_view action = action_arg && action_arg->is_string() ? action_arg->as_string() : "list";
  // Loading comes before the choice of action, so notes that fail to load stop every action, add
  // included, before anything is written over them.
  Result<Notes> notes = load_notes(project);
  if (!notes) return std::unexpected(notes.error());
  if (action == "list") return list_notes(project, *notes, args);
  if (action == "add") return add_note(project, *notes, args);
  if (action == "edit") return edit_note(project, *notes, args);
  if (action == "remove") return remove_note(project, *notes, args);
  return fail("action must be list, add, edit or remove, not " + quote(action));
}

}  // namespace hv::play
