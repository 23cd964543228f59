#pragma once
// The Docs pages the running game fills in: the command reference from its
// "help" answer, the script API from "api", and one page for each
// documentation file of each extension from "extensions". The builders are
// pure; apply_docs_answer (docs_answers.h) puts an answer into the pages.

#include <string_view>
#include <vector>

#include "editor/docs/docs_pages.h"
#include "json/value/value.h"

namespace hv::editor {

inline constexpr std::string_view kCommandReferenceId = "command-reference";
inline constexpr std::string_view kScriptApiId = "script-api";
inline constexpr std::string_view kExtensionProblemsId = "extension-problems";

std::vector<DocBlock> command_reference_blocks(const json::Value& result);
std::vector<DocBlock> script_api_blocks(const json::Value& result);
std::vector<DocsPage> extension_docs_pages(const json::Value& result);

}  // namespace hv::editor
