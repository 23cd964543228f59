/*
 * Holds an open file's text in editing form, applies edits to it and works out the bytes to write
 * back. Loading turns the raw bytes into normalized text and keeps the raw form only where the two
 * differ; saving goes the other way. Typed changes, whole-text replacements, line commands and
 * undo steps all pass through `CodeDocument::edit`, which raises `version`, updates the history
 * and logs the edit. Caches that hold an older version catch up through `edits_since`, or read the
 * text again when the log no longer reaches back that far.
 */
#include "code/workspace/document.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "code/text/positions.h"
#include "code/workspace/file_form.h"

namespace hv::code {

namespace {

bool has_tab_led_line(std::string_view text) {
  if (text.starts_with('\t')) return true;
  return text.find("\n\t") != std::string_view::npos;
}

// Puts a '\r' before every '\n', so the input must not hold "\r\n" already, or the '\r' would
// double. `normalize_text` has removed those pairs.
std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool keeps_tabs(CodeLanguage language, std::string_view raw) {
  return is_server_language(language) && has_tab_led_line(raw);
}

// Enough for every frame's edits and a language server's quiet 200 ms; a
// reader further behind reads the text again.
constexpr std::size_t kKeptEdits = 1024;
constexpr std::size_t kKeptEditBytes = std::size_t(32) << 20;

// Numbers start at 1 and are shared by all documents, so a serial of 0 matches no loaded text.
uint64_t next_text_serial() {
  static std::atomic<uint64_t> serial{0};
  return ++serial;
}

// Whether an edit leaves the text as it was: each insertion put back what
// the removal next to it took.
bool changes_nothing(const TextOp& op, const TextRope& text) {
  // Only an insertion directly followed by a deletion of equal length can cancel out. On "abc",
  // retain 1, insert "b", delete 1 changes nothing; a deletion that comes first, or an insertion
  // as the last part, counts as a change at once.
  const auto& parts = op.parts();
  uint64_t at = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const TextPart& part = parts[i];
    if (part.kind == TextPart::Kind::Retain) {
      at += part.n;
      continue;
    }
    if (part.kind == TextPart::Kind::Delete || i + 1 == parts.size()) return false;
    const TextPart& removed = parts[++i];
    if (removed.kind != TextPart::Kind::Delete || removed.n != part.n || text.chars_text(at, part.n) != part.text)
      return false;
    at += part.n;
  }
  return true;
}

// The lines a selection touches and one on either side: all that the line
// commands read. Its text, and where it starts and ends in the document.
struct LineWindow {
  uint64_t start = 0, end = 0;
  std::string text;
};
LineWindow line_window(const TextRope& t, uint64_t a, uint64_t b) {
  const uint64_t l0 = t.line_of_char(std::min(a, b)), l1 = t.line_of_char(std::max(a, b));
  const RopePlace from = t.line_start(l0 > 0 ? l0 - 1 : 0), to = t.line_end(std::min(l1 + 1, t.lines() - 1));
  return {from.chars, to.chars, t.bytes(from.bytes, to.bytes)};
}

}  // namespace

// A tab becomes four spaces whatever its column, and '\r' goes only when '\n' follows; a lone '\r'
// stays in the text.
std::string normalize_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    if (c == '\t')
      out += "    ";
    else
      out += c;
  }
  return out;
}

std::string disk_text(const CodeDocument& document) {
  std::string out = document.text.str();
  if (document.keep_tabs) {
    std::string tabbed;
    tabbed.reserve(out.size());
    std::string_view rest = out;
    for (;;) {
      const std::size_t feed = rest.find('\n');
      // On the last line `feed` is npos, so `substr` takes all that remains and no newline is
      // added after it.
      append_spaces_as_tabs(tabbed, rest.substr(0, feed));
      if (feed == std::string_view::npos) break;
      tabbed += '\n';
      rest.remove_prefix(feed + 1);
    }
    out = std::move(tabbed);
  }
  if (document.crlf) out = with_crlf(out);
  return out;
}

// Unchanged text goes back as the exact bytes kept at load, so mixed line endings or tabs survive.
// Changed text is merged into that form by `keep_file_form`; when that gives nothing, the whole
// file is written by the `keep_tabs` and `crlf` flags.
std::string save_text(const CodeDocument& document) {
  if (!document.disk_form) return document.text == document.saved_text ? document.text.str() : disk_text(document);
  if (document.text == document.saved_text) return *document.disk_form;
  auto kept = keep_file_form(*document.disk_form, document.saved_text.str(), document.text.str(), document.keep_tabs,
                             document.crlf);
  return kept ? std::move(*kept) : disk_text(document);
}

