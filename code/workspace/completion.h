#pragma once
// The completion list of the current document: what the editor offers for
// the word that ends at the caret, and for Rust and Go the request to the
// language server whose answer fills it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hv::code {

struct CompletionItem {
  std::string label;                  // shown, and inserted when there is no `insert`
  std::string detail;                 // shown beside the label
  std::optional<std::string> insert;  // inserted instead of the label
  bool operator==(const CompletionItem&) const = default;
};

// What taking the item puts in the text.
inline const std::string& completion_text(const CompletionItem& item) { return item.insert ? *item.insert : item.label; }

struct CompletionList {
  std::vector<CompletionItem> items;
  uint64_t start = 0;  // character index where the completed word begins
  std::size_t selected = 0;
};

// The newest completion request to a server; only its answer is used, and
// only while the document is still at the version it was asked for.
struct PendingCompletion {
  std::string path;
  uint64_t sequence = 0;
  uint64_t version = 0;
};

}  // namespace hv::code
