#include "code/view/document_words.h"

#include <algorithm>

#include "code/text/unicode.h"
#include "code/text/words.h"

namespace hv::code {

namespace {

std::string folded(std::string_view word) {
  std::string out(word);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

}  // namespace

std::vector<std::string_view> completion_words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0, chars = 0;
  auto finish = [&](std::size_t end) {
    const std::string_view word = line.substr(start, end - start);
    if (chars >= 3 && !(word[0] >= '0' && word[0] <= '9') && std::find(out.begin(), out.end(), word) == out.end())
      out.push_back(word);
    chars = 0;
  };
  for (std::size_t i = 0; i < line.size();) {
    const TextChar t = char_at(line, i);
    if (is_word_char(t.c)) {
      if (chars++ == 0) start = i;
    } else if (chars > 0) {
      finish(i);
    }
    i += t.len;
  }
  if (chars > 0) finish(line.size());
  return out;
}

std::vector<uint32_t> DocumentWords::read_line(std::string_view line) {
  std::vector<uint32_t> ids;
  for (std::string_view word : completion_words(line)) {
    // Looked up first: most words of a line are known already.
    auto it = ids_.find(word);
    const bool fresh = it == ids_.end();
    if (fresh) it = ids_.emplace(std::string(word), 0).first;
    if (fresh) {
      uint32_t id;
      if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
        entries_[id].word = it->first;
      } else {
        id = uint32_t(entries_.size());
        entries_.push_back({it->first, 0});
      }
      it->second = id;
      folded_.emplace(folded(word), id);
    }
    ++entries_[it->second].lines;
    ids.push_back(it->second);
  }
  return ids;
}

void DocumentWords::drop_line(const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) {
    Entry& e = entries_[id];
    if (--e.lines > 0) continue;
    folded_.erase({folded(e.word), id});
    ids_.erase(e.word);
    e.word.clear();
    free_.push_back(id);
  }
}

void DocumentWords::build(const TextRope& text) {
  entries_.clear();
  free_.clear();
  ids_.clear();
  folded_.clear();
  unsettled_ = false;
  rows_.assign(std::size_t(text.lines()));
  const std::string whole = text.str();
  std::size_t row = 0;
  for (std::size_t at = 0;; ++row) {
    const std::size_t feed = whole.find('\n', at);
    rows_[row] = {read_line(std::string_view(whole).substr(at, feed == std::string::npos ? std::string::npos : feed - at)),
                  false};
    if (feed == std::string::npos) break;
    at = feed + 1;
  }
  built = true;
}

void DocumentWords::note(std::span<const LineChange> changes) {
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    const std::size_t first = std::size_t(it->first), old_last = std::size_t(it->old_last);
    for (std::size_t r = first; r <= old_last; ++r) drop_line(rows_[r].ids);
    const std::size_t added = std::size_t(it->new_last - it->new_first + 1);
    rows_.replace(first, old_last - first + 1, added);
    const std::ptrdiff_t delta = std::ptrdiff_t(added) - std::ptrdiff_t(old_last - first + 1);
    if (!unsettled_) {
      low_ = first;
      high_ = first + added - 1;
      unsettled_ = true;
      continue;
    }
    if (high_ > old_last) high_ = std::size_t(std::ptrdiff_t(high_) + delta);
    if (low_ > old_last) low_ = std::size_t(std::ptrdiff_t(low_) + delta);
    low_ = std::min(low_, first);
    high_ = std::max(high_, first + added - 1);
  }
}

void DocumentWords::settle(const TextRope& text) {
  if (!unsettled_) return;
  unsettled_ = false;
  for (std::size_t r = low_; r <= high_ && r < rows_.size(); ++r) {
    Row& row = rows_[r];
    if (!row.fresh) continue;
    row.ids = read_line(text.line_text(r));
    row.fresh = false;
  }
}

std::vector<std::string> DocumentWords::matching(std::string_view prefix, std::size_t limit) const {
  std::vector<std::string> out;
  const std::string key = folded(prefix);
  // The candidates, marked; then the rows in order until enough are found.
  std::vector<bool> wanted(entries_.size());
  std::size_t left = 0;
  for (auto it = folded_.lower_bound({key, 0}); it != folded_.end() && it->first.starts_with(key); ++it)
    if (entries_[it->second].word != prefix) {
      wanted[it->second] = true;
      ++left;
    }
  rows_.visit([&](const Row& row) {
    if (left == 0 || out.size() >= limit) return false;
    for (uint32_t id : row.ids)
      if (wanted[id]) {
        wanted[id] = false;
        --left;
        out.push_back(entries_[id].word);
        if (out.size() >= limit) break;
      }
    return true;
  });
  return out;
}

}  // namespace hv::code
