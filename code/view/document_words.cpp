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

std::string_view row_text(std::string_view text, const LineTable& lines, std::size_t row) {
  const std::size_t b0 = lines.byte_starts[row];
  const std::size_t b1 = row + 1 < lines.byte_starts.size() ? lines.byte_starts[row + 1] - 1 : text.size();
  return text.substr(b0, b1 - b0);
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

void DocumentWords::build(std::string_view text, const LineTable& lines) {
  entries_.clear();
  free_.clear();
  ids_.clear();
  folded_.clear();
  rows_.clear();
  rows_.reserve(lines.byte_starts.size());
  for (std::size_t r = 0; r < lines.byte_starts.size(); ++r) rows_.push_back(read_line(row_text(text, lines, r)));
  built = true;
}

void DocumentWords::update(std::string_view text, const LineTable& lines, const RowChange& change) {
  const auto first = rows_.begin() + std::ptrdiff_t(change.first);
  for (auto it = first; it != first + std::ptrdiff_t(change.removed); ++it) drop_line(*it);
  std::vector<std::vector<uint32_t>> fresh;
  fresh.reserve(change.added);
  for (uint64_t r = change.first; r < change.first + change.added; ++r) fresh.push_back(read_line(row_text(text, lines, r)));
  const auto at = rows_.erase(first, first + std::ptrdiff_t(change.removed));
  rows_.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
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
  for (const std::vector<uint32_t>& row : rows_) {
    if (left == 0 || out.size() >= limit) break;
    for (uint32_t id : row)
      if (wanted[id]) {
        wanted[id] = false;
        --left;
        out.push_back(entries_[id].word);
        if (out.size() >= limit) break;
      }
  }
  return out;
}

}  // namespace hv::code
