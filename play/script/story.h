#pragma once
// The dialogue player: the loaded dialogues with their Luau hooks compiled
// once in the game's VM, the position of the running one, and the moves
// through a dialogue's graph that scripts, the `dialogue` command and the
// built-in `dialogue` screen make. A compiled dialogue never changes and is
// shared, so an operation in progress keeps the version it started with
// while a reload replaces it.
//
// Hooks are script code that may call any global, the dialogue ones
// included: no borrow of the script state is held while one runs, and an
// operation carries on from wherever a hook left the player. Each hook is
// an ordinary call of the game's VM with a fresh call budget. What the
// player shows goes to the UI state of the world lent to the scripts; with
// no world lent, nothing is shown and texts have no placeholders filled.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/quests/dialogue_def.h"
#include "json/value/value.h"
#include "luau/vm/vm.h"
#include "platform/core/result.h"

namespace hv::engine {
struct UiState;
struct UiEvent;
}  // namespace hv::engine

namespace hv::play {

template <class T>
class BorrowCell;
struct ScriptState;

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

// A visible choice: its position in the node's full list, and its text.
struct LineChoice {
  uint64_t index = 0;
  std::string text;
  bool operator==(const LineChoice&) const = default;
};

// What the current node shows, its texts resolved.
struct Line {
  std::string speaker;
  std::string text;
  std::vector<LineChoice> choices;
  bool operator==(const Line&) const = default;
};

using StoryCell = BorrowCell<ScriptState>;

struct Story {
  std::map<std::string, std::shared_ptr<const Dialogue>> dialogues;  // by name
  std::optional<DialoguePosition> active;

  bool is_active() const { return active.has_value(); }

  // Compiles the hooks of a checked definition in the VM's script
  // globals; the first that does not compile fails the whole dialogue,
  // named with `file`, the node and, for a choice, its position.
  static std::expected<Dialogue, std::string> load_dialogues(luau::Vm& vm, std::string_view file,
                                                             const engine::DialogueDef& def);
  // A new map in force. The running dialogue goes on while its dialogue
  // still has its node (with the new texts); otherwise it ends and `ui`
  // closes the dialogue screen.
  void replace_dialogues(std::map<std::string, std::shared_ptr<const Dialogue>> fresh, engine::UiState& ui);
  // Nothing runs; the dialogue screen closes and keeps its last values.
  void end(engine::UiState& ui);

  // The operations that run hooks work on the shared state and the world
  // lent to it. Failures are the player's own texts.
  static Status start(luau::Vm& vm, StoryCell& cell, std::string_view name);
  static Status next(luau::Vm& vm, StoryCell& cell);
  static Status choose(luau::Vm& vm, StoryCell& cell, uint64_t index);
  // None when no dialogue runs; runs the conditions of the node's choices.
  static Result<std::optional<Line>> line(luau::Vm& vm, StoryCell& cell);
  // Ends the running dialogue in the state and closes the lent world's
  // dialogue screen.
  static void end_in(StoryCell& cell);
  // The dialogue screen's clicks of a tick: `next` continues, `choice`
  // picks the choice its list item shows. The first failure stops them.
  static Status handle_clicks(luau::Vm& vm, StoryCell& cell, std::span<const engine::UiEvent> events);
};

// {speaker, text, choices: [{index, text}]}
json::Value line_json(const Line& line);

// One hook as a function: a condition is compiled as "return <code>", a
// statement list as it is. The error is the VM's compile message.
std::expected<luau::Value, std::string> compile_hook(luau::Vm& vm, const luau::Value& env, std::string_view code,
                                                     bool is_condition);

}  // namespace hv::play
