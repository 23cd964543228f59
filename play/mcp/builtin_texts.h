#pragma once
// The Markdown texts built into the program: the reference, the guide, the
// agent manual, the chat's prompt template and the built-in skills. They are
// compiled in, so agents read the same words whatever folder the program runs
// from; the guide and the reference are the Docs view's (docs/guide.md and
// docs/agents.md), the others are written in play/mcp/texts.

#include <cstddef>
#include <span>
#include <string_view>

#include "editor/docs/docs_texts.h"

namespace hv::play {

// name: the file's path under texts/ without ".md".
using editor::EmbeddedText;

extern const EmbeddedText kEmbeddedTexts[];
extern const std::size_t kEmbeddedTextCount;

// The text of that name; empty when the program has none.
std::string_view builtin_text(std::string_view name);

// The reference for agents (LF line ends), "Building games with an AI agent".
std::string_view reference_text();
// The guides for people (CR LF).
std::string_view guide_text();
// The short rules every agent follows (CR LF).
std::string_view agent_manual_text();
// The editor chat's system prompt with its {dir} and {skills} places (CR LF).
std::string_view prompt_template_text();

// The built-in skills' names, in the order agents see them.
std::span<const std::string_view> builtin_skill_names();
// A built-in skill's file text (front matter, then the body).
std::string_view builtin_skill_text(std::string_view name);

}  // namespace hv::play
