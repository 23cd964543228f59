/*
 * Turns the game's JSON replies into plain records and finds places in error messages. Each reply
 * first goes through read_reply_envelope, whose result part is then handed to the reader for its
 * kind. The readers do not fail on a wrong shape: a missing or mistyped member becomes a default,
 * and a list entry without the members that identify it is skipped. They rest on a few helpers
 * that treat a value of another type as an absent one. The message parsers work on text alone and
 * give line numbers from 1.
 */
#include "code/workspace/reply_records.h"

#include "code/text/positions.h"
#include "json/text/writer.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::code {

namespace {

// Also null when the value is not an object, so readers can be given a null result and still come
// out with defaults.
const json::Value* member(const json::Value& object, std::string_view key) {
  return object.is_object() ? object.find(key) : nullptr;
}

std::optional<std::string> string_of(const json::Value& object, std::string_view key) {
  const json::Value* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

// Other kinds are refused and not converted: the number 12 passes, the string "12" gives none.
std::optional<uint64_t> whole_number(const json::Value* v) {
  if (!v || v->kind() != json::Kind::PosInt) return std::nullopt;
  return v->number().u;
}

std::optional<uint64_t> whole_member(const json::Value& object, std::string_view key) {
  return whole_number(member(object, key));
}

// The entries of a list member: an array, else nothing.
std::span<const json::Value> list_member(const json::Value& object, std::string_view key) {
  // The span points into the object, which has to outlive it.
  const json::Value* v = member(object, key);
  if (!v || !v->is_array()) return {};
  return v->items();
}

// The fallback stands in for a missing or non-string member; an empty string that is present stays
// empty.
std::string text_or(const json::Value& object, std::string_view key, std::string_view fallback) {
  return string_of(object, key).value_or(std::string(fallback));
}

// Rebuilds objects at every depth, those inside arrays included; array items keep their order, as
// it is part of their meaning.
json::Value sorted_copy(const json::Value& value) {
  if (value.is_array()) {
    json::Value out = json::Value::array();
    for (const json::Value& item : value.items()) out.push_back(sorted_copy(item));
    return out;
  }
  if (!value.is_object()) return value;
  json::Value out = json::Value::object();
  for (const json::Member& m : value.members()) out.set(m.name(), sorted_copy(m.value));
  return out;
}

}  // namespace

// Success needs a real true under "ok"; a missing member or the string "true" counts as failure.
// The error text is filled in even on success, so callers look at ok first. The result is moved
// out of the reply, which spares a copy of a large file's text.
ReplyEnvelope read_reply_envelope(json::Value reply) {
  ReplyEnvelope envelope;
  const json::Value* ok = member(reply, "ok");
  envelope.ok = ok && ok->is_bool() && ok->as_bool();
  envelope.error = string_of(reply, "error").value_or("the command failed");
  if (json::Value* result = reply.is_object() ? reply.find("result") : nullptr) envelope.result = std::move(*result);
  return envelope;
}

// An entry without a path is dropped; one without a modified time is kept with 0.
FilesReply read_files_reply(const json::Value& result) {
  FilesReply out;
  if (std::optional<std::string> root = string_of(result, "root")) out.root = strip_verbatim_prefix(*root);
  for (const json::Value& entry : list_member(result, "files")) {
    std::optional<std::string> path = string_of(entry, "path");
    if (!path) continue;
    out.files.push_back({std::move(*path), whole_member(entry, "modified").value_or(0)});
  }
  return out;
}

// Keywords come after the functions, in the same list, told apart by their kind and with no
// signature.
std::vector<ApiEntry> read_functions_reply(const json::Value& result) {
  std::vector<ApiEntry> out;
  for (const json::Value& entry : list_member(result, "functions")) {
    std::optional<std::string> name = string_of(entry, "name");
    if (!name) continue;
    out.push_back({std::move(*name), text_or(entry, "signature", ""), text_or(entry, "kind", "function")});
  }
  for (const json::Value& keyword : list_member(result, "keywords"))
    if (keyword.is_string()) out.push_back({std::string(keyword.as_string()), "", "keyword"});
  return out;
}

// Here the result is itself the array, not an object with a list member.
std::vector<std::string> read_errors_reply(const json::Value& result) {
  std::vector<std::string> out;
  if (!result.is_array()) return out;
  for (const json::Value& line : result.items())
    if (line.is_string()) out.emplace_back(line.as_string());
  return out;
}

// A hit needs both path and line to be of use; a missing column becomes 1 and a missing text stays
// empty.
SearchReply read_search_reply(const json::Value& result) {
  SearchReply out;
  for (const json::Value& entry : list_member(result, "matches")) {
    std::optional<std::string> path = string_of(entry, "path");
    std::optional<uint64_t> line = whole_member(entry, "line");
    if (!path || !line) continue;
    out.hits.push_back(
        {std::move(*path), *line, whole_member(entry, "column").value_or(1), text_or(entry, "text", "")});
  }
  out.files = whole_member(result, "files").value_or(0);
  const json::Value* truncated = member(result, "truncated");
  out.truncated = truncated && truncated->is_bool() && truncated->as_bool();
  return out;
}

std::vector<Note> read_notes_reply(const json::Value& result) {
  std::vector<Note> out;
  for (const json::Value& entry : list_member(result, "notes")) {
    std::optional<uint64_t> id = whole_member(entry, "id");
    std::optional<std::string> path = string_of(entry, "path");
    if (!id || !path) continue;
    Note note;
    note.id = *id;
    note.path = std::move(*path);
    note.line = whole_member(entry, "line").value_or(1);
    note.snippet = text_or(entry, "snippet", "");
    note.text = text_or(entry, "text", "");
    note.author = text_or(entry, "author", "");
    const json::Value* detached = member(entry, "detached");
    note.detached = detached && detached->is_bool() && detached->as_bool();
    out.push_back(std::move(note));
  }
  return out;
}

ExtensionsReply read_extensions_reply(const json::Value& result) {
  ExtensionsReply out;
  for (const json::Value& entry : list_member(result, "extensions")) {
    std::optional<std::string> id = string_of(entry, "id");
    if (!id) continue;
    ExtensionInfo info;
    info.id = std::move(*id);
    info.name = text_or(entry, "name", "");
    info.version = text_or(entry, "version", "");
    info.description = text_or(entry, "description", "");
    info.place = text_or(entry, "place", "");
    info.folder = text_or(entry, "folder", "");
    // A command without a name is left out, but its extension stays in the list.
    for (const json::Value& command : list_member(entry, "commands")) {
      std::optional<std::string> name = string_of(command, "name");
      if (name) info.commands.push_back({std::move(*name), text_or(command, "about", "")});
    }
    out.extensions.push_back(std::move(info));
  }
  // A problem that is not a string is shown as JSON text, so it is not lost.
  for (const json::Value& problem : list_member(result, "errors"))
    out.problems.push_back(problem.is_string() ? std::string(problem.as_string()) : compact_json_text(problem));
  return out;
}

std::vector<CodeProblem> read_check_reply(const json::Value& result) {
  const json::Value* compiles = member(result, "compiles");
  if (compiles && compiles->is_bool() && compiles->as_bool()) return {};
  const json::Value* error = member(result, "error");
  // A null value stands in for a missing error, so the reads below need no checks of their own; it
  // has to live as long as the reference e.
  const json::Value none;
  const json::Value& e = error ? *error : none;
  CodeProblem problem;
  problem.message = text_or(e, "message", "does not compile");
  problem.line = std::max<uint64_t>(1, whole_member(e, "line").value_or(1));
  problem.column = std::max<uint64_t>(1, whole_member(e, "column").value_or(1));
  return {problem};
}

// The text is a view into result, not a copy, so result has to stay alive while the text is in
// use.
FileText read_file_text_reply(const json::Value& result) {
  const json::Value* text = member(result, "text");
  return {text && text->is_string() ? text->as_string() : std::string_view(), whole_member(result, "modified").value_or(0)};
}

std::optional<uint64_t> read_save_reply(const json::Value& result) { return whole_member(result, "modified"); }

// Makes one line for a notice: runs of white space become one space, and the text is cut after 120
// characters. "a\n  b\n" becomes "a b".
std::string read_extension_run_reply(const json::Value& result) {
  const std::string text = result.is_null()     ? std::string("done")
                           : result.is_string() ? std::string(result.as_string())
                                                : compact_json_text(result);
  std::string joined;
  bool gap = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    // A byte that does not decode counts as one visible character, so the loop moves on and the
    // byte is copied as it stands.
    std::size_t len = decode_utf8(text, i, c);
    if (len == 0) {
      len = 1;
      c = 0xFFFD;
    }
    if (is_white_space(c)) {
      gap = true;
    } else {
      // The space is written only when more text follows, so white space at either end leaves no
      // trace.
      if (gap && !joined.empty()) joined += ' ';
      gap = false;
      joined.append(text, i, len);
    }
    i += len;
  }
  if (char_count(joined) <= 120) return joined;
  // Cut at the byte where character 120 starts, so no character is split; with the ellipsis the
  // line has 121.
  joined.resize(byte_of_char(joined, 120));
  return joined + "\u2026";
}

