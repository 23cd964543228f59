#pragma once
// The Docs pages the running game fills in: the command reference from its
// "help" answer, the script API from "api", and one page for each
// documentation file of each extension from "extensions". The builders are
// pure; apply_docs_reply puts an answer into the view's page list.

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

// Which of the three questions a reply answers.
enum class DocsQuestion : uint8_t { Help = 0, Api = 1, Extensions = 2 };
inline constexpr std::string_view kDocsQuestionCommands[] = {"help", "api", "extensions"};

// Applies one reply ({"ok", "result" | "error"}) to the pages: a generated
// page gets its blocks or its failure line; the extension pages are
// replaced by the new ones at the end of the list. Then the index is
// rebuilt and the history keeps pointing at the page shown before, by id.
void apply_docs_reply(DocsView& view, DocsQuestion question, const json::Value& reply);

}  // namespace hv::editor
