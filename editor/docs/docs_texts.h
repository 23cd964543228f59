#pragma once
// The two texts the Docs pages are built from, compiled in from the
// repository's docs/: the guide for people (guide.md, CR LF) and the
// reference for agents (agents.md, LF). MCP serves the same copies.

#include <cstddef>
#include <string_view>

namespace hv::editor {

struct EmbeddedText {
  const char* name;  // the file's name without ".md"
  const unsigned char* data;
  std::size_t size;
};

// The text of that name among `count` embedded ones; empty when none has it.
std::string_view find_embedded_text(const EmbeddedText* texts, std::size_t count, std::string_view name);

extern const EmbeddedText kEmbeddedTexts[];
extern const std::size_t kEmbeddedTextCount;

// "# Halvern Engine guide", CR LF line ends.
std::string_view docs_guide_text();
// "# Building games with an AI agent", LF line ends.
std::string_view docs_reference_text();

}  // namespace hv::editor
