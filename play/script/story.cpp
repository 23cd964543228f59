#include "play/script/story.h"

#include "platform/text/quote.h"
#include "play/script/script_env.h"
#include "play/script/script_errors.h"

namespace hv::play {
namespace {

// Every hook shares this chunk name; a message's line is the line inside
// the hook's own text.
constexpr std::string_view kHookChunk = "dialogue";

}  // namespace

std::expected<luau::Value, std::string> compile_hook(luau::Vm& vm, const luau::Value& env, std::string_view code,
                                                     bool is_condition) {
  const std::string source = is_condition ? "return " + std::string(code) : std::string(code);
  luau::VmResult<luau::Value> chunk = vm.load(kHookChunk, source, env);
  if (!chunk) return std::unexpected(script_error_text(chunk.error()));
  return std::move(*chunk);
}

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

}  // namespace hv::play
