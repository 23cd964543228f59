/*
 * Walks the player through a dialogue graph and puts the node reached on the lent world's screen.
 * start, next and choose settle on a target and hand it to enter_node, which stores the position,
 * runs the node's hook and then works out the line from wherever that hook left things. The
 * position and the map of dialogues live in the shared script state. Operations copy what they
 * need out of it and give the borrow back before script code runs, since a hook may itself call in
 * here.
 */
#include "play/script/story.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/game_ui/ui_state.h"
#include "platform/text/quote.h"
#include "play/script/call_budget.h"
#include "play/script/display_text.h"
#include "play/script/script_env.h"
#include "play/script/script_errors.h"
#include "play/script/script_state.h"
#include "play/script/world_lending.h"

namespace hv::play {
namespace {

// Every hook shares this chunk name; a message's line is the line inside
// the hook's own text.
constexpr std::string_view kHookChunk = "dialogue";
constexpr std::string_view kDialogueScreen = "dialogue";

// A snapshot taken under one borrow. The shared pointer keeps the nodes and hooks alive while a
// hook runs, even if replace_dialogues swaps the map meanwhile.
struct CurrentDialogue {
  DialoguePosition at;
  std::shared_ptr<const Dialogue> dialogue;
};

// Gives nothing in two cases: no position is active, or the active one names a dialogue that is
// not in the map. Story::line tells the two apart with active_position.
std::optional<CurrentDialogue> current_dialogue(const StoryCell& cell) {
  auto s = cell.read();
  const Story& story = s->story;
  if (!story.active) return std::nullopt;
  const auto it = story.dialogues.find(story.active->dialogue);
  if (it == story.dialogues.end()) return std::nullopt;
  return CurrentDialogue{*story.active, it->second};
}

std::optional<DialoguePosition> active_position(const StoryCell& cell) { return cell.read()->story.active; }

// A hook runs with no borrow held and a budget of its own; its first
// result, nil when it gives none.
Result<luau::Value> call_hook(luau::Vm& vm, const luau::Value& fn) {
  reset_call_budget(vm);
  auto results = vm.call(fn);
  if (!results) return fail(script_error_text(results.error()));
  // A statement list without a return gives no results. That counts as nil, which Story::line
  // refuses when the hook was a condition.
  if (results->empty()) return luau::Value();
  return std::move(results->front());
}

std::string at_node(std::string_view dialogue, std::string_view node) {
  return "dialogue " + hv::quote(dialogue) + " node " + hv::quote(node) + ": ";
}

// The pointer leads into the dialogue's own map, so it holds only while the caller keeps that
// dialogue alive. Null means there is no such hook.
template <class Map, class Key>
const luau::Value* hook_of(const Map& hooks, const Key& key) {
  const auto it = hooks.find(key);
  return it == hooks.end() ? nullptr : &it->second;
}

// The references must stay valid while the hook runs, because it may overwrite the stored position
// or replace the map; so callers pass their own copies and hold the dialogue's shared pointer. A
// failing hook does not bring the previous position back.
Status enter_node(luau::Vm& vm, StoryCell& cell, const std::string& name, const Dialogue& dialogue,
                  const std::string& target) {
  // "end" is tested before any lookup, so as a target it always ends the dialogue, even if a node
  // has that name.
  if (target == "end") {
    Story::end_in(cell);
    return {};
  }
  // Stored before the hook runs, so that a hook asking for the current line or moving on starts
  // from the new node. The write borrow ends with this statement, as the hook must run without
  // one.
  cell.write()->story.active = DialoguePosition{name, target};
  if (const luau::Value* hook = hook_of(dialogue.node_do, target)) {
    if (auto r = call_hook(vm, *hook); !r) return fail(at_node(name, target) + "do: " + r.error().message);
  }
  // The hook may have moved, restarted or ended the dialogue.
  auto line = Story::line(vm, cell);
  if (!line) return std::unexpected(line.error());
  engine::Engine* world = lent_world(cell);
  auto s = cell.write();
  // No line here means that the dialogue was ended by the hook, which is a success and not an
  // error.
  if (!*line) {
    if (world) world->ui.close_screen(kDialogueScreen);
    return {};
  }
  if (!world) return {};
  json::Value shown = line_json(**line);
  // The values are set before the screen opens, so it opens with the new node's texts.
  for (const char* key : {"speaker", "text", "choices"}) {
    if (auto set = world->ui.set_path(std::string("dialogue.") + key, *shown.find(key)); !set)
      return fail(set.error().text());
  }
  if (auto opened = world->ui.open_screen(kDialogueScreen); !opened) return fail(opened.error().text());
  return {};
}

// The running dialogue and its line, for continuing or picking.
Result<std::pair<CurrentDialogue, Line>> running_line(luau::Vm& vm, StoryCell& cell) {
  std::optional<CurrentDialogue> cur = current_dialogue(cell);
  if (!cur) return fail("no dialogue is active");
  auto line = Story::line(vm, cell);
  if (!line) return std::unexpected(line.error());
  if (!*line) return fail("no dialogue is active");
  return std::pair(std::move(*cur), std::move(**line));
}

const engine::DialogueNode* node_of(const CurrentDialogue& cur) {
  const auto it = cur.dialogue->nodes.find(cur.at.node);
  return it == cur.dialogue->nodes.end() ? nullptr : &it->second;
}

Status no_node(const CurrentDialogue& cur) {
  return fail("dialogue " + hv::quote(cur.at.dialogue) + " has no node " + hv::quote(cur.at.node));
}

}  // namespace

// The prefix stays on the code's first line, so line numbers in messages still fit the hook's own
// text: "gold > 3" becomes "return gold > 3". The chunk is only compiled here; call_hook runs it
// later.
std::expected<luau::Value, std::string> compile_hook(luau::Vm& vm, const luau::Value& env, std::string_view code,
                                                     bool is_condition) {
  const std::string source = is_condition ? "return " + std::string(code) : std::string(code);
  luau::VmResult<luau::Value> chunk = vm.load(kHookChunk, source, env);
  if (!chunk) return std::unexpected(script_error_text(chunk.error()));
  return std::move(*chunk);
}

// One environment serves all hooks of the file. An error's text narrows from file to node to
// choice, as in: talk.json: node "ask": choice 1: if: and then the VM's message.
std::expected<Dialogue, std::string> Story::load_dialogues(luau::Vm& vm, std::string_view file,
                                                           const engine::DialogueDef& def) {
  luau::VmResult<luau::Value> env = make_script_env(vm, std::nullopt);
  if (!env) return std::unexpected(std::string(file) + ": " + script_error_text(env.error()));
  Dialogue out{def.start, def.nodes, {}, {}, {}};
  for (const auto& [name, node] : def.nodes) {
    const std::string where = std::string(file) + ": node " + quote(name) + ": ";
    if (node.action) {
      auto hook = compile_hook(vm, *env, *node.action, false);
      if (!hook) return std::unexpected(where + "do: " + hook.error());
      out.node_do.emplace(name, std::move(*hook));
    }
    for (std::size_t i = 0; i < node.choices.size(); ++i) {
      const engine::DialogueChoice& choice = node.choices[i];
      const std::string at = where + "choice " + std::to_string(i) + ": ";
      if (choice.condition) {
        auto hook = compile_hook(vm, *env, *choice.condition, true);
        if (!hook) return std::unexpected(at + "if: " + hook.error());
        // The key is the place in the node's full list, not among the visible choices, so line and
        // choose find the hook under the same number.
        out.choice_if.emplace(std::pair(name, i), std::move(*hook));
      }
      if (choice.action) {
        auto hook = compile_hook(vm, *env, *choice.action, false);
        if (!hook) return std::unexpected(at + "do: " + hook.error());
        out.choice_do.emplace(std::pair(name, i), std::move(*hook));
      }
    }
  }
  return out;
}

// Only the position carries over the swap. For a dialogue that goes on, the node's hook is not run
// again and the screen's values are left as they are.
void Story::replace_dialogues(std::map<std::string, std::shared_ptr<const Dialogue>> fresh, engine::UiState& ui) {
  dialogues = std::move(fresh);
  if (!active) return;
  const auto running = dialogues.find(active->dialogue);
  if (running != dialogues.end() && running->second->nodes.contains(active->node)) return;
  end(ui);
}

void Story::end(engine::UiState& ui) {
  active.reset();
  ui.close_screen(kDialogueScreen);
}

// The position is cleared even when no world is lent; there is then no screen to close. The world
// is looked up before the write borrow is taken, because lent_world works on the same cell.
void Story::end_in(StoryCell& cell) {
  engine::Engine* world = lent_world(cell);
  auto s = cell.write();
  s->story.active.reset();
  if (world) world->ui.close_screen(kDialogueScreen);
}

// A dialogue already running is no error: its position is simply overwritten by the new one.
Status Story::start(luau::Vm& vm, StoryCell& cell, std::string_view name) {
  std::shared_ptr<const Dialogue> dialogue;
  {
    // The read borrow ends with this scope, before enter_node writes the state and runs hooks; the
    // copied pointer keeps the dialogue alive past it.
    auto s = cell.read();
    const auto& loaded = s->story.dialogues;
    const auto it = loaded.find(std::string(name));
    if (it == loaded.end()) {
      std::string names;
      for (const auto& [n, unused] : loaded) names += (names.empty() ? "" : ", ") + n;
      return fail("no dialogue " + hv::quote(name) + "; dialogues that exist: " + names);
    }
    dialogue = it->second;
  }
  return enter_node(vm, cell, std::string(name), *dialogue, dialogue->start);
}

// Conditions run first, with no borrow held, and only then are the texts resolved under one write
// borrow. The result describes the node found at the start, even if a condition moves the
// dialogue.
Result<std::optional<Line>> Story::line(luau::Vm& vm, StoryCell& cell) {
  std::optional<CurrentDialogue> cur = current_dialogue(cell);
  if (!cur) {
    if (std::optional<DialoguePosition> at = active_position(cell))
      return fail("dialogue " + hv::quote(at->dialogue) + " is no longer loaded");
    return std::optional<Line>();
  }
  const engine::DialogueNode* node = node_of(*cur);
  if (!node) return std::unexpected(no_node(*cur).error());
  std::vector<std::size_t> shown;
  for (std::size_t j = 0; j < node->choices.size(); ++j) {
    const luau::Value* hook = hook_of(cur->dialogue->choice_if, std::pair(cur->at.node, j));
    if (!hook) {
      shown.push_back(j);
      continue;
    }
    const std::string where = at_node(cur->at.dialogue, cur->at.node) + "choice " + std::to_string(j) + ": ";
    auto r = call_hook(vm, *hook);
    if (!r) return fail(where + "if: " + r.error().message);
    // Only a real boolean passes: a condition giving nil or 0 fails the whole line instead of
    // hiding or showing the choice.
    if (r->kind() != luau::Kind::Boolean)
      return fail(where + "if gave " + vm.type_name(*r) + ", not true or false");
    if (r->as_bool()) shown.push_back(j);
  }
  const TextSources texts = text_sources(lent_world(cell));
  const engine::Language& language = texts.language;
  const engine::UiState& ui = texts.ui;
  auto s = cell.write();
  Line line;
  // Each entry keeps its place in the full list. With choices 0, 1 and 2 and a false condition on
  // 1, the line carries 0 and 2, and those are the numbers that choose accepts.
  for (std::size_t j : shown) line.choices.push_back({j, display_text(*s, language, ui, node->choices[j].text)});
  line.speaker = node->speaker ? display_text(*s, language, ui, *node->speaker) : std::string();
  line.text = display_text(*s, language, ui, node->text);
  return std::optional<Line>(std::move(line));
}

Status Story::next(luau::Vm& vm, StoryCell& cell) {
  auto running = running_line(vm, cell);
  if (!running) return std::unexpected(running.error());
  const auto& [cur, shown] = *running;
  // Only visible choices count, so a node whose choices are all hidden by their conditions can
  // still be left through next.
  if (!shown.choices.empty()) return fail("this node has choices; use dialogue_choose(index)");
  const engine::DialogueNode* node = node_of(cur);
  if (!node) return no_node(cur);
  // A node that names no next node ends the dialogue.
  return enter_node(vm, cell, cur.at.dialogue, *cur.dialogue, node->next.value_or("end"));
}

// The conditions run again at the moment of choosing, so a choice shown earlier may be refused
// now. If 0 and 2 are visible, picking 1 fails with "choice 1 is not available; choices that are:
// 0, 2".
Status Story::choose(luau::Vm& vm, StoryCell& cell, uint64_t index) {
  auto running = running_line(vm, cell);
  if (!running) return std::unexpected(running.error());
  const auto& [cur, shown] = *running;
  const bool available = std::ranges::any_of(shown.choices, [&](const LineChoice& c) { return c.index == index; });
  if (!available) {
    std::string that_are;
    for (const LineChoice& c : shown.choices) that_are += (that_are.empty() ? "" : ", ") + std::to_string(c.index);
    return fail("choice " + std::to_string(index) + " is not available; choices that are: " +
                (that_are.empty() ? std::string("none") : that_are));
  }
  const engine::DialogueNode* node = node_of(cur);
  if (!node) return no_node(cur);
  if (const luau::Value* hook = hook_of(cur.dialogue->choice_do, std::pair(cur.at.node, std::size_t(index)))) {
    if (auto r = call_hook(vm, *hook); !r)
      return fail(at_node(cur.at.dialogue, cur.at.node) + "choice " + std::to_string(index) + ": do: " +
                  r.error().message);
  }
  // A hook that ended, restarted or moved the dialogue has the last word.
  if (active_position(cell) != std::optional<DialoguePosition>(cur.at)) return {};
  // The index is in range because it matched a shown choice, and those are numbered by their place
  // in this node's list.
  return enter_node(vm, cell, cur.at.dialogue, *cur.dialogue, node->choices[index].next);
}

Status Story::handle_clicks(luau::Vm& vm, StoryCell& cell, std::span<const engine::UiEvent> events) {
  for (const engine::UiEvent& click : events) {
    if (click.screen != kDialogueScreen) continue;
    // An earlier click of the same tick may have ended the dialogue; the clicks left over are then
    // dropped.
    if (!active_position(cell)) break;
    if (click.id == "next") {
      if (auto r = next(vm, cell); !r) return r;
    } else if (click.id == "choice" && click.index) {
      std::optional<uint64_t> index;
      if (engine::Engine* world = lent_world(cell)) {
        auto s = cell.read();
        // A click gives the row in the visible list, while choose wants the place in the node's
        // full list, which enter_node stored beside the text. If rows 0 and 1 show choices 0 and
        // 2, a click on row 1 reads dialogue.choices.1.index and gets 2. Scripts can write this
        // tree through ui_set, hence the check of the kind.
        const json::Value* v =
            engine::json_get_path(world->ui.values, "dialogue.choices." + std::to_string(*click.index) + ".index");
        if (v && v->kind() == json::Kind::PosInt) index = v->number().u;
      }
      // Without a lent world or a usable number the click is skipped and the following ones still
      // count.
      if (!index) continue;
      if (auto r = choose(vm, cell, *index); !r) return r;
    }
  }
  return {};
}

// enter_node reads all three keys without a check, so each must be set even when its text or list
// is empty.
json::Value line_json(const Line& line) {
  json::Value choices = json::Value::array();
  for (const LineChoice& c : line.choices) {
    json::Value choice = json::Value::object();
    choice.set("index", c.index);
    choice.set("text", c.text);
    choices.push_back(std::move(choice));
  }
  json::Value out = json::Value::object();
  out.set("speaker", line.speaker);
  out.set("text", line.text);
  out.set("choices", std::move(choices));
  return out;
}

}  // namespace hv::play
