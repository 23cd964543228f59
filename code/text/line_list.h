#pragma once
// One value for each line of a text, kept in blocks of a few hundred, so
// that lines added or removed in the middle of a large text move only
// their block's values and the block counts, not every value after them.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace hv::code {

template <class T>
class LineList {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](std::size_t i) {
    const auto [b, k] = locate(i);
    return blocks_[b][k];
  }
  const T& operator[](std::size_t i) const {
    const auto [b, k] = locate(i);
    return blocks_[b][k];
  }

  // Each value in order until `each` returns false.
  template <class F>
  void visit(F each) const {
    for (const std::vector<T>& block : blocks_)
      for (const T& value : block)
        if (!each(value)) return;
  }

  void assign(std::size_t count) {
    blocks_.clear();
    for (std::size_t at = 0; at < count; at += kBlock) blocks_.emplace_back(std::min(kBlock, count - at));
    reindex();
  }

  // Values [from, from + count) give way to `with` new ones, made by default.
  void replace(std::size_t from, std::size_t count, std::size_t with) {
    splice(from, count, with);
    rebalance();
  }

  // Many such replacements, given from the last to the first, each placed
  // where the list had it before any of them (a replace of every line of a
  // large text): the blocks are evened out once, after all of them.
  template <class Each>
  void replace_from_the_end(std::size_t replacements, Each replacement) {
    for (std::size_t i = 0; i < replacements; ++i) {
      const auto [from, count, with] = replacement(i);
      splice(from, count, with);
    }
    rebalance();
  }

 private:
  static constexpr std::size_t kBlock = 256;

  // A replacement that leaves the blocks uneven and their starts as they
  // were, which still place every value before the replacement's end.
  void splice(std::size_t from, std::size_t count, std::size_t with) {
    from = std::min(from, size_);
    count = std::min(count, size_ - from);
    if (blocks_.empty()) blocks_.emplace_back();
    const auto [first, at] = locate_end(from);
    for (std::size_t b = first, k = at, left = count; left > 0; ++b, k = 0) {
      std::vector<T>& block = blocks_[b];
      const std::size_t take = std::min(left, block.size() - k);
      block.erase(block.begin() + std::ptrdiff_t(k), block.begin() + std::ptrdiff_t(k + take));
      left -= take;
    }
    std::vector<T>& block = blocks_[first];
    block.insert(block.begin() + std::ptrdiff_t(at), with, T{});
  }

  // The block and place of a value.
  std::pair<std::size_t, std::size_t> locate(std::size_t i) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
    const std::size_t b = std::size_t(it - starts_.begin()) - 1;
    return {b, i - starts_[b]};
  }
  // The same for a place that may be the end of the list.
  std::pair<std::size_t, std::size_t> locate_end(std::size_t i) const {
    if (i < size_) return locate(i);
    return {blocks_.size() - 1, blocks_.back().size()};
  }
  void rebalance() {
    std::vector<std::vector<T>> out;
    out.reserve(blocks_.size());
    for (std::vector<T>& block : blocks_) {
      if (block.empty()) continue;
      if (block.size() <= 2 * kBlock) {
        out.push_back(std::move(block));
        continue;
      }
      for (std::size_t at = 0; at < block.size(); at += kBlock) {
        const std::size_t end = std::min(block.size(), at + kBlock);
        out.emplace_back(std::make_move_iterator(block.begin() + std::ptrdiff_t(at)),
                         std::make_move_iterator(block.begin() + std::ptrdiff_t(end)));
      }
    }
    blocks_ = std::move(out);
    reindex();
  }
  void reindex() {
    starts_.clear();
    size_ = 0;
    for (const std::vector<T>& block : blocks_) {
      starts_.push_back(size_);
      size_ += block.size();
    }
  }

  std::vector<std::vector<T>> blocks_;
  std::vector<std::size_t> starts_;  // the index of each block's first value
  std::size_t size_ = 0;
};

}  // namespace hv::code
