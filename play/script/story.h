#pragma once
// The dialogue player's records: the loaded dialogues with their Luau hooks
// compiled once in the game's VM, and the position of the running one.
// A compiled dialogue never changes and is shared, so an operation in
// progress keeps the version it started with while a reload replaces it.

#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/quests/dialogue_def.h"
#include "luau/vm/vm.h"

namespace hv::play {

struct Dialogue {
  std::string start;
  std::map<std::string, engine::DialogueNode> nodes;
  // The compiled hooks; a node or choice without the text has no entry.
  // Choices are known by their position in the node's list.
  std::map<std::string, luau::Value> node_do;
  std::map<std::pair<std::string, std::size_t>, luau::Value> choice_if;
  std::map<std::pair<std::string, std::size_t>, luau::Value> choice_do;
};

struct DialoguePosition {
  std::string dialogue;
  std::string node;
  bool operator==(const DialoguePosition&) const = default;
};

struct Story {
  std::map<std::string, std::shared_ptr<const Dialogue>> dialogues;  // by name
  std::optional<DialoguePosition> active;

  // Compiles the hooks of a checked definition in the VM's script
  // globals; the first that does not compile fails the whole dialogue,
  // named with `file`, the node and, for a choice, its position.
  static std::expected<Dialogue, std::string> load_dialogues(luau::Vm& vm, std::string_view file,
                                                             const engine::DialogueDef& def);
};

// One hook as a function: a condition is compiled as "return <code>", a
// statement list as it is. The error is the VM's compile message.
std::expected<luau::Value, std::string> compile_hook(luau::Vm& vm, const luau::Value& env, std::string_view code,
                                                     bool is_condition);

}  // namespace hv::play
