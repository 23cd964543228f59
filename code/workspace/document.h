#pragma once
// One open file of the code workspace: the text the game last read or
// wrote, normalized for editing (line feeds only, tabs as four spaces), the
// edits made since, and the form it goes back to disk in.

#include <chrono>
#include <deque>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "code/lsp/server_key.h"
#include "code/text/edit_history.h"
#include "code/text/language.h"
#include "code/text/line_commands.h"
#include "code/text/problem.h"
#include "code/text/line_changes.h"
#include "code/text/tabs.h"
#include "code/text/words.h"
#include "code/text/text_op.h"
#include "code/text/text_rope.h"

namespace hv::code {

using CodeClock = std::chrono::steady_clock;
using CodeInstant = CodeClock::time_point;

// A document's place on its language server, from its didOpen until it
// closes or its language fails.
struct LspDocumentLink {
  std::string uri;       // of the full path
  std::string path_key;  // normalize_path of the full path; diagnostics find the document by it
  LspServerKey server;
  uint64_t synced_version = 0;   // the document's version the server last got
  int32_t protocol_version = 1;  // 1 at didOpen, one more with every didChange
  // The text as the server last got it; the edits since go to it as changes.
  TextRope synced_text;
};

// Who made an edit: the user (through the editor or a request), the undo
// history, or another editor of a live session, whose edits are neither
// undone here nor sent back.
enum class EditSource : uint8_t { User, History, Peer };

// One edit as the document made it, with the lines it touched.
struct DocumentEdit {
  uint64_t version = 0;  // the version it made
  TextOp op;
  std::vector<LineChange> lines;
  EditSource source = EditSource::User;
  std::size_t bytes = 0;  // what the edit takes in memory, about
};
using DocumentEdits = std::deque<DocumentEdit>;

struct CodeDocument {
  // Applied by the editor widget on its next frame, then cleared.
  std::optional<std::pair<uint64_t, uint64_t>> pending_selection;
  std::optional<uint64_t> pending_reveal;  // 1-based line
  std::string path;                        // as the game names it; at most one document a path
  TextRope text;
  TextRope saved_text;  // as last loaded or saved, normalized: a snapshot sharing the text's pieces
  // The file's bytes exactly as the game last gave or took them, when they
  // differ from `saved_text`; saved again as they are while `text` is still
  // `saved_text`, so that opening and saving never rewrites a tab inside a
  // line or a mixed line end.
  std::optional<std::string> disk_form;
  std::vector<CodeProblem> problems;
  std::optional<LspDocumentLink> server_link;
  CodeInstant edited_at{};
  uint64_t disk_modified = 0;      // the game's time (ms since 1970), 0 when none; only compared
  uint64_t reported_modified = 0;  // the last disk time that made the workspace look again
  uint64_t version = 1;
  uint64_t checked_version = 0;
  // Names this loaded text apart from every other document's, so that views
  // keeping something of a text by its version never take a file opened
  // again (at version 1 once more) for the one they saw.
  uint64_t text_serial = 0;
  // Names this opening of the file apart from an earlier one of the same
  // path; a reload keeps it.
  uint64_t opening = 0;
  // The last edits, oldest first: what keeps something of the text (the
  // view, a language server, a live session) takes them up from the version
  // it saw instead of reading the text again. A reload clears them. At most
  // 1024 are kept, fewer where they would take more than 32 MB (the newest
  // always kept): a reader they no longer reach reads the text again.
  DocumentEdits edits;
  EditHistory history;  // the user's undo and redo
  uint64_t anchor = 0, head = 0;  // character indices; the selection is [min, max)
  bool crlf = false;
  bool dirty = false;
  bool changed_on_disk = false;
  // Why the file, changed on disk since it was read, could not be read
  // again (too large, not UTF-8); set with changed_on_disk. Neither a save
  // nor a reload can go past a text the editor cannot show, so a save waits
  // for the person's Keep Mine.
  std::optional<std::string> unreadable_on_disk;
  bool keep_tabs = false;  // Rust and Go files with a tab-led line: leading spaces go back to tabs
  bool saving = false;
  // Whether the text kept at the program's last end (kept_text.h) was
  // looked for since this document opened; the version whose text is kept
  // aside now, while one is.
  bool kept_text_checked = false;
  std::optional<uint64_t> kept_version;
  CodeLanguage language = CodeLanguage::PlainText;

  static CodeDocument from_file_text(std::string path, std::string_view text, uint64_t modified, CodeInstant now);
  // The disk's text in place of the document's: clean, version one more.
  void reload_text(std::string_view text, uint64_t modified);
  // The text, the saved text and the disk form from the file's bytes.
  void set_disk_text(std::string_view raw);
  // An edit of the present text: version + 1, the edit time, the dirty
  // flag and the kept edits; a user's edit goes into the undo history, a
  // peer's moves it. An edit that leaves the text as it was changes
  // nothing, not even the version. The selection is the caller's to set
  // after it. False when nothing changed.
  bool edit(TextOp op, CodeInstant now, EditSource source = EditSource::User);
  // The same for a caller that holds the whole present text already (an
  // edit of many parts, which reads it once): it is not read again.
  bool edit(TextOp op, std::string_view text_now, CodeInstant now, EditSource source = EditSource::User);
  // A whole new text, made an edit by where it differs from the present one;
  // for callers that hold only the result (the editor's own edits are made
  // as edits).
  bool set_text(std::string_view new_text, CodeInstant now);
  // Undo and redo, with the selection they restore; false when there is
  // nothing to do.
  bool undo(CodeInstant now);
  bool redo(CodeInstant now);
  // A step of the history made an edit, with its selection.
  bool take_step(std::optional<HistoryStep> step, CodeInstant now);
  // The edits after `from_version`, oldest first; none when they are no
  // longer all kept (or the text was reloaded since).
  std::optional<std::pair<DocumentEdits::const_iterator, DocumentEdits::const_iterator>> edits_since(
      uint64_t from_version) const;
};

// CR LF to LF, then every tab to four spaces.
std::string normalize_text(std::string_view raw);
// The text in the form written to disk and sent to language servers.
std::string disk_text(const CodeDocument& document);
// What a save sends: the file's own bytes where the text is as they were
// read or saved (keep_file_form), the rest as `disk_text` writes it.
std::string save_text(const CodeDocument& document);

// The word that ends at the caret, read from the caret's line near it.
WordBefore word_before_caret(const CodeDocument& document);

std::optional<std::size_t> find_document_by_path(const std::vector<CodeDocument>& documents, std::string_view path);

// The editor's line commands, by key.
enum class LineCommand : uint8_t {
  Indent,
  Outdent,
  NewLine,
  ToggleComment,
  DeleteLines,
  SelectLines,
  DuplicateUp,
  DuplicateDown,
  MoveUp,
  MoveDown,
};
// Runs one on the document's text and selection and writes the result back;
// a command without a result (a comment where the language has none, a move
// at the edge) leaves text, version and selection alone. True when the
// command had a result.
bool run_line_command(CodeDocument& document, LineCommand command, CodeInstant now);

}  // namespace hv::code
