#pragma once
// A server's completion answer: its candidates as read, and the ranking
// that keeps those matching the typed prefix.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"

namespace hv::code {

struct LspCompletionItem {
  std::string label;
  std::string detail;
  std::string sort_text;
  std::string filter_text;
  std::optional<std::string> insert_text;
  bool operator==(const LspCompletionItem&) const = default;
};

// The detail word of a completion item kind ("method", "function", …);
// empty for kinds without one.
std::string_view completion_kind_name(uint64_t kind);

// The items of a "result": the list itself, or the "items" list of an
// object; elements without a string "label" are skipped.
std::vector<LspCompletionItem> parse_completion_items(const json::Value& result);

// The items whose filter text holds `prefix` (both lowered in full), those
// that begin with it first, each group by sort text in byte order; at most
// `keep`.
inline constexpr std::size_t kServerCompletionItems = 10;
std::vector<LspCompletionItem> rank_completion_items(std::vector<LspCompletionItem> items, std::string_view prefix,
                                                     std::size_t keep = kServerCompletionItems);

}  // namespace hv::code
