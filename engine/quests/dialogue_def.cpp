#include "engine/quests/dialogue_def.h"

#include <set>

#include "json/read/read.h"
#include "platform/text/quote.h"

namespace hv::engine {

json::Form<DialogueChoice> json_form(json::Tag<DialogueChoice>) {
  static const auto form = json::record<DialogueChoice>("Choice", {
      {"text", &DialogueChoice::text, json::required},
      {"next", &DialogueChoice::next, json::required},
      {"if", &DialogueChoice::condition, json::needed_in_array},
      {"do", &DialogueChoice::action, json::needed_in_array},
  });
  return form;
}

json::Form<DialogueNode> json_form(json::Tag<DialogueNode>) {
  static const auto form = json::record<DialogueNode>("Node", {
      {"speaker", &DialogueNode::speaker, json::needed_in_array},
      {"text", &DialogueNode::text, json::required},
      {"choices", &DialogueNode::choices, json::needed_in_array},
      {"next", &DialogueNode::next, json::needed_in_array},
      {"do", &DialogueNode::action, json::needed_in_array},
  });
  return form;
}

json::Form<DialogueDef> json_form(json::Tag<DialogueDef>) {
  static const auto form = json::record<DialogueDef>("DialogueDef", {
      {"start", &DialogueDef::start, json::required},
      {"nodes", &DialogueDef::nodes, json::required},
  });
  return form;
}

std::string DialogueFileError::text() const { return file + ": " + message; }

bool is_dialogue_target(const std::map<std::string, DialogueNode>& nodes, std::string_view target) {
  return target == "end" || nodes.contains(std::string(target));
}

std::string list_node_names(const std::map<std::string, DialogueNode>& nodes) {
  std::string out;
  for (const auto& [name, node] : nodes) out += (out.empty() ? "" : ", ") + name;
  return out;
}

void collect_text_key(std::vector<std::pair<std::string, std::string>>& list, std::string_view owner,
                      std::string_view text) {
  if (text.starts_with('@')) list.emplace_back(std::string(owner), std::string(text.substr(1)));
}

std::expected<DialogueDef, DialogueFileError> read_dialogue_defs(std::string_view file, std::string_view text) {
  Result<DialogueDef> read = json::read_text<DialogueDef>(text);
  if (!read)
    return std::unexpected(DialogueFileError{DialogueFileError::Kind::Json, std::string(file), read.error().message});
  const DialogueDef& def = *read;
  auto check = [&](std::string message) {
    return std::unexpected(DialogueFileError{DialogueFileError::Kind::Check, std::string(file), std::move(message)});
  };
  if (!is_dialogue_target(def.nodes, def.start))
    return check("\"start\" names " + quote(def.start) + ", which is not a node; nodes: " +
                 list_node_names(def.nodes));
  for (const auto& [name, node] : def.nodes) {
    if (name == "end") return check("\"end\" ends the dialogue and cannot be a node name");
    if (!node.choices.empty() && node.next)
      return check("node " + quote(name) + ": use \"choices\" or \"next\", not both");
    std::vector<const std::string*> targets;
    if (node.next) targets.push_back(&*node.next);
    for (const DialogueChoice& choice : node.choices) targets.push_back(&choice.next);
    for (const std::string* target : targets)
      if (!is_dialogue_target(def.nodes, *target))
        return check("node " + quote(name) + ": next " + quote(*target) + " is not a node; nodes: " +
                     list_node_names(def.nodes));
  }
  // Every node must be reachable from the start.
  std::vector<std::string> work{def.start};
  std::set<std::string> visited;
  while (!work.empty()) {
    const std::string name = std::move(work.back());
    work.pop_back();
    const auto it = def.nodes.find(name);
    if (it == def.nodes.end() || !visited.insert(name).second) continue;
    if (it->second.next) work.push_back(*it->second.next);
    for (const DialogueChoice& choice : it->second.choices) work.push_back(choice.next);
  }
  std::string unreachable;
  for (const auto& [name, node] : def.nodes)
    if (!visited.contains(name)) unreachable += (unreachable.empty() ? "" : ", ") + name;
  if (!unreachable.empty()) return check("nodes nothing reaches from \"start\": " + unreachable);
  return std::move(*read);
}

}  // namespace hv::engine
