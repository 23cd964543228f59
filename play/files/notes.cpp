#include "play/files/notes.h"

#include <algorithm>
#include <system_error>

#include "json/read/read.h"
#include "json/text/writer.h"
#include "platform/text/text_lines.h"
#include "platform/text/utf8.h"
#include "play/files/project_text_files.h"
#include "play/project_files/data_bundle.h"
#include "platform/fs/project_backup.h"

namespace hv::play {

namespace fs = std::filesystem;

json::Form<Note> json_form(json::Tag<Note>) {
  static const auto form = json::record<Note>("Note",
                                              {
                                                  {"id", &Note::id, json::required},
                                                  {"path", &Note::path, json::required},
                                                  {"line", &Note::line, json::required},
                                                  {"snippet", &Note::snippet, json::required},
                                                  {"text", &Note::text, json::required},
                                                  {"author", &Note::author},
                                              },
                                              {.declaration_order = true});
  return form;
}

json::Form<Notes> json_form(json::Tag<Notes>) {
  static const auto form =
      json::record<Notes>("Notes", {{"notes", &Notes::notes}}, {.declaration_order = true});
  return form;
}

Result<Notes> load_notes(const fs::path& project) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(project / "notes.json", ec))) return Notes{};
  Result<std::string> text = read_project_text(project, "notes.json");
  if (!text) return fail("notes.json: " + text.error().message);
  Result<Notes> notes = json::read_text<Notes>(*text);
  if (!notes) return fail("notes.json: " + notes.error().message);
  for (Note& note : notes->notes)
    if (note.author && note.author->empty()) note.author.reset();
  return notes;
}

Status save_notes(const fs::path& project, const Notes& notes) {
  return write_file_with_backup(project, "notes.json", json::to_text(notes, json::Style::Pretty) + "\n");
}

std::optional<std::uint64_t> find_snippet_line(std::string_view text, std::string_view snippet, std::uint64_t hint) {
  if (trim_white_space(snippet).empty()) return std::nullopt;
  auto distance = [hint](std::uint64_t line) { return line > hint ? line - hint : hint - line; };
  std::optional<std::uint64_t> best;
  std::uint64_t line = 1;
  std::size_t counted = 0;  // line feeds before this index are in `line`
  for (std::size_t at = text.find(snippet); at != std::string_view::npos; at = text.find(snippet, at + snippet.size())) {
    for (; counted < at; ++counted)
      if (text[counted] == '\n') ++line;
    if (!best) {
      best = line;
      continue;
    }
    // Later occurrences only lie farther below the hint.
    if (line > hint && distance(*best) <= line - hint) break;
    if (distance(line) < distance(*best)) best = line;
  }
  return best;
}

std::string fold_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

json::Value note_view(const fs::path& project, const Note& note) {
  std::optional<std::uint64_t> found;
  if (Result<json::Value> file = read_project_file_reply(project, note.path)) {
    if (const json::Value* text = file->find("text"); text && text->is_string())
      found = find_snippet_line(fold_crlf(text->as_string()), note.snippet, note.line);
  }
  json::Value view = json::Value::object();
  view.set("id", note.id);
  view.set("path", note.path);
  view.set("line", found.value_or(note.line));
  view.set("lines", std::max<std::uint64_t>(1, text_lines(note.snippet).size()));
  view.set("snippet", note.snippet);
  view.set("text", note.text);
  if (note.author && !note.author->empty()) view.set("author", *note.author);
  if (!found) view.set("detached", true);
  return view;
}

Result<std::string> note_text_arg(const json::Value* value) {
  if (!value || !value->is_string()) return fail("text must be a string");
  const std::string_view text = trim_white_space(value->as_string());
  if (text.empty()) return fail("text is empty");
  if (hv::count_chars(text) > kNoteTextLimit)
    return fail("text is longer than " + std::to_string(kNoteTextLimit) + " characters");
  return std::string(text);
}

Result<std::string> snippet_from_lines(std::string_view text, std::uint64_t start, std::uint64_t end) {
  const std::vector<std::string_view> lines = text_lines(text);
  if (start < 1 || end < start || end > lines.size())
    return fail("lines " + std::to_string(start) + " to " + std::to_string(end) + " are outside the file's " +
                std::to_string(lines.size()) + " lines");
  std::string out;
  for (std::uint64_t i = start; i <= end; ++i) {
    if (i > start) out += '\n';
    out += lines[i - 1];
  }
  return out;
}

void reanchor_notes(const fs::path& project, std::string_view rel, std::string_view text) {
  Result<Notes> notes = load_notes(project);
  if (!notes) return;
  const std::string folded = fold_crlf(text);
  bool changed = false;
  for (Note& note : notes->notes) {
    if (note.path != rel) continue;
    const std::optional<std::uint64_t> found = find_snippet_line(folded, note.snippet, note.line);
    if (found && *found != note.line) {
      note.line = *found;
      changed = true;
    }
  }
  if (changed) (void)save_notes(project, *notes);
}

void move_notes(const fs::path& project, std::string_view from, std::string_view to) {
  Result<Notes> notes = load_notes(project);
  if (!notes) return;
  bool changed = false;
  for (Note& note : notes->notes) {
    if (note.path != from) continue;
    note.path = std::string(to);
    changed = true;
  }
  if (changed) (void)save_notes(project, *notes);
}

}  // namespace hv::play
