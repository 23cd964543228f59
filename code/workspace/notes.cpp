/*
 * Fills the note editor from a selection or an existing note, and turns what it holds into a
 * "notes" command. Adding and editing only set note_editor, and save_note later reads it, where an
 * id marks an edit and its absence a new note. The list of notes is not changed here.
 */
#include <algorithm>

#include "code/workspace/workspace.h"
#include "platform/text/white_space.h"

namespace hv::code {

namespace {

// The lines [first, last] (1-based) of a text, joined with "\n".
std::string lines_of(const TextRope& text, uint64_t first, uint64_t last) {
  return text.bytes(text.line_start(first - 1).bytes, text.line_end(last - 1).bytes);
}

}  // namespace

void CodeWorkspace::add_note_from_selection() {
  const CodeDocument* doc = current_document();
  if (!doc) {
    show_notice("Open a file to add a note", NoticeKind::Error);
    return;
  }
  // A selection made backwards has its head before its anchor.
  const uint64_t a = std::min(doc->anchor, doc->head), b = std::max(doc->anchor, doc->head);
  const uint64_t first = 1 + doc->text.line_of_char(a);
  uint64_t last = 1 + doc->text.line_of_char(b);
  // A selection that ends at a line's start does not take that line.
  if (last > first && b > 0 && doc->text.line_start(last - 1).chars == b) --last;
  std::string snippet = lines_of(doc->text, first, last);
  if (trim_white_space(snippet).empty()) {
    show_notice("Select code to pin the note to", NoticeKind::Error);
    return;
  }
  note_editor = NoteEditor{std::nullopt, doc->path, std::move(snippet), "", first, last, true};
}

void CodeWorkspace::edit_note(uint64_t id, std::optional<uint64_t> line, const CommandSender& send) {
  const auto note = std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return n.id == id; });
  if (note == notes.end()) return;
  const uint64_t first = line.value_or(note->line);
  note_editor = NoteEditor{id, note->path, note->snippet, note->text, first, first + note->snippet_lines() - 1, true};
  apply_request(request::OpenFile{note->path, first}, send);
}

void CodeWorkspace::save_note(const CommandSender& send) {
  if (!note_editor) return;
  const NoteEditor& editor = *note_editor;
  json::Value args = json::Value::object();
  // An edit sends only the id and the new text, so the pinned place is not sent again.
  if (editor.editing) {
    args.set("action", "edit");
    args.set("id", *editor.editing);
    args.set("text", editor.text);
  } else {
    // The note pins the text on disk, so unsaved edits of its file go first.
    if (const std::optional<std::size_t> index = find_document_by_path(documents, editor.path);
        index && documents[*index].dirty)
      save_document(*index, send);
    args.set("action", "add");
    args.set("path", editor.path);
    args.set("snippet", editor.snippet);
    args.set("line", editor.line);
    args.set("text", editor.text);
  }
  send_command(send, "notes", std::move(args), reply::NotesChanged{});
}

}  // namespace hv::code
