#include "play/mcp/builtin_texts.h"

#include <array>
#include <string>

namespace hv::play {
namespace {

constexpr std::array<std::string_view, 19> kSkillNames{
    "planning",      "scene-building",  "game-ui",   "game-feel",     "performance",
    "security",      "multiplayer",     "open-world", "characters-and-ai", "rpg-systems",
    "playtesting",   "shipping",        "scripting", "extensions",    "genre-patterns",
    "level-design",  "camera-and-controls", "audio-and-music", "progression-and-balance",
};

}  // namespace

std::string_view builtin_text(std::string_view name) {
  for (std::size_t i = 0; i < kEmbeddedTextCount; ++i)
    if (name == kEmbeddedTexts[i].name)
      return {reinterpret_cast<const char*>(kEmbeddedTexts[i].data), kEmbeddedTexts[i].size};
  return {};
}

std::string_view reference_text() { return builtin_text("reference"); }
std::string_view guide_text() { return builtin_text("guide"); }
std::string_view agent_manual_text() { return builtin_text("agent-manual"); }
std::string_view prompt_template_text() { return builtin_text("prompt-template"); }

std::span<const std::string_view> builtin_skill_names() { return kSkillNames; }

std::string_view builtin_skill_text(std::string_view name) {
  return builtin_text("skills/" + std::string(name));
}

}  // namespace hv::play
