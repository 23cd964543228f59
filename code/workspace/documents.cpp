/*
 * Keeps the list of open documents and the index of the current one in step while files are
 * selected, closed, saved, created and compared with the disk. A save has two halves:
 * save_document marks the document as saving and sends a snapshot, then mark_saved, save_failed or
 * save_abandoned clears the mark. These look the document up again by path, because closing
 * another document in between shifts the indices. Until the mark is cleared, further saves are
 * only queued and compare_with_disk passes the document over.
 */
#include <algorithm>

#include "code/workspace/reply_records.h"
#include "code/workspace/workspace.h"
#include "platform/text/white_space.h"

namespace hv::code {

namespace {

json::Value args_object(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Value out = json::Value::object();
  for (const auto& [key, value] : members) out.set(key, value);
  return out;
}

}  // namespace

void CodeWorkspace::load_preferences(std::span<const std::string> trusted_code_folders, const CodePanelSizes& sizes) {
  trusted_folders.assign(trusted_code_folders.begin(), trusted_code_folders.end());
  side_bar_width = sizes.code_explorer;
  debug_panel_width = sizes.code_debug;
  problems_height = sizes.code_problems;
}

// Filled by position, so the order here must stay that of the fields in CodePanelSizes.
CodePanelSizes CodeWorkspace::panel_sizes() const { return {side_bar_width, debug_panel_width, problems_height}; }

// Null when nothing is current. The pointer goes into the vector, so it must not be held across an
// insertion or erasure of documents.
CodeDocument* CodeWorkspace::current_document() {
  return current && *current < documents.size() ? &documents[*current] : nullptr;
}

void CodeWorkspace::show_notice(std::string text, NoticeKind kind) {
  notice = WorkspaceNotice{std::move(text), now() + kNoticeLife, kind};
}

// Selecting the document already shown does nothing, so its open completions stay.
void CodeWorkspace::select_document(std::size_t index) {
  if (index >= documents.size() || current == index) return;
  current = index;
  completions.reset();
  focus_editor = true;
}

// The kept text and the server link are dealt with first, since both need the document that the
// erase removes. The didClose goes out only while the link's server still has a session.
void CodeWorkspace::close_document(std::size_t index) {
  if (index >= documents.size()) return;
  forget_kept_text(index);
  if (std::optional<LspDocumentLink> link = std::exchange(documents[index].server_link, std::nullopt)) {
    if (const auto session = servers.find(link->server); session != servers.end())
      session->second.notify("textDocument/didClose", args_object({{"textDocument", args_object({{"uri", link->uri}})}}));
  }
  documents.erase(documents.begin() + static_cast<std::ptrdiff_t>(index));
  completions.reset();
  if (documents.empty()) {
    current.reset();
    return;
  }
  if (!current) return;
  // With four documents and index 2 current, closing 0 makes 1 current, which is the same document
  // one place down. Closing 2 keeps 2, now the document that followed. Closing the last one while
  // it is current falls back to the new last, and closing one behind the current changes nothing.
  const std::size_t c = *current;
  if (index < c)
    current = c - 1;
  else if (index == c)
    current = std::min(index, documents.size() - 1);
  focus_editor = true;
}

void CodeWorkspace::reveal_line_column(uint64_t line, uint64_t column) {
  CodeDocument* doc = current_document();
  if (!doc) return;
  // Equal ends make a bare cursor, with nothing selected.
  const uint64_t p = line_column_to_char(doc->text, line, column);
  doc->pending_selection = {p, p};
  doc->pending_reveal = line;
  focus_editor = true;
}

void CodeWorkspace::save_document(std::size_t index, const CommandSender& send) {
  if (index >= documents.size()) return;
  CodeDocument& doc = documents[index];
  if (doc.saving) {
    // One save at a time for a document: a request during a save is remembered by path, once
    // however often it is repeated.
    if (std::find(save_again.begin(), save_again.end(), doc.path) == save_again.end()) save_again.push_back(doc.path);
    return;
  }
  if (unsaved_scene && doc.path == *unsaved_scene) {
    const std::string message = doc.path + ": the scene editor has unsaved changes to this scene; save the scene first";
    // A refused save also withdraws the close that was to follow it, so the document stays open
    // with its edits.
    std::erase(close_after_save, doc.path);
    show_notice("Not saved: " + message, NoticeKind::Error);
    save_failures.push_back(message);
    return;
  }
  if (doc.changed_on_disk) {
    // The file on disk holds a change the text does not; writing now would
    // lose it (unseen, when it could not be read). Keep Mine is the
    // person's say-so, as it is for Save All when the editor closes.
    const std::string message =
        doc.unreadable_on_disk
            ? doc.path + " changed on disk and cannot be read here (" + *doc.unreadable_on_disk +
                  "): choose Keep Mine to write your text over it, or Reload"
            : doc.path + " changed on disk, and you have unsaved edits: choose Keep Mine to write your text over it, " +
                  "or Reload";
    std::erase(close_after_save, doc.path);
    show_notice("Not saved: " + message, NoticeKind::Error);
    save_failures.push_back(message);
    return;
  }
  // Set before sending, so that a second request meanwhile goes to save_again.
  doc.saving = true;
  // The text is a snapshot beside the exact bytes sent; the person may go on typing before the
  // answer, and mark_saved must compare with what was written. The arguments have to be built from
  // it before it is moved into the command.
  reply::Saved saved{doc.path, doc.text, save_text(doc)};
  json::Value args = is_script_language(doc.language) ? args_object({{"path", doc.path}, {"source", saved.sent}})
                                                      : args_object({{"path", doc.path}, {"text", saved.sent}});
  send_command(send, is_script_language(doc.language) ? "script" : "write_file", std::move(args), std::move(saved));
}

// Only a document with unsaved edits is marked, which makes save_document refuse until the person
// chooses; a clean one has nothing to lose.
void CodeWorkspace::written_elsewhere(std::string_view path) {
  if (const std::optional<std::size_t> index = find_document_by_path(documents, path))
    if (documents[*index].dirty) documents[*index].changed_on_disk = true;
}

void CodeWorkspace::new_file(std::string_view typed, const CommandSender& send) {
  std::string_view name = trim_white_space(typed);
  while (name.starts_with('/')) name.remove_prefix(1);
  // "//notes/a.json" has become "notes/a.json" here, and "/" alone has become empty. A name that
  // still ends in a slash would be a folder.
  if (name.empty() || name.ends_with('/')) {
    show_notice("Give the new file a name", NoticeKind::Error);
    return;
  }
  const std::string path(name);
  if (std::any_of(files.begin(), files.end(), [&](const ProjectFile& f) { return f.path == path; })) {
    show_notice(path + " already exists", NoticeKind::Error);
    return;
  }
  // "new" keeps the game from replacing a file the list does not show yet.
  const CodeLanguage language = language_for_path(path);
  reply::FileChange change{"Made " + path, path, std::nullopt};
  if (language == CodeLanguage::Rhai) {
    send_command(send, "script", args_object({{"path", path}, {"source", ""}, {"new", true}}), std::move(change));
  } else {
    // An empty file is not valid JSON, so a new one starts as an empty object.
    const std::string text = language == CodeLanguage::Json ? "{}\n" : "";
    send_command(send, "write_file", args_object({{"path", path}, {"text", text}, {"new", true}}), std::move(change));
  }
}

void CodeWorkspace::mark_saved(const reply::Saved& saved, std::optional<uint64_t> modified, bool closing) {
  const std::optional<std::size_t> index = find_document_by_path(documents, saved.path);
  if (!index) return;
  CodeDocument& doc = documents[*index];
  doc.saving = false;
  // The snapshot, not the present text, becomes the saved text: what was typed during the save
  // leaves the document dirty.
  doc.saved_text = saved.text;
  doc.disk_form.reset();
  // Bytes of their own are held only where they differ from the normalized text, such as with CR
  // LF ends.
  if (!(saved.text == saved.sent)) doc.disk_form = saved.sent;
  doc.dirty = doc.text != doc.saved_text;
  doc.changed_on_disk = false;
  doc.unreadable_on_disk.reset();
  if (modified) doc.disk_modified = *modified;
  // Without a language server the problem shown came from a failed save, so a successful one
  // clears it. A server's problems are left alone.
  if (!is_server_language(doc.language)) doc.problems.clear();
  send_did_save(*index);
  show_notice("Saved " + file_name_of(saved.path), NoticeKind::Info);
  // Edits made during the save keep the document open. This comes last because closing erases the
  // document that doc refers to.
  if (closing && !doc.dirty) close_document(*index);
}

// Text, saved text and dirty flag stay as they were, so the save can be tried again. The error
// becomes the document's one problem, unless a language server supplies its problems.
void CodeWorkspace::save_failed(std::string_view path, std::string_view message) {
  const std::optional<std::size_t> index = find_document_by_path(documents, path);
  if (!index) return;
  CodeDocument& doc = documents[*index];
  doc.saving = false;
  std::string_view located = message;
  const std::string prefix = std::string(path) + ": ";
  if (located.starts_with(prefix)) located.remove_prefix(prefix.size());
  // The start of the file stands in when the message names no place.
  std::pair<uint64_t, uint64_t> at{1, 1};
  if (const auto found = error_line_column(located)) {
    at = *found;
  } else if (const auto script = script_error_line(located)) {
    // The game's script errors name their line in the runtime's own form,
    // which holds no "line " to find.
    at = {script->first, 1};
    located = script->second;
  }
  if (!is_server_language(doc.language))
    doc.problems = {CodeProblem{first_line(located), at.first, at.second, 0, false}};
  show_notice("Not saved: " + std::string(message), NoticeKind::Error);
  save_failures.emplace_back(message);
}

// Both queues drop the path, and the mark must go too: while it is set, save_document would only
// queue and never send.
void CodeWorkspace::save_abandoned(const reply::Saved& saved) {
  std::erase(close_after_save, saved.path);
  std::erase(save_again, saved.path);
  if (const std::optional<std::size_t> index = find_document_by_path(documents, saved.path))
    documents[*index].saving = false;
  show_notice("Not saved: the game stopped before it answered", NoticeKind::Error);
}

// Any difference in time counts, not only a later one. For a dirty document read at 100, a file
// time of 200 is reported once and then skipped until it changes again, say to 300. A clean,
// readable document is reported at each call until its disk_modified catches up.
void CodeWorkspace::compare_with_disk() {
  for (CodeDocument& doc : documents) {
    if (doc.saving) continue;
    const auto file =
        std::find_if(files.begin(), files.end(), [&](const ProjectFile& f) { return f.path == doc.path; });
    if (file == files.end()) continue;
    const uint64_t m = file->modified;
    // A file that could not be read at this time is not read again until it
    // changes once more.
    if (m == doc.disk_modified || ((doc.dirty || doc.unreadable_on_disk) && m == doc.reported_modified)) continue;
    doc.reported_modified = m;
    changed_paths.push_back(doc.path);
  }
}

}  // namespace hv::code