CodeDocument CodeDocument::from_file_text(std::string path, std::string_view text, uint64_t modified, CodeInstant now) {
  CodeDocument doc;
  doc.language = language_for_path(path);
  doc.path = std::move(path);
  // One "\r\n" anywhere marks the whole file as CRLF.
  doc.crlf = text.find("\r\n") != std::string_view::npos;
  doc.keep_tabs = keeps_tabs(doc.language, text);
  doc.set_disk_text(text);
  doc.disk_modified = modified;
  doc.edited_at = now;
  doc.text_serial = doc.opening = next_text_serial();
  return doc;
}

void CodeDocument::reload_text(std::string_view raw, uint64_t modified) {
  crlf = raw.find("\r\n") != std::string_view::npos;
  keep_tabs = keeps_tabs(language, raw);
  set_disk_text(raw);
  disk_modified = modified;
  dirty = false;
  changed_on_disk = false;
  unreadable_on_disk.reset();
  if (!is_server_language(language)) problems.clear();
  // The version goes on rising rather than restarting, while the logged edits and the undo steps
  // are dropped because their positions belong to the replaced text.
  ++version;
  checked_version = 0;
  text_serial = next_text_serial();
  edits.clear();
  history.clear();
  const uint64_t n = text.chars();
  anchor = std::min(anchor, n);
  head = std::min(head, n);
}

void CodeDocument::set_disk_text(std::string_view raw) {
  // Most files need no normalizing: their bytes become the rope as they are.
  // Two scans for one byte each: find_first_of looks up the set at every byte.
  disk_form.reset();
  if (raw.find('\r') == std::string_view::npos && raw.find('\t') == std::string_view::npos) {
    text = TextRope(raw);
  } else {
    const std::string normalized = normalize_text(raw);
    text = TextRope(normalized);
    // A file whose only '\r' stand alone reaches this branch too, but normalizes to itself and
    // needs no separate form.
    if (normalized != raw) disk_form.emplace(raw);
  }
  saved_text = text;
}

bool CodeDocument::edit(TextOp op, CodeInstant now, EditSource source) {
  return edit(std::move(op), std::string_view(), now, source);
}

// `old` is either empty or the document's full text before this edit. False means nothing was
// changed: the operation did not fit the text's length, had no effect or could not be applied. The
// caret is left for the caller to move.
bool CodeDocument::edit(TextOp op, std::string_view old, CodeInstant now, EditSource source) {
  if (op.base_len() != text.chars() || changes_nothing(op, text)) return false;
  TextOp undo;
  std::vector<LineChange> lines;
  // An edit of many parts (replace all) reads the old text once for all
  // that follows it; a few look up what they touch.
  if (!old.empty() || op.parts().size() > kManyParts) {
    std::string read;
    if (old.empty() && !text.empty()) old = read = text.str();
    std::optional<WalkedEdit> walked = walk_edit(old, op);
    if (!walked) return false;
    text = std::move(walked->text);
    undo = std::move(walked->undo);
    lines = std::move(walked->lines);
  } else {
    // The inverse needs the characters the operation removes, so the old rope is held until after
    // `apply`.
    const TextRope before = text;
    if (!text.apply(op)) return false;
    if (source == EditSource::User) undo = inverse_of(op, before);
    lines = line_changes(before, op, text);
  }
  ++version;
  edited_at = now;
  // Compared by content, so undoing back to the saved text clears the flag.
  dirty = text != saved_text;
  // Undo and redo steps arrive as `History` and are neither recorded nor rebased here, since the
  // history has already handed them out. The selection stored is the one before the edit, as
  // `anchor` and `head` have not moved yet.
  if (source == EditSource::User) history.record(std::move(undo), {anchor, head}, now);
  else if (source == EditSource::Peer) history.rebase(op);
  // Measured before `op` and `lines` are moved into the log entry.
  const std::size_t bytes = op.memory_bytes() + lines.capacity() * sizeof(LineChange);
  edits.push_back({version, std::move(op), std::move(lines), source, bytes});
  std::size_t kept = 0;
  for (const DocumentEdit& e : edits) kept += e.bytes;
  // The newest edit stays even when it alone is over the byte limit, so a reader one version
  // behind can still follow.
  while (edits.size() > 1 && (edits.size() > kKeptEdits || kept > kKeptEditBytes)) {
    kept -= edits.front().bytes;
    edits.pop_front();
  }
  return true;
}

