/*
 * Measures texts in decoded characters but cuts them at byte offsets, so a cut does not split a
 * valid UTF-8 sequence. The cutting goes through first_chars: cut_with_note adds the note, and
 * cap_result_texts works out one cap for a whole message before calling cut_text. The JSON readers
 * take pointers that may be null, so what find returns can be passed straight in. No state is kept
 * between calls.
 */
#include "editor/chat/chat_text.h"

#include <algorithm>

#include "platform/text/utf8.h"

namespace hv::editor {

// The result is a view into the caller's text and lives no longer than it.
std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    char32_t cp = 0;
    std::size_t len = decode_utf8(text, i, cp);
    // A length of 0 from the decoder still moves one byte, counted as one character; without that
    // the loop would stay on the same bytes.
    i += len == 0 ? 1 : len;
  }
  return text.substr(0, i);
}

namespace {

// The note comes on top of max_chars: 10 characters with a limit of 4 keep 4 and add "6 more
// characters".
std::string cut_with_note(std::string_view text, std::size_t max_chars, std::string_view note) {
  std::size_t total = count_chars(text);
  if (total <= max_chars) return std::string(text);
  std::string out(first_chars(text, max_chars));
  out += "\n[";
  out += note;
  out += ": " + std::to_string(total - max_chars) + " more characters]";
  return out;
}

}  // namespace

std::string cut_text(std::string_view text, std::size_t max_chars) { return cut_with_note(text, max_chars, "cut"); }

std::string cut_log_text(std::string_view text) { return cut_with_note(text, kLogTextChars, "log cut"); }

void cap_result_texts(std::vector<json::Value>& results) {
  std::vector<std::size_t> counts;
  std::size_t sum = 0;
  for (const auto& r : results) {
    const json::Value* t = r.is_object() ? r.find("text") : nullptr;
    // A result without a text counts 0, which keeps counts in step with results and means the last
    // loop, which looks up "text" unchecked, skips it.
    counts.push_back(t && t->is_string() ? count_chars(t->as_string()) : 0);
    sum += counts.back();
  }
  if (sum <= kResultsBudgetChars) return;
  std::vector<std::size_t> sorted = counts;
  std::sort(sorted.begin(), sorted.end());
  std::size_t budget = kResultsBudgetChars;
  std::size_t n = sorted.size();
  std::size_t cap = 0;
  // Goes from shortest to longest, handing what short texts leave over to the rest. Counts of
  // 10000, 90000 and 100000: the share is 53333, so the first stays whole; 150000 is left for two,
  // 75000 each, and that is the cap. Since the sum is over budget, some count must exceed its
  // share before n reaches 0.
  for (std::size_t count : sorted) {
    std::size_t share = budget / n;
    if (share < count) {
      cap = share;
      break;
    }
    budget -= count;
    --n;
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (counts[i] <= cap) continue;
    std::string cut = cut_text(results[i].find("text")->as_string(), cap);
    results[i].set("text", cut);
  }
}

std::vector<json::Value> sort_results_by_call(std::vector<std::pair<std::size_t, json::Value>> results) {
  std::stable_sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<json::Value> out;
  out.reserve(results.size());
  for (auto& r : results) out.push_back(std::move(r.second));
  return out;
}

std::optional<std::uint64_t> json_unsigned(const json::Value* value) {
  if (!value || value->kind() != json::Kind::PosInt) return std::nullopt;
  return value->number().u;
}

// A real 0, an absent member and a wrong type all look the same to the caller.
std::uint64_t json_count(const json::Value& object, std::string_view key) {
  return json_unsigned(object.is_object() ? object.find(key) : nullptr).value_or(0);
}

std::vector<std::uint64_t> unsent_ids(const json::Value* value) {
  std::vector<std::uint64_t> out;
  if (!value || !value->is_array()) return out;
  for (const auto& item : value->items()) {
    // Other items are skipped, so positions in the result may differ from those in the array.
    if (auto id = json_unsigned(&item)) out.push_back(*id);
  }
  return out;
}

std::vector<std::string> json_string_items(const json::Value* value) {
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  for (const auto& item : value->items()) {
    if (item.is_string()) out.emplace_back(item.as_string());
  }
  return out;
}

std::optional<std::string> json_name(const json::Value& object) {
  const json::Value* v = object.is_object() ? object.find("name") : nullptr;
  if (!v || !v->is_string()) return std::nullopt;
  return std::string(v->as_string());
}

}  // namespace hv::editor
