#pragma once
// The reference and the guide split into topics at their headings, and the
// docs tool that lists them or returns the ones that match a word, keeping
// the answer near 24 KB so it fits an agent's context.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"

namespace hv::play {

struct DocTopic {
  std::string title;  // the heading text, trimmed
  std::string text;   // the heading line and the lines up to the next heading, each ending in "\n"
  int level = 0;      // number of '#' plus the text's offset
};

// Headings are lines starting with one to three '#' and a space, outside
// fenced code blocks. Lines before the first heading are dropped.
std::vector<DocTopic> split_doc_topics(std::string_view text, int level_offset);

// The reference's topics, then the guide's one level deeper, the guide's
// title read as "Guides".
std::vector<DocTopic> doc_topics();

// Answers stop growing past this many bytes.
inline constexpr std::size_t kDocsAnswerBytes = 24000;

// The docs tool's text over the given topics: the section list without a
// topic, the agent manual for "manual", else the matching subtrees.
std::string docs_answer(std::span<const DocTopic> topics, std::string_view topic, std::string_view manual);

// The docs tool over the built-in texts; never an error.
json::Value docs_tool(std::optional<std::string_view> topic);

// A topic's text with its subsections (the topics after it that are deeper).
std::string topic_subtree(std::span<const DocTopic> topics, std::size_t index);

// The URI word of a heading: ASCII letters lower-cased, digits kept, every
// run of anything else one dash, no dash at either end.
std::string tool_slug(std::string_view heading);

// Full Unicode lower-casing, character by character.
std::string lower_text(std::string_view text);

}  // namespace hv::play
