#pragma once
// What the workspace's language-server steps are made of, for the tests
// and the benchmark: the tables by language, the walk that finds a
// document's server root, the initialize request's params, the problems
// from a diagnostics list and a didChange.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code/lsp/diagnostics.h"
#include "code/text/language.h"
#include "json/value/value.h"

namespace hv::code {

// A flood of diagnostics cannot stall a frame: the rest wait for the next.
inline constexpr std::size_t kLspMessagesPerFrame = 300;

// "rust" and "go"; empty for the others.
std::string_view language_id(CodeLanguage language);
// "Cargo.toml" and "go.mod"; empty for the others.
std::string_view root_marker(CodeLanguage language);

// The folder of the nearest marker file (a regular file; a folder of that
// name does not count) from the document's own folder up to the project
// root; the root when none has one.
std::string server_root(std::string_view root, std::string_view path, std::string_view marker);

json::Value initialize_params(std::string_view server_root_path, int64_t process_id);

struct CodeDocument;
// A document's errors and warnings from a server's list, in editor
// positions, sorted by line and column.
std::vector<CodeProblem> problems_from_diagnostics(const CodeDocument& doc, const std::vector<LspDiagnostic>& list,
                                                   PositionEncoding encoding = PositionEncoding::Utf16);
// A linked document's didChange with its whole disk text, as compact JSON
// text.
std::string did_change_message(const CodeDocument& doc);
// The same with the edits since the server's text as ranges; none when
// those edits are no longer kept, or carry more than the whole text.
std::optional<std::string> incremental_did_change_message(const CodeDocument& doc, PositionEncoding encoding);

}  // namespace hv::code