std::string compact_json_text(const json::Value& value) { return json::to_text(sorted_copy(value)); }

// Takes off the four characters Windows puts before a verbatim path: "\\?\C:\game" becomes
// "C:\game".
std::string strip_verbatim_prefix(std::string_view path) {
  if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
  return std::string(path);
}

std::optional<uint64_t> number_after_word(std::string_view text, std::string_view word) {
  const std::size_t at = text.rfind(word);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + word.size();
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, as unsigned arithmetic would wrap. With 1844674407370955161 read
    // so far, a 5 still fits and gives the largest value, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::pair<uint64_t, uint64_t>> error_line_column(std::string_view message) {
  const std::optional<uint64_t> line = number_after_word(message, "line ");
  if (!line) return std::nullopt;
  std::optional<uint64_t> column = number_after_word(message, "position ");
  if (!column) column = number_after_word(message, "column ");
  return std::pair<uint64_t, uint64_t>{std::max<uint64_t>(*line, 1), std::max<uint64_t>(column.value_or(1), 1)};
}

std::optional<ScriptErrorPlace> script_error_place(std::string_view message) {
  constexpr std::string_view kOpen = "[string \"", kClose = "\"]:";
  for (std::size_t at = message.find(kOpen); at != std::string_view::npos; at = message.find(kOpen, at + 1)) {
    const std::size_t name = at + kOpen.size();
    const std::size_t close = message.find(kClose, name);
    // With no closing part after this opening, a later one cannot have it either.
    if (close == std::string_view::npos) return std::nullopt;
    std::size_t i = close + kClose.size();
    uint64_t line = 0;
    const std::size_t digits = i;
    // 19 digits cannot overflow 64 bits. A longer number stops at a digit where the colon should
    // be and is passed over.
    for (; i < message.size() && message[i] >= '0' && message[i] <= '9' && i - digits < 19; ++i)
      line = line * 10 + static_cast<uint64_t>(message[i] - '0');
    // Without digits and a colon this is not a place, and the search goes on from the next
    // opening.
    if (i == digits || i >= message.size() || message[i] != ':') continue;
    return ScriptErrorPlace{message.substr(name, close - name), std::max<uint64_t>(line, 1), at, i + 1};
  }
  return std::nullopt;
}

// Accepts a place only at the very start of the message. The example above gives 12 and "oops",
// with the one space after the colon removed.
std::optional<std::pair<uint64_t, std::string_view>> script_error_line(std::string_view message) {
  const std::optional<ScriptErrorPlace> place = script_error_place(message);
  if (!place || place->at != 0) return std::nullopt;
  std::string_view rest = message.substr(place->rest);
  if (rest.starts_with(' ')) rest.remove_prefix(1);
  return std::pair<uint64_t, std::string_view>{place->line, rest};
}

std::string first_line(std::string_view message) { return std::string(message.substr(0, message.find('\n'))); }

// Only '/' separates here, and a path ending in it gives an empty name.
std::string file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace hv::code
