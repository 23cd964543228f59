#include "json/names/suggest.h"

#include <algorithm>
#include <vector>

#include "platform/text/utf8.h"

namespace hv::json {
namespace {

std::u32string chars_of(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = decode_utf8(text, i, cp);
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    out.push_back(cp);
    i += n;
  }
  return out;
}

std::size_t threshold_for(std::string_view word) { return std::max<std::size_t>(1, count_chars(word) / 3); }

}  // namespace

std::size_t edit_distance(std::string_view a_text, std::string_view b_text) {
  std::u32string a = chars_of(a_text);
  std::u32string b = chars_of(b_text);
  const std::size_t m = a.size();
  const std::size_t n = b.size();
  std::vector<std::size_t> d((m + 1) * (n + 1));
  auto cell = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * (n + 1) + j]; };
  for (std::size_t i = 0; i <= m; ++i) cell(i, 0) = i;
  for (std::size_t j = 0; j <= n; ++j) cell(0, j) = j;
  for (std::size_t i = 1; i <= m; ++i) {
    for (std::size_t j = 1; j <= n; ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best = std::min({cell(i - 1, j) + 1, cell(i, j - 1) + 1, cell(i - 1, j - 1) + cost});
      if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, cell(i - 2, j - 2) + 1);
      }
      cell(i, j) = best;
    }
  }
  return cell(m, n);
}

namespace {

// The distance is at least the difference in length, so a candidate that
// far off cannot qualify: skipping its table keeps a long word from costing
// time and memory in proportion to its length times every candidate's.
bool too_far_apart(std::size_t word_chars, std::string_view candidate, std::size_t limit) {
  const std::size_t n = count_chars(candidate);
  return (word_chars > n ? word_chars - n : n - word_chars) > limit;
}

}  // namespace

std::optional<std::string_view> closest_name(std::string_view word, std::span<const std::string_view> candidates) {
  const std::size_t limit = threshold_for(word);
  const std::size_t chars = count_chars(word);
  std::optional<std::string_view> best;
  std::size_t best_score = 0;
  for (std::string_view c : candidates) {
    if (too_far_apart(chars, c, limit)) continue;
    std::size_t score = edit_distance(word, c);
    if (score > limit) continue;
    if (!best || score < best_score) {
      best = c;
      best_score = score;
    }
  }
  return best;
}

std::string suggest_name(std::string_view message) {
  constexpr std::string_view kPrefix = "unknown field `";
  if (!message.starts_with(kPrefix)) return std::string(message);
  std::string_view rest = message.substr(kPrefix.size());
  std::size_t close = rest.find('`');
  if (close == std::string_view::npos) return std::string(message);
  std::string_view name = rest.substr(0, close);
  rest = rest.substr(close + 1);

  // Back-quoted words after the name: every second piece between back-quotes;
  // a piece that no back-quote closes is no name.
  std::vector<std::string_view> candidates;
  std::size_t piece = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '`') {
      if (piece % 2 == 1) candidates.push_back(rest.substr(start, i - start));
      ++piece;
      start = i + 1;
    }
  }
  if (candidates.empty()) return std::string(message);

  const std::size_t limit = threshold_for(name);
  const std::size_t chars = count_chars(name);
  std::optional<std::string_view> best;
  std::size_t best_score = 0;
  for (std::string_view c : candidates) {
    bool plural = (c.size() == name.size() + 1 && c.starts_with(name) && c.back() == 's') ||
                  (name.size() == c.size() + 1 && name.starts_with(c) && name.back() == 's');
    if (!plural && too_far_apart(chars, c, limit)) continue;
    std::size_t score = plural ? 1 : edit_distance(name, c);
    if (score > limit) continue;
    if (!best || score < best_score) {
      best = c;
      best_score = score;
    }
  }
  std::string out(message);
  if (best) {
    out += "; did you mean `";
    out += *best;
    out += "`?";
  }
  return out;
}

}  // namespace hv::json
