#pragma once
// The generated Docs pages filled from the game's answers to "help", "api"
// and "extensions". The page builders plug in through DocsBuilders; a page
// whose builder is absent keeps "Reading from the game" after a good
// answer, and any page shows why a failed answer failed.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/docs/docs_builders.h"
#include "editor/docs/docs_pages.h"
#include "json/value/value.h"

namespace hv::editor {

enum class DocsRequestKind : uint8_t { Help = 0, Api = 1, Extensions = 2 };

// The game command each kind sends, without arguments.
std::string_view docs_request_command(DocsRequestKind kind);

struct DocsBuilders {
  // The blocks of "command-reference" from the "help" result.
  std::function<std::vector<DocBlock>(const json::Value& result)> command_reference;
  // The blocks of "script-api" from the "api" result.
  std::function<std::vector<DocBlock>(const json::Value& result)> script_api;
  // The extension pages (and the problems page) from the "extensions"
  // result; a failed answer comes as {"errors": [{"path": "extensions", "error": …}]}.
  std::function<std::vector<DocsPage>(const json::Value& result)> extension_pages;
};

// The builders the editor fills the pages with (docs_builders.h).
DocsBuilders docs_page_builders();

inline constexpr std::string_view kGameDidNotAnswer = "The game did not answer: ";

// Applies one answer envelope ({"ok": true, "result": …} or {"ok": false,
// "error": …}) to the view's pages, then rebuilds the index.
void apply_docs_answer(DocsView& view, DocsRequestKind kind, const json::Value& answer, const DocsBuilders& builders);

}  // namespace hv::editor
