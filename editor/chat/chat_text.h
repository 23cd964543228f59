#pragma once
// Texts and JSON members as the chat reads and sends them: cutting texts by
// Unicode characters with a note of what was left out, keeping one
// tool_results message within its budget, and small readers of optional
// members that take a default for anything absent or of another type.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value/value.h"

namespace hv::editor {

// The texts of one tool_results message share this many characters.
inline constexpr std::size_t kResultsBudgetChars = 160000;
// One tool result's text as the model sees it, and as the transcript keeps it.
inline constexpr std::size_t kResultTextLimit = 60000;
inline constexpr std::size_t kShortResultChars = 400;
// A chat log record's texts.
inline constexpr std::size_t kLogTextChars = 20000;

// The first `n` characters of `text` (all of it when shorter).
std::string_view first_chars(std::string_view text, std::size_t n);
// The text itself when it has at most `max_chars` characters, else its
// first `max_chars` followed by "\n[cut: {n} more characters]".
std::string cut_text(std::string_view text, std::size_t max_chars);
// The same with the log's note "\n[log cut: {n} more characters]".
std::string cut_log_text(std::string_view text);

// Shortens the "text" members of result objects so that they share the
// budget: the short ones stay whole, the long ones are cut to one cap.
void cap_result_texts(std::vector<json::Value>& results);
// The results ordered by the transcript position of their calls; equal
// positions keep their order.
std::vector<json::Value> sort_results_by_call(std::vector<std::pair<std::size_t, json::Value>> results);

// A non-negative integer, or nothing for any other value.
std::optional<std::uint64_t> json_unsigned(const json::Value* value);
// The member's non-negative integer, or 0.
std::uint64_t json_count(const json::Value& object, std::string_view key);
// The non-negative integers of an optional array, in order.
std::vector<std::uint64_t> unsent_ids(const json::Value* value);
// The string items of an optional array, in order.
std::vector<std::string> json_string_items(const json::Value* value);
// The "name" member's text, when it is one.
std::optional<std::string> json_name(const json::Value& object);

}  // namespace hv::editor
