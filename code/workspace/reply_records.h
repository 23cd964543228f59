#pragma once
// What the workspace reads out of the game's replies: the envelope, and for
// every command it sends the records it builds, with their defaults. A
// member of the wrong JSON type reads as missing; a whole number is a
// non-negative integer; a list entry that is not an object, or lacks a
// required member, is skipped.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "code/workspace/document.h"
#include "json/value/value.h"

namespace hv::code {

struct ReplyEnvelope {
  bool ok = false;     // "ok" is exactly true
  std::string error;   // "error", or "the command failed"
  json::Value result;  // null when absent
};
// The result is moved out of the reply: a file's text is not copied.
ReplyEnvelope read_reply_envelope(json::Value reply);

struct ProjectFile {
  std::string path;
  uint64_t modified = 0;  // 0 when none is given
  bool operator==(const ProjectFile&) const = default;
};

struct ApiEntry {
  std::string name;
  std::string signature;
  std::string kind = "function";  // function, method, property or keyword
  bool operator==(const ApiEntry&) const = default;
};

struct SearchHit {
  std::string path;
  uint64_t line = 0;
  uint64_t column = 1;
  std::string text;
  bool operator==(const SearchHit&) const = default;
};

struct Note {
  std::string path;
  std::string snippet;
  std::string text;
  std::string author;
  uint64_t id = 0;
  uint64_t line = 1;
  bool detached = false;
  bool operator==(const Note&) const = default;
  // The lines the snippet spans, one at least.
  uint64_t snippet_lines() const { return 1 + static_cast<uint64_t>(std::count(snippet.begin(), snippet.end(), '\n')); }
};

struct ExtensionCommand {
  std::string name;
  std::string about;
  bool operator==(const ExtensionCommand&) const = default;
};

struct ExtensionInfo {
  std::string id, name, version, description, place, folder;
  std::vector<ExtensionCommand> commands;
  bool operator==(const ExtensionInfo&) const = default;
};

struct FilesReply {
  std::optional<std::string> root;
  std::vector<ProjectFile> files;
};
FilesReply read_files_reply(const json::Value& result);
// The functions first, then one keyword entry for each string of "keywords".
std::vector<ApiEntry> read_functions_reply(const json::Value& result);
std::vector<std::string> read_errors_reply(const json::Value& result);

struct SearchReply {
  std::vector<SearchHit> hits;
  uint64_t files = 0;
  bool truncated = false;
};
SearchReply read_search_reply(const json::Value& result);
std::vector<Note> read_notes_reply(const json::Value& result);

struct ExtensionsReply {
  std::vector<ExtensionInfo> extensions;
  std::vector<std::string> problems;
};
ExtensionsReply read_extensions_reply(const json::Value& result);
// Empty when the script compiles, else its one problem.
std::vector<CodeProblem> read_check_reply(const json::Value& result);

// The text is a view into the result, which it must not outlive.
struct FileText {
  std::string_view text;
  uint64_t modified = 0;
};
FileText read_file_text_reply(const json::Value& result);
// The save's new time; none keeps the old one.
std::optional<uint64_t> read_save_reply(const json::Value& result);
// "done" for null, the text of a string, else compact JSON; white space runs
// become one space; more than 120 characters end in "…" after the 120th.
std::string read_extension_run_reply(const json::Value& result);

// Compact JSON, object members in ascending byte order of their keys.
std::string compact_json_text(const json::Value& value);
std::string strip_verbatim_prefix(std::string_view path);
// The digits right after the last occurrence of `word`; none without them.
std::optional<uint64_t> number_after_word(std::string_view text, std::string_view word);
// Line after "line ", column after "position " or "column " (else 1); zeros
// become 1; none without a line.
std::optional<std::pair<uint64_t, uint64_t>> error_line_column(std::string_view message);
std::string file_name_of(std::string_view path);
// The first line of a message, for a problem, which is shown on one line.
std::string first_line(std::string_view message);
// Where the runtime places a script error, `[string "name"]:N:`, the first
// such mark in a message: the script's name, its line (0 read as 1), where
// the mark starts and where the text after it does.
struct ScriptErrorPlace {
  std::string_view name;
  uint64_t line = 1;
  std::size_t at = 0, rest = 0;
};
std::optional<ScriptErrorPlace> script_error_place(std::string_view message);
// A script error in the runtime's own form, `[string "name"]:N: message`:
// its line and the message after it; none for any other text.
std::optional<std::pair<uint64_t, std::string_view>> script_error_line(std::string_view message);

}  // namespace hv::code
