#pragma once
// One open file of the code workspace: the text the game last read or
// wrote, normalized for editing (line feeds only, tabs as four spaces), the
// edits made since, and the form it goes back to disk in.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "code/lsp/server_key.h"
#include "code/text/language.h"
#include "code/text/line_commands.h"
#include "code/text/problem.h"
#include "code/text/tabs.h"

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
};

// One change of a document's text in bytes: [start, old_end) of the text
// before became [start, new_end) of the text after, which has `version`.
struct TextSplice {
  uint64_t version = 0;
  std::size_t start = 0, old_end = 0, new_end = 0;
  bool operator==(const TextSplice&) const = default;
};

struct CodeDocument {
  // Applied by the editor widget on its next frame, then cleared.
  std::optional<std::pair<uint64_t, uint64_t>> pending_selection;
  std::optional<uint64_t> pending_reveal;  // 1-based line
  std::string path;                        // as the game names it; at most one document a path
  std::string text;
  std::string saved_text;  // as last loaded or saved, normalized
  // The file's bytes exactly as the game last gave or took them; saved again
  // as they are while `text` is still `saved_text`, so that opening and
  // saving never rewrites a tab inside a line or a mixed line end.
  std::string disk_form;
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
  // The last few edits, oldest first, so that a view behind by a version or
  // two updates what it keeps instead of redoing it; a reload clears them.
  std::vector<TextSplice> splices;
  uint64_t anchor = 0, head = 0;  // character indices; the selection is [min, max)
  bool crlf = false;
  bool dirty = false;
  bool changed_on_disk = false;
  bool keep_tabs = false;  // Rust and Go files with a tab-led line: leading spaces go back to tabs
  bool saving = false;
  CodeLanguage language = CodeLanguage::PlainText;

  static CodeDocument from_file_text(std::string path, std::string_view text, uint64_t modified, CodeInstant now);
  // The disk's text in place of the document's: clean, version one more.
  void reload_text(std::string_view text, uint64_t modified);
  // An edit: a text equal to the old one changes nothing, not even the
  // version; otherwise version + 1, the edit time and the dirty flag.
  // False when nothing changed.
  bool set_text(std::string new_text, CodeInstant now);
  // The edits from `from_version` to the present, oldest first; none when
  // they are no longer all kept (or the text was reloaded since).
  std::optional<std::span<const TextSplice>> splices_since(uint64_t from_version) const;
};

// Where two texts differ: the bytes before are alike, and so are the bytes
// after `old_end` of the first and `new_end` of the second.
TextSplice text_difference(std::string_view before, std::string_view after);

// CR LF to LF, then every tab to four spaces.
std::string normalize_text(std::string_view raw);
// The text in the form written to disk and sent to language servers.
std::string disk_text(const CodeDocument& document);
// What a save sends: the file's own bytes when nothing changed since they
// were read or saved, else `disk_text`.
std::string save_text(const CodeDocument& document);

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
