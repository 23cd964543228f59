/*
 * Takes an answer from the game and turns it into page content: the request kind selects either a
 * single reference page, found by its id, or the whole set of extension pages. A failed answer
 * becomes readable text, as the page's status or as an error entry handed to the extension
 * builder. The view's pages are changed in place and the search index is rebuilt last, because its
 * entries hold page positions.
 */
#include "editor/docs/docs_answers.h"

#include <algorithm>

namespace hv::editor {

namespace {

DocsPage* page_with_id(DocsView& view, std::string_view id) {
  for (DocsPage& p : view.pages)
    if (p.id == id) return &p;
  return nullptr;
}

bool answered_ok(const json::Value& answer) {
  const json::Value* ok = answer.is_object() ? answer.find("ok") : nullptr;
  return ok && ok->as_bool();
}

// An answer that is no object, or whose "error" is missing or no string, reads as "no reply".
std::string failure_text(const json::Value& answer) {
  const json::Value* error = answer.is_object() ? answer.find("error") : nullptr;
  return error && error->is_string() ? std::string(error->as_string()) : std::string("no reply");
}

const json::Value& result_of(const json::Value& answer) {
  // Static, so the returned reference stays valid when there is no result; otherwise it points
  // into the answer, which has to outlive its use.
  static const json::Value kNull;
  const json::Value* result = answer.is_object() ? answer.find("result") : nullptr;
  return result ? *result : kNull;
}

void fill_reference_page(DocsView& view, std::string_view id, const json::Value& answer,
                         const std::function<std::vector<DocBlock>(const json::Value&)>& builder) {
  DocsPage* page = page_with_id(view, id);
  if (!page) return;
  // A failure changes only the status and leaves earlier blocks in place; the next good answer
  // replaces the blocks and clears the status.
  if (!answered_ok(answer)) {
    page->status = std::string(kGameDidNotAnswer) + failure_text(answer);
  } else if (builder) {
    page->blocks = builder(result_of(answer));
    page->status.reset();
  }
}

// Extension pages replace the old ones behind the others; the page shown
// stays shown when a page of its id is still there.
void place_extension_pages(DocsView& view, const json::Value& answer, const DocsBuilders& builders) {
  if (!builders.extension_pages) return;
  json::Value result;
  if (answered_ok(answer)) {
    result = result_of(answer);
  } else {
    json::Value problem = json::Value::object();
    problem.set("path", "extensions");
    problem.set("error", failure_text(answer));
    result = json::Value::object();
    result.set("errors", json::Value::array({std::move(problem)}));
  }
  std::vector<DocsPage> fresh = builders.extension_pages(result);
  // Copies of the location and the id, because the steps below erase pages and rewrite the history
  // they come from.
  const DocsLocation shown = view.current();
  const std::string shown_id = shown.page < view.pages.size() ? view.pages[shown.page].id : "";
  std::erase_if(view.pages, [](const DocsPage& p) { return p.origin || p.id == kExtensionProblemsId; });
  for (DocsPage& p : fresh) view.pages.push_back(std::move(p));
  // Runs once the fresh pages are in, so only entries past the end of the new list fall back to
  // the default location.
  for (DocsLocation& l : view.history)
    if (l.page >= view.pages.size()) l = DocsLocation{};
  for (std::size_t i = 0; i < view.pages.size(); ++i)
    if (view.pages[i].id == shown_id) {
      // Back on its page, at the heading it was showing.
      view.history[view.history_pos] = DocsLocation{.anchor = shown.anchor, .page = i};
      break;
    }
}

}  // namespace

DocsBuilders docs_page_builders() {
  return {.command_reference = command_reference_blocks,
          .script_api = script_api_blocks,
          .extension_pages = extension_docs_pages};
}

std::string_view docs_request_command(DocsRequestKind kind) {
  switch (kind) {
    case DocsRequestKind::Help: return "help";
    case DocsRequestKind::Api: return "api";
    case DocsRequestKind::Extensions: return "extensions";
  }
  return "help";
}

void apply_docs_answer(DocsView& view, DocsRequestKind kind, const json::Value& answer, const DocsBuilders& builders) {
  switch (kind) {
    case DocsRequestKind::Help: fill_reference_page(view, kCommandReferenceId, answer, builders.command_reference); break;
    case DocsRequestKind::Api: fill_reference_page(view, kScriptApiId, answer, builders.script_api); break;
    case DocsRequestKind::Extensions: place_extension_pages(view, answer, builders); break;
  }
  rebuild_docs_index(view);
}

}  // namespace hv::editor
