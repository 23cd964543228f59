/*
 * Turns a tool call into one display line from its name and the first telling member of its input;
 * an edit of an entity's fields also gets the names of those fields.
 */
#include "editor/agent_panel/tool_summary.h"

#include <algorithm>
#include <vector>

#include "editor/chat/chat_session.h"
#include "editor/chat/chat_text.h"
#include "editor/values/edit_calls.h"
#include "platform/text/utf8.h"

namespace hv::editor {

namespace {

const json::Value* summary_text_member(const json::Value& input, std::string_view key) {
  const json::Value* value = input.find(key);
  return value && value->is_string() ? value : nullptr;
}

}  // namespace

std::string tool_call_summary(const ToolCall& call) {
  std::string summary = call.name;
  const json::Value& input = call.input;
  if (!input.is_object()) return summary;
  // The first match wins: an input with both a path and an id shows only the path. A path that is
  // not a string counts as absent, but a query member of any type rules out url.
  if (const json::Value* path = summary_text_member(input, "path")) {
    summary += " " + std::string(path->as_string());
  } else if (const json::Value* query = summary_text_member(input, "query")) {
    summary += " " + std::string(query->as_string());
  } else if (const json::Value* url = input.find("query") ? nullptr : summary_text_member(input, "url")) {
    summary += " " + std::string(url->as_string());
  } else if (auto id = json_unsigned(input.find("id"))) {
    summary += " #" + std::to_string(*id);
  } else if (const json::Value* name = summary_text_member(input, "name")) {
    summary += " " + std::string(name->as_string());
  }
  // A change of an entity's fields lists the fields it changes (its name is said above).
  const engine::CommandRow* row = edit_row(call.name);
  if (row && row->edit == engine::EditForm::Fields && row->entity_args.id) {
    std::vector<std::string_view> names;
    for (std::string_view field : changed_fields(*row, input))
      if (field != "name") names.push_back(field);
    // Sorted, so the line does not depend on the order in which changed_fields lists them.
    std::sort(names.begin(), names.end());
    std::string keys;
    for (std::string_view name : names) {
      if (!keys.empty()) keys += ", ";
      keys += name;
    }
    if (!keys.empty()) summary += " " + keys;
  }
  return summary;
}

std::string cut_to_chars(std::string_view text, std::size_t n) {
  const std::string_view head = first_chars(text, n);
  // Equal byte sizes mean nothing was cut. The dots come on top of `n`: a cut to 240 gives 243
  // characters.
  if (head.size() == text.size()) return std::string(text);
  return std::string(head) + "...";
}

}  // namespace hv::editor
