/*
 * Looks up each built-in text by name: two names go to the Docs view's own texts, the rest to the
 * embedded table, and the named getters are shorthands for that one lookup.
 */
#include "play/mcp/builtin_texts.h"

#include <array>
#include <string>

namespace hv::play {
namespace {

// Each entry doubles as a table key, so a name added here needs a text stored under the same
// spelling, or builtin_skill_text finds nothing for it.
constexpr std::array<std::string_view, 19> kSkillNames{
    "planning",      "scene-building",  "game-ui",   "game-feel",     "performance",
    "security",      "multiplayer",     "open-world", "characters-and-ai", "rpg-systems",
    "playtesting",   "shipping",        "scripting", "extensions",    "genre-patterns",
    "level-design",  "camera-and-controls", "audio-and-music", "progression-and-balance",
};

}  // namespace

std::string_view builtin_text(std::string_view name) {
  // The guide and the reference live with the Docs view, which builds its pages from them.
  if (name == "guide") return editor::docs_guide_text();
  if (name == "reference") return editor::docs_reference_text();
  return editor::find_embedded_text(kEmbeddedTexts, kEmbeddedTextCount, name);
}

std::string_view reference_text() { return builtin_text("reference"); }
std::string_view guide_text() { return builtin_text("guide"); }
std::string_view agent_manual_text() { return builtin_text("agent-manual"); }
std::string_view prompt_template_text() { return builtin_text("prompt-template"); }

std::span<const std::string_view> builtin_skill_names() { return kSkillNames; }

std::string_view builtin_skill_text(std::string_view name) {
  // "planning" is looked up as "skills/planning".
  return builtin_text("skills/" + std::string(name));
}

}  // namespace hv::play
