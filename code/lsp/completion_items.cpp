/*
 * Reads a server's completion answer into plain items, then filters and orders them against what
 * was typed. Parsing fills the gaps a server leaves: the label stands in for a missing sort or
 * filter text, so ranking can use both fields without going back to the JSON. The functions share
 * no state; ranking takes its list by value and moves the chosen items out of it.
 */
#include "code/lsp/completion_items.h"

#include <algorithm>
#include <array>

#include "code/text/unicode.h"

namespace hv::code {

namespace {

const json::Value* string_at(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v && v->is_string() ? v : nullptr;
}

}  // namespace

std::string_view completion_kind_name(uint64_t kind) {
  static constexpr std::array<std::pair<uint64_t, std::string_view>, 16> kWords{{
      {2, "method"},   {3, "function"}, {4, "constructor"}, {5, "field"},     {6, "variable"}, {7, "class"},
      {8, "interface"}, {9, "module"},  {10, "property"},   {13, "enum"},     {14, "keyword"}, {15, "snippet"},
      {20, "variant"}, {21, "constant"}, {22, "struct"},    {25, "type"},
  }};
  // A number outside the table, such as 1, gives an empty word, which leaves the item's detail
  // empty.
  for (const auto& [k, word] : kWords)
    if (k == kind) return word;
  return {};
}

std::vector<LspCompletionItem> parse_completion_items(const json::Value& result) {
  const json::Value* list = &result;
  // An object without "items" makes list null, and the check below then answers with an empty
  // list.
  if (result.is_object()) list = result.find("items");
  std::vector<LspCompletionItem> out;
  if (!list || !list->is_array()) return out;
  for (const json::Value& element : list->items()) {
    const json::Value* label = string_at(element, "label");
    if (!label) continue;
    LspCompletionItem item;
    item.label = std::string(label->as_string());
    const json::Value* label_details = element.find("labelDetails");
    const json::Value* detail = string_at(element, "detail");
    // The detail text comes from the first of these that is a string: "detail", then
    // "labelDetails"."description", then "labelDetails"."detail". The kind's word is used only
    // when all three fail.
    if (!detail && label_details) detail = string_at(*label_details, "description");
    if (!detail && label_details) detail = string_at(*label_details, "detail");
    if (detail) {
      item.detail = std::string(detail->as_string());
    } else if (const json::Value* kind = element.find("kind"); kind && kind->kind() == json::Kind::PosInt) {
      item.detail = std::string(completion_kind_name(kind->number().u));
    }
    const json::Value* sort = string_at(element, "sortText");
    item.sort_text = sort ? std::string(sort->as_string()) : item.label;
    const json::Value* filter = string_at(element, "filterText");
    item.filter_text = filter ? std::string(filter->as_string()) : item.label;
    const json::Value* edit = element.find("textEdit");
    // The edit's "newText" wins over "insertText". With neither, insert_text stays unset, which a
    // caller can tell from an empty text.
    if (const json::Value* text = edit ? string_at(*edit, "newText") : nullptr)
      item.insert_text = std::string(text->as_string());
    else if (const json::Value* insert = string_at(element, "insertText"))
      item.insert_text = std::string(insert->as_string());
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<LspCompletionItem> rank_completion_items(std::vector<LspCompletionItem> items, std::string_view prefix,
                                                     std::size_t keep) {
  const std::string lowered = lower_case(prefix);
  struct Ranked {
    int rank;
    // Sorting moves these small pairs, not the items, so index keeps pointing at the item's place
    // in the input.
    std::size_t index;
  };
  std::vector<Ranked> ranked;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (lowered.empty()) {
      ranked.push_back({0, i});
      continue;
    }
    const std::string filter = lower_case(items[i].filter_text);
    const std::size_t at = filter.find(lowered);
    if (at == std::string::npos) continue;
    // With prefix "Pu", "push" matches at 0 and gets rank 0, "input" matches at 2 and gets rank 1,
    // and "swap" is dropped.
    ranked.push_back({at == 0 ? 0 : 1, i});
  }
  // Stable, so items with equal rank and sort text stay in the server's order.
  std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return items[a.index].sort_text < items[b.index].sort_text;
  });
  std::vector<LspCompletionItem> out;
  // Moving out must wait until the sort is done, as the comparison reads items. Each index occurs
  // once, so no item is moved from twice.
  for (std::size_t i = 0; i < ranked.size() && out.size() < keep; ++i) out.push_back(std::move(items[ranked[i].index]));
  return out;
}

}  // namespace hv::code