bool CodeDocument::set_text(std::string_view new_text, CodeInstant now) {
  return edit(diff_to_text_op(text.str(), new_text), now);
}

bool CodeDocument::undo(CodeInstant now) { return take_step(history.undo(text, {anchor, head}), now); }
bool CodeDocument::redo(CodeInstant now) { return take_step(history.redo(text, {anchor, head}), now); }

bool CodeDocument::take_step(std::optional<HistoryStep> step, CodeInstant now) {
  if (!step) return false;
  edit(std::move(step->op), now, EditSource::History);
  // Clamped after the edit, against the length of the text the step has produced.
  anchor = std::min(step->selection.anchor, text.chars());
  head = std::min(step->selection.head, text.chars());
  return true;
}

// With edits 5, 6 and 7 logged at version 7, asking from 4 gives all three, from 7 an empty range,
// and from 2 nothing. The iterators point into `edits`, so they must be used before the next edit
// or reload.
std::optional<std::pair<DocumentEdits::const_iterator, DocumentEdits::const_iterator>> CodeDocument::edits_since(
    uint64_t from_version) const {
  if (from_version > version) return std::nullopt;
  const uint64_t wanted = version - from_version;
  if (wanted > edits.size()) return std::nullopt;
  const auto first = edits.end() - std::ptrdiff_t(wanted);
  // Entry versions must follow on directly from the reader's; a gap means a change that was not
  // logged.
  if (first != edits.end() && first->version != from_version + 1) return std::nullopt;
  return std::pair{first, edits.end()};
}

WordBefore word_before_caret(const CodeDocument& d) {
  // A word is never longer than this here: a caret after a line of millions
  // of letters reads only this much of it.
  constexpr uint64_t kWordReach = 256;
  const uint64_t head = std::min(d.head, d.text.chars());
  const uint64_t line_start = d.text.line_start(d.text.line_of_char(head)).chars;
  // For a caret at 1000 on a line starting at 100, reading begins at 744. The word's start is
  // found relative to that piece and shifted back by `from` below.
  const uint64_t from = std::max(line_start, head > kWordReach ? head - kWordReach : 0);
  const uint64_t to = std::min(d.text.chars(), head + kWordReach);
  WordBefore before = word_before(d.text.chars_text(from, to - from), head - from);
  before.start += from;
  return before;
}

std::optional<std::size_t> find_document_by_path(const std::vector<CodeDocument>& documents, std::string_view path) {
  for (std::size_t i = 0; i < documents.size(); ++i)
    if (documents[i].path == path) return i;
  return std::nullopt;
}

namespace {

std::optional<EditResult> line_command_result(std::string_view text, CodeLanguage language, LineCommand command,
                                              uint64_t a, uint64_t h) {
  switch (command) {
    case LineCommand::Indent: return indent_lines(text, a, h);
    case LineCommand::Outdent: return outdent_lines(text, a, h);
    case LineCommand::NewLine: return newline_with_indent(text, a, h);
    case LineCommand::ToggleComment: return toggle_line_comment(text, language, a, h);
    case LineCommand::DeleteLines: return delete_lines(text, a, h);
    case LineCommand::SelectLines: return select_lines(text, a, h);
    case LineCommand::DuplicateUp:
    case LineCommand::DuplicateDown: return duplicate_lines(text, command == LineCommand::DuplicateDown, a, h);
    case LineCommand::MoveUp:
    case LineCommand::MoveDown: return move_lines(text, command == LineCommand::MoveDown, a, h);
  }
  return std::nullopt;
}

}  // namespace

// The window starts at or before the selection, so subtracting its start cannot go below zero.
// True means the command had a result, even if only the selection changed, as with `SelectLines`.
bool run_line_command(CodeDocument& document, LineCommand command, CodeInstant now) {
  // Run on the lines it reads, and the difference there made an edit of the
  // whole text: a command costs the lines it touches.
  const LineWindow window = line_window(document.text, document.anchor, document.head);
  const std::optional<EditResult> result = line_command_result(
      window.text, document.language, command, document.anchor - window.start, document.head - window.start);
  if (!result) return false;
  // The difference covers only the window; `within_text` is given the untouched lengths before and
  // after it, so the operation spans the whole document as `edit` requires.
  document.edit(within_text(window.start, diff_to_text_op(window.text, result->text), document.text.chars() - window.end),
                now);
  // Set after the edit, so that undo brings back the selection from before the command.
  document.anchor = window.start + result->anchor;
  document.head = window.start + result->head;
  return true;
}

}  // namespace hv::code
