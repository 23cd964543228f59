/*
 * Applies the game's answers to the workspace and ties changes on disk to whoever wrote them. An
 * outside write is recorded with its path and time, and a clean open document at that path is
 * queued for a disk check. When the new text arrives, the document is reloaded, and the end of the
 * change is marked in the name of the latest recent writer of that path. Commands leave through
 * send_command, which keeps the reply's receiver beside its kind; the kind later picks the handler
 * in apply_reply.
 */
#include <algorithm>

#include "code/workspace/overloaded.h"
#include "code/workspace/workspace.h"
#include "platform/text/utf8.h"

namespace hv::code {

namespace {

// Age in whole seconds; 0 for a time ahead of now.
int64_t whole_seconds(CodeInstant now, CodeInstant at) {
  // The cast drops fractions, so 29.9 seconds count as 29.
  if (at >= now) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(now - at).count();
}

}  // namespace

std::optional<std::pair<uint64_t, uint64_t>> change_end_position(std::string_view a, std::string_view b) {
  if (a == b) return std::nullopt;
  // Compared by bytes, moved back to character starts: the characters'
  // common prefix and suffix of two UTF-8 texts.
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  // Two different characters can share their first byte, as é and è do; the prefix then steps back
  // to where the character starts.
  while (prefix > 0 && ((prefix < a.size() && is_continuation_byte(a[prefix])) ||
                        (prefix < b.size() && is_continuation_byte(b[prefix]))))
    --prefix;
  // Keeps the suffix from overlapping the prefix. For "aa" and "aaa" the prefix is 2 and the room
  // 0, so the end is 3; without the limit it would fall to 1, before the prefix.
  const std::size_t room = std::min(a.size(), b.size()) - prefix;
  std::size_t suffix = 0;
  while (suffix < room && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
  while (suffix > 0 && is_continuation_byte(b[b.size() - suffix])) --suffix;
  std::size_t end = b.size() - suffix;
  if (prefix > 0 && prefix < end && b[end - 1] == '\n' && b[prefix - 1] == '\n') --end;
  const std::string_view upto = b.substr(0, end);
  const std::size_t feed = upto.rfind('\n');
  const uint64_t line = uint64_t(std::count(upto.begin(), upto.end(), '\n'));
  return std::pair<uint64_t, uint64_t>{line, char_count(upto.substr(feed == std::string_view::npos ? 0 : feed + 1))};
}

OutsideWriter agent_writer() { return {"agent", "Agent", 0xC4C6CA, true, 0}; }

OutsideWriter subagent_writer(std::size_t number, std::string name, uint32_t colour, uint8_t shape) {
  return {"sub-" + std::to_string(number), std::move(name), colour, false, shape};
}

// Paths are brought to the form documents are looked up by: ".\src\a.luau" becomes "src/a.luau".
// Backslashes are turned first, so that a leading ".\" is stripped too.
void CodeWorkspace::record_outside_write(const OutsideWriter& who, std::string_view written) {
  std::string path(written);
  std::replace(path.begin(), path.end(), '\\', '/');
  while (path.starts_with("./")) path.erase(0, 2);
  const CodeInstant t = now();
  // Keeps one entry per writer and path, the newest, and drops entries 30 seconds old or more.
  std::erase_if(recent_writes, [&](const RecentWrite& w) {
    return whole_seconds(t, w.at) > 29 || (w.who.writer == who.writer && w.path == path);
  });
  recent_writes.push_back({who, path, t});
  // A document with unsaved edits or a save under way is not queued here, and a path already in
  // the queue is not added twice.
  const std::optional<std::size_t> index = find_document_by_path(documents, path);
  if (index && !documents[*index].dirty && !documents[*index].saving &&
      std::find(changed_paths.begin(), changed_paths.end(), path) == changed_paths.end())
    changed_paths.push_back(path);
}

void CodeWorkspace::add_change_mark(std::string_view path, uint64_t line, uint64_t column) {
  const CodeInstant t = now();
  // Searched from the newest entry, so the last writer of the path gets the mark. Without a write
  // in the last 30 seconds the change has no known writer and stays unmarked.
  const auto write = std::find_if(recent_writes.rbegin(), recent_writes.rend(),
                                  [&](const RecentWrite& w) { return w.path == path && whole_seconds(t, w.at) < 30; });
  if (write == recent_writes.rend()) return;
  const OutsideWriter who = write->who;
  // A writer has one mark at a time, the latest; marks of others go once they are 20 seconds old.
  std::erase_if(change_marks,
                [&](const ChangeMark& m) { return m.who.writer == who.writer || whole_seconds(t, m.at) > 19; });
  change_marks.push_back({who, std::string(path), t, line, column});
}

// The receiver goes into pending even when send is empty and the request goes nowhere; pump
// settles that slot like the rest.
void CodeWorkspace::send_command(const CommandSender& send, std::string name, json::Value args, CodeReplyKind kind) {
  auto [request, reply] = engine::CommandRequest::make(std::move(name), std::move(args));
  if (send) send(std::move(request));
  pending.push_back({std::move(reply), std::move(kind)});
}

namespace {

// Compares whole texts, so the caller strips the path first, and other wording from the game would
// count as a failed read.
bool is_unreadable_text_reason(std::string_view reason) {
  return reason == "larger than 2 MB" || reason == "stream did not contain valid UTF-8 (the file must be UTF-8 text)";
}

}  // namespace

// Serves both a disk check and a reload the person asked for; they differ only when the document
// has unsaved edits. A notice of a failure is shown even if the document has been closed since.
void CodeWorkspace::apply_disk_text(const CodeReplyKind& kind, const std::string& path, const ReplyEnvelope& envelope) {
  const std::optional<std::size_t> index = find_document_by_path(documents, path);
  if (!envelope.ok) {
    show_notice(envelope.error, NoticeKind::Error);
    // The file changed and its new text cannot be read (too large, not
    // UTF-8): the document's text is no longer the file's, and a save would
    // go over a change the editor cannot show. The person chooses, as for
    // any change on disk; a failed Reload keeps the text it cannot replace.
    if (!index) return;
    std::string_view reason = envelope.error;
    if (const std::string prefix = path + ": "; reason.starts_with(prefix)) reason.remove_prefix(prefix.size());
    // Only the game's words for a file it read but cannot give as text; a
    // failure of the read itself (a game that did not answer, a file gone
    // for a moment) is tried again at the next check.
    if (!is_unreadable_text_reason(reason)) {
      documents[*index].reported_modified = documents[*index].disk_modified;
      return;
    }
    documents[*index].changed_on_disk = true;
    documents[*index].unreadable_on_disk = std::string(reason);
    return;
  }
  if (!index) return;
  CodeDocument& doc = documents[*index];
  const FileText file = read_file_text_reply(envelope.result);
  // A check must not overwrite unsaved edits, so differing text only raises the flag. A Reload
  // goes on and replaces them, and so does a check whose text turns out equal.
  if (std::holds_alternative<reply::DiskCheck>(kind) && doc.dirty && !(doc.text == normalize_text(file.text))) {
    doc.changed_on_disk = true;
    doc.unreadable_on_disk.reset();
    return;
  }
  // Copied before reload_text replaces it. The comparison uses the document's text after the
  // reload, so the position fits what the editor holds.
  const std::string old_text = doc.text.str();
  doc.reload_text(file.text, file.modified);
  if (const auto end = change_end_position(old_text, doc.text.str())) add_change_mark(path, end->first, end->second);
}

void CodeWorkspace::apply_reply(CodeReplyKind kind, json::Value answer) {
  const ReplyEnvelope envelope = read_reply_envelope(std::move(answer));
  const bool ok = envelope.ok;
  const auto fail_notice = [&] { show_notice(envelope.error, NoticeKind::Error); };
  // Queues the opening as a request instead of doing it inside the handler.
  const auto open_later = [&](std::optional<std::string>& path) {
    if (path) requests.push_back(request::OpenFile{std::move(*path), std::nullopt});
  };
  // There is no catch-all handler: a kind added to CodeReplyKind without a lambda here does not
  // compile.
  std::visit(
      Overloaded{
          [&](reply::Files&) {
            if (!ok) {
              files_error = envelope.error;
              return;
            }
            FilesReply read = read_files_reply(envelope.result);
            files_error.reset();
            root = std::move(read.root);
            files = std::move(read.files);
            // Comes after the new list is in place, with its modified times.
            compare_with_disk();
          },
          [&](reply::Functions&) {
            if (ok) functions = read_functions_reply(envelope.result);
          },
          [&](reply::Errors&) {
            if (ok) game_problems = read_errors_reply(envelope.result);
          },
          [&](reply::Open& r) {
            if (!ok) {
              open_failure = envelope.error;
              show_notice(*open_failure, NoticeKind::Error);
              return;
            }
            open_failure.reset();
            std::optional<std::size_t> index = find_document_by_path(documents, r.path);
            // The file may have been opened while the reply was on its way; that document then
            // keeps its text and no second one is made.
            if (!index) {
              const FileText file = read_file_text_reply(envelope.result);
              documents.push_back(CodeDocument::from_file_text(std::move(r.path), file.text, file.modified, now()));
              index = documents.size() - 1;
            }
            // Selected first, since the reveal call names no document.
            select_document(*index);
            if (r.line) reveal_line_column(*r.line, r.column);
          },
          [&](reply::DiskCheck& r) { apply_disk_text(kind, r.path, envelope); },
          [&](reply::Reload& r) { apply_disk_text(kind, r.path, envelope); },
          [&](reply::Saved& r) {
            // Taken off the list whether or not the save worked, so a failed save does not make a
            // later one close the document.
            const bool closing = std::erase(close_after_save, r.path) > 0;
            if (ok) {
              mark_saved(r, read_save_reply(envelope.result), closing);
            } else {
              // Otherwise pump would repeat the save that has just failed.
              std::erase(save_again, r.path);
              save_failed(r.path, envelope.error);
            }
          },
          [&](reply::Check& r) {
            // A failed command says nothing about the script, so the problems already shown stay.
            if (!ok) return;
            if (const std::optional<std::size_t> index = find_document_by_path(documents, r.path))
              documents[*index].problems = read_check_reply(envelope.result);
          },
          [&](reply::ReloadProject&) {
            if (ok)
              show_notice("Project reloaded", NoticeKind::Info);
            else
              fail_notice();
            last_errors.reset();
          },
          [&](reply::Search& r) {
            if (ok) {
              SearchReply read = read_search_reply(envelope.result);
              search_error.reset();
              search_hits = std::move(read.hits);
              search_files = read.files;
              search_truncated = read.truncated;
            } else {
              search_error = envelope.error;
              search_hits.clear();
            }
            search_query_sent = std::move(r.query);
          },
          [&](reply::NotesList&) {
            if (!ok) {
              notes_error = envelope.error;
              return;
            }
            notes_error.reset();
            notes = read_notes_reply(envelope.result);
            // Notes on the same line keep the order the reply gave them.
            std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
              return a.path != b.path ? a.path < b.path : a.line < b.line;
            });
            ++notes_revision;
          },
          [&](reply::NotesChanged&) {
            // The note editor is closed only on success, so a failure leaves it open with what it
            // holds.
            if (ok) {
              note_editor.reset();
              focus_editor = true;
            } else {
              fail_notice();
            }
            last_notes.reset();
          },
          [&](reply::FileChange& r) {
            if (ok) {
              // A document with unsaved edits stays open even though its file was changed.
              if (r.close)
                if (const std::optional<std::size_t> index = find_document_by_path(documents, *r.close);
                    index && !documents[*index].dirty)
                  close_document(*index);
              show_notice(r.message, NoticeKind::Info);
              open_later(r.open);
            } else {
              fail_notice();
            }
            last_files.reset();
            last_notes.reset();
          },
          [&](reply::Extensions&) {
            if (ok) {
              ExtensionsReply read = read_extensions_reply(envelope.result);
              extensions = std::move(read.extensions);
              extension_problems = std::move(read.problems);
            } else {
              // The extensions read earlier are kept; only the problems are replaced.
              extension_problems = {envelope.error};
            }
          },
          [&](reply::ExtensionMessage& r) {
            if (ok) {
              show_notice(r.message, NoticeKind::Info);
              open_later(r.open);
            } else {
              fail_notice();
            }
            last_files.reset();
            extensions_requested = false;
          },
          [&](reply::ExtensionRun& r) {
            if (ok)
              show_notice(r.command + ": " + read_extension_run_reply(envelope.result), NoticeKind::Info);
            else
              fail_notice();
          },
      },
      kind);
}

}  // namespace hv::code
