#pragma once
// The reader of one dialogue file (dialogue/<name>.json): its nodes by name,
// each with what is said, the answers the player can pick and where the
// conversation goes next, checked so that every target exists and every
// node can be reached. The Luau hooks stay text here; the script host
// compiles them.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/read/form.h"

namespace hv::engine {

struct DialogueChoice {
  std::string text;
  std::string next;  // a node name or "end"
  std::optional<std::string> condition;  // "if": an expression; shown while true
  std::optional<std::string> action;     // "do": statements run when picked
  bool operator==(const DialogueChoice&) const = default;
};

struct DialogueNode {
  std::optional<std::string> speaker;
  std::string text;
  std::vector<DialogueChoice> choices;  // in display order; a choice is known by its position
  std::optional<std::string> next;      // without choices: a node name or "end"; none ends
  std::optional<std::string> action;    // "do": statements run on entering the node
  bool operator==(const DialogueNode&) const = default;
};

struct DialogueDef {
  std::string start;  // a node name or "end"
  std::map<std::string, DialogueNode> nodes;
  bool operator==(const DialogueDef&) const = default;
};

json::Form<DialogueChoice> json_form(json::Tag<DialogueChoice>);
json::Form<DialogueNode> json_form(json::Tag<DialogueNode>);
json::Form<DialogueDef> json_form(json::Tag<DialogueDef>);

struct DialogueFileError {
  enum class Kind : uint8_t { Json, Check };
  Kind kind = Kind::Json;
  std::string file;  // the label the caller gave
  std::string message;

  // "<file>: <message>"
  std::string text() const;
  bool operator==(const DialogueFileError&) const = default;
};

// One dialogue file's text into its checked definition; only the first
// problem is given. Touches nothing else, so it can check text not yet written.
std::expected<DialogueDef, DialogueFileError> read_dialogue_defs(std::string_view file, std::string_view text);

// "end", or a node of `nodes`.
bool is_dialogue_target(const std::map<std::string, DialogueNode>& nodes, std::string_view target);
// The node names in order, joined by ", ".
std::string list_node_names(const std::map<std::string, DialogueNode>& nodes);

// A text of "@key" adds (owner, key) to `list`; any other text adds nothing.
void collect_text_key(std::vector<std::pair<std::string, std::string>>& list, std::string_view owner,
                      std::string_view text);

}  // namespace hv::engine
