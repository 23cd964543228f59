#include "code/workspace/document.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "code/text/positions.h"

namespace hv::code {

namespace {

bool has_tab_led_line(std::string_view text) {
  if (text.starts_with('\t')) return true;
  return text.find("\n\t") != std::string_view::npos;
}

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

constexpr std::size_t kKeptSplices = 16;

uint64_t next_text_serial() {
  static std::atomic<uint64_t> serial{0};
  return ++serial;
}

}  // namespace

TextSplice text_difference(std::string_view before, std::string_view after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  // Whole blocks compared first, since an edit leaves most of a large text alike.
  constexpr std::size_t kBlock = 4096;
  std::size_t head = 0;
  while (head + kBlock <= shorter && std::memcmp(before.data() + head, after.data() + head, kBlock) == 0) head += kBlock;
  while (head < shorter && before[head] == after[head]) ++head;
  // A multi-byte character that differs in a later byte differs from its start.
  while (head > 0 && head < shorter && is_continuation_byte(before[head])) --head;
  std::size_t tail = 0;
  while (tail + kBlock <= shorter - head &&
         std::memcmp(before.data() + before.size() - tail - kBlock, after.data() + after.size() - tail - kBlock, kBlock) == 0)
    tail += kBlock;
  while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
  while (tail > 0 && is_continuation_byte(before[before.size() - tail])) --tail;
  return {0, head, before.size() - tail, after.size() - tail};
}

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
  std::string out;
  if (document.keep_tabs) {
    out.reserve(document.text.size());
    std::string_view rest = document.text;
    for (;;) {
      const std::size_t feed = rest.find('\n');
      append_spaces_as_tabs(out, rest.substr(0, feed));
      if (feed == std::string_view::npos) break;
      out += '\n';
      rest.remove_prefix(feed + 1);
    }
  } else {
    out = document.text;
  }
  if (document.crlf) out = with_crlf(out);
  return out;
}

std::string save_text(const CodeDocument& document) {
  return document.text == document.saved_text ? document.disk_form : disk_text(document);
}

CodeDocument CodeDocument::from_file_text(std::string path, std::string_view text, uint64_t modified, CodeInstant now) {
  CodeDocument doc;
  doc.language = language_for_path(path);
  doc.path = std::move(path);
  doc.crlf = text.find("\r\n") != std::string_view::npos;
  doc.keep_tabs = keeps_tabs(doc.language, text);
  doc.text = normalize_text(text);
  doc.saved_text = doc.text;
  doc.disk_form.assign(text);
  doc.disk_modified = modified;
  doc.edited_at = now;
  doc.text_serial = next_text_serial();
  return doc;
}

void CodeDocument::reload_text(std::string_view raw, uint64_t modified) {
  crlf = raw.find("\r\n") != std::string_view::npos;
  keep_tabs = keeps_tabs(language, raw);
  text = normalize_text(raw);
  saved_text = text;
  disk_form.assign(raw);
  disk_modified = modified;
  dirty = false;
  changed_on_disk = false;
  if (!is_server_language(language)) problems.clear();
  ++version;
  checked_version = 0;
  text_serial = next_text_serial();
  splices.clear();
  const uint64_t n = char_count(text);
  anchor = std::min(anchor, n);
  head = std::min(head, n);
}

bool CodeDocument::set_text(std::string new_text, CodeInstant now) {
  if (new_text == text) return false;
  TextSplice splice = text_difference(text, new_text);
  text = std::move(new_text);
  ++version;
  splice.version = version;
  if (splices.size() == kKeptSplices) splices.erase(splices.begin());
  splices.push_back(splice);
  edited_at = now;
  dirty = text != saved_text;
  return true;
}

std::optional<std::span<const TextSplice>> CodeDocument::splices_since(uint64_t from_version) const {
  if (from_version > version) return std::nullopt;
  const uint64_t wanted = version - from_version;
  if (wanted > splices.size()) return std::nullopt;
  const std::span<const TextSplice> kept(splices.end() - std::ptrdiff_t(wanted), splices.end());
  if (!kept.empty() && kept.front().version != from_version + 1) return std::nullopt;
  return kept;
}

std::optional<std::size_t> find_document_by_path(const std::vector<CodeDocument>& documents, std::string_view path) {
  for (std::size_t i = 0; i < documents.size(); ++i)
    if (documents[i].path == path) return i;
  return std::nullopt;
}

bool run_line_command(CodeDocument& document, LineCommand command, CodeInstant now) {
  const std::string_view text = document.text;
  const uint64_t a = document.anchor, h = document.head;
  std::optional<EditResult> result;
  switch (command) {
    case LineCommand::Indent:
      result = indent_lines(text, a, h);
      break;
    case LineCommand::Outdent:
      result = outdent_lines(text, a, h);
      break;
    case LineCommand::NewLine:
      result = newline_with_indent(text, a, h);
      break;
    case LineCommand::ToggleComment:
      result = toggle_line_comment(text, document.language, a, h);
      break;
    case LineCommand::DeleteLines:
      result = delete_lines(text, a, h);
      break;
    case LineCommand::SelectLines:
      result = select_lines(text, a, h);
      break;
    case LineCommand::DuplicateUp:
    case LineCommand::DuplicateDown:
      result = duplicate_lines(text, command == LineCommand::DuplicateDown, a, h);
      break;
    case LineCommand::MoveUp:
    case LineCommand::MoveDown:
      result = move_lines(text, command == LineCommand::MoveDown, a, h);
      break;
  }
  if (!result) return false;
  document.set_text(std::move(result->text), now);
  document.anchor = result->anchor;
  document.head = result->head;
  return true;
}

}  // namespace hv::code
