/*
 * Keeps a text as a tree of shared, constant nodes: leaves hold the bytes, and every node stores
 * the TextCounts of all beneath it. Lookups by byte, character or line descend from the root, skip
 * children by their counts and scan one leaf. An edit makes new nodes on the way to the changed
 * leaves, shares the others and then swaps root_, so a holder of the old root keeps the old text.
 * RopeBuilder makes a rope from pieces, and RopeLines reads lines while remembering its leaf.
 */
#include "code/text/text_rope.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>
#include <vector>

#include "code/text/byte_words.h"
#include "code/text/line_changes.h"
#include "code/text/positions.h"
#include "code/text/text_op.h"

namespace hv::code {

namespace {

// A leaf holds at most kLeafBytes; one under kLeafFew is merged with a
// neighbour. An inner node has at most kFan children, merged under kFanFew.
constexpr std::size_t kLeafBytes = 2048;
// When two leaves are merged and must be cut in two again, the halves hold about 1024 bytes or
// more, well above this, so they are not merged again at once.
constexpr std::size_t kLeafFew = 512;
constexpr std::size_t kFan = 16;
// Seventeen children, the fewest that need two parents, are shared out as 8 and 9, also well above
// this limit.
constexpr std::size_t kFanFew = 4;

}  // namespace

// A leaf uses text, an inner node uses kids, and all kids stand one height below their parent.
// Counts must be complete before a node is handed out, because ropes share nodes and nothing
// recounts them later.
struct RopeNode {
  TextCounts counts;
  uint32_t height = 0;  // 0 for a leaf
  std::string text;     // a leaf's
  std::vector<std::shared_ptr<const RopeNode>> kids;
};

namespace {

using NodePtr = std::shared_ptr<const RopeNode>;
using Nodes = std::vector<NodePtr>;

NodePtr make_leaf(std::string text) {
  auto n = std::make_shared<RopeNode>();
  // Counted before the move below takes the text away.
  n->counts = TextCounts::of(text);
  n->text = std::move(text);
  return n;
}

// Needs at least one child, and children of one height, since the first one's height stands for
// all.
NodePtr make_inner(Nodes kids) {
  auto n = std::make_shared<RopeNode>();
  n->height = kids.front()->height + 1;
  n->counts = kids.front()->counts;
  for (std::size_t i = 1; i < kids.size(); ++i) n->counts = n->counts.then(kids[i]->counts);
  n->kids = std::move(kids);
  return n;
}

// The text in leaves of about equal size, each cut on a character start.
Nodes leaves_of(std::string_view text) {
  Nodes out;
  if (text.empty()) return out;
  // Rounded up: 2049 bytes make two pieces, of 1024 and 1025 bytes, not a full leaf and a tiny
  // one.
  const std::size_t pieces = (text.size() + kLeafBytes - 1) / kLeafBytes;
  std::size_t from = 0;
  for (std::size_t k = 1; k <= pieces; ++k) {
    std::size_t to = k == pieces ? text.size() : text.size() * k / pieces;
    while (to > from && to < text.size() && is_continuation_byte(text[to])) --to;
    // A run of continuation bytes can take the cut all the way back to `from`; those bytes are
    // then left to the next piece.
    if (to == from) continue;
    out.push_back(make_leaf(std::string(text.substr(from, to - from))));
    from = to;
  }
  if (from < text.size()) out.push_back(make_leaf(std::string(text.substr(from))));
  return out;
}

// Nodes of one height under as few parents as their number allows, the
// children shared out evenly.
Nodes parents_of(Nodes nodes) {
  if (nodes.size() <= kFan) return {make_inner(std::move(nodes))};
  const std::size_t groups = (nodes.size() + kFan - 1) / kFan;
  Nodes out;
  std::size_t from = 0;
  for (std::size_t g = 1; g <= groups; ++g) {
    // The products spread the remainder over the groups, so the last parent is not left with a
    // single child.
    const std::size_t to = nodes.size() * g / groups;
    out.push_back(make_inner(Nodes(nodes.begin() + std::ptrdiff_t(from), nodes.begin() + std::ptrdiff_t(to))));
    from = to;
  }
  return out;
}

bool small(const RopeNode& n) { return n.height == 0 ? n.text.size() < kLeafFew : n.kids.size() < kFanFew; }

// Two neighbours of one height as one node, or two when that is too big.
Nodes merged(const RopeNode& a, const RopeNode& b) {
  // Joined and cut afresh: one leaf if the bytes fit, otherwise leaves of about equal size.
  if (a.height == 0) return leaves_of(a.text + b.text);
  // Copied, because the nodes are constant and other ropes may hold them.
  Nodes kids = a.kids;
  kids.insert(kids.end(), b.kids.begin(), b.kids.end());
  return parents_of(std::move(kids));
}

// Takes neighbours of one height in text order. A last remaining node may stay small, having
// nothing to merge with; its parent then has one child, counts as small itself and can be merged a
// level up.
void merge_small(Nodes& nodes) {
  for (std::size_t p = 0; p < nodes.size() && nodes.size() > 1;) {
    if (!small(*nodes[p])) {
      ++p;
      continue;
    }
    // A small node joins the neighbour on its left, or the one on its right if it is the first.
    const std::size_t q = p > 0 ? p - 1 : p;
    Nodes both = merged(*nodes[q], *nodes[q + 1]);
    nodes.erase(nodes.begin() + std::ptrdiff_t(q), nodes.begin() + std::ptrdiff_t(q + 2));
    nodes.insert(nodes.begin() + std::ptrdiff_t(q), both.begin(), both.end());
    // A single merged node is looked at again, as it may still be small: 100 and 200 bytes make
    // 300. Several are passed over, being large enough after an even split.
    p = q;
    if (both.size() > 1) p += both.size();
  }
}

// Bytes [from, to) of the node replaced by `with`: the nodes, of the node's
// height, that take its place (none when nothing is left).
Nodes edit(const RopeNode& n, std::size_t from, std::size_t to, std::string_view with) {
  if (n.height == 0) {
    std::string text;
    // Needs from <= to <= the leaf's size; otherwise the unsigned subtraction wraps.
    text.reserve(n.text.size() - (to - from) + with.size());
    text.append(n.text, 0, from).append(with).append(n.text, to);
    // The usual small edit moves its text into one leaf without another copy. An emptied leaf
    // falls through to leaves_of, which returns no node for it.
    if (text.size() <= kLeafBytes && !text.empty()) return {make_leaf(std::move(text))};
    return leaves_of(text);
  }
  const Nodes& kids = n.kids;
  // i is the child that holds `from`, the later one on a border; j is the last child the range
  // reaches into. With two children of 100 bytes, [100, 100) gives i = j = 1, while [50, 100)
  // gives i = j = 0 and leaves the second child alone.
  std::size_t i = 0, start_i = 0;
  while (i + 1 < kids.size() && from >= start_i + kids[i]->counts.bytes) start_i += kids[i++]->counts.bytes;
  std::size_t j = i, start_j = start_i;
  while (j + 1 < kids.size() && to > start_j + kids[j]->counts.bytes) start_j += kids[j++]->counts.bytes;
  Nodes out(kids.begin(), kids.begin() + std::ptrdiff_t(i));
  if (i == j) {
    // The nodes that come back have the child's own height, so they fit between the untouched
    // siblings, which are taken over by pointer.
    Nodes mid = edit(*kids[i], from - start_i, to - start_i, with);
    out.insert(out.end(), mid.begin(), mid.end());
  } else {
    // `with` goes to the first child alone, so that it is inserted once. Children strictly between
    // i and j are dropped whole, without a visit.
    Nodes head = edit(*kids[i], from - start_i, kids[i]->counts.bytes, with);
    Nodes tail = edit(*kids[j], 0, to - start_j, {});
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), tail.begin(), tail.end());
  }
  out.insert(out.end(), kids.begin() + std::ptrdiff_t(j + 1), kids.end());
  merge_small(out);
  // Everything was removed. parents_of would pass the empty list on to make_inner, which reads its
  // first child.
  if (out.empty()) return out;
  return parents_of(std::move(out));
}

NodePtr root_of(Nodes nodes) {
  // An empty text still gets a leaf, so the other code can use root_ without a null check.
  if (nodes.empty()) return make_leaf({});
  while (nodes.size() > 1) nodes = parents_of(std::move(nodes));
  // Removals can leave nodes with a single child at the top; taking them off keeps lookups from
  // descending through levels that decide nothing.
  NodePtr root = std::move(nodes.front());
  while (root->height > 0 && root->kids.size() == 1) root = root->kids.front();
  return root;
}

// The leaves of a rope in order, each with how much of it was read.
class LeafWalk {
 public:
  explicit LeafWalk(const RopeNode* root) { down(root); }
  const RopeNode* leaf = nullptr;
  std::size_t at = 0;

  std::string_view rest() const { return std::string_view(leaf->text).substr(at); }
  // Climbs to the nearest ancestor with a child still to visit and goes down to that child's first
  // leaf; leaf becomes null after the last one.
  void next() {
    while (!stack_.empty()) {
      auto& [node, k] = stack_.back();
      if (k < node->kids.size()) {
        // k is advanced before the call, because down may grow stack_ and so invalidate the
        // references node and k.
        const RopeNode* child = node->kids[k++].get();
        down(child);
        return;
      }
      stack_.pop_back();
    }
    leaf = nullptr;
  }

 private:
  void down(const RopeNode* n) {
    while (n->height > 0) {
      // The first child is entered right away, so the next one to visit is 1.
      stack_.push_back({n, 1});
      n = n->kids.front().get();
    }
    leaf = n;
    at = 0;
    // Empty leaves are passed over, so rest() has bytes as long as leaf is set and not read to its
    // end. The exception is an empty rope, whose root is the leaf itself.
    if (leaf->text.empty() && !stack_.empty()) next();
  }
  std::vector<std::pair<const RopeNode*, std::size_t>> stack_;
};

// Hands `each` the bytes [from, to) in order, one view per leaf and without copying. A false from
// `each` is passed up through all levels and ends the walk; an empty range makes no call and
// counts as finished.
bool visit(const RopeNode& n, std::size_t from, std::size_t to, const std::function<bool(std::string_view)>& each) {
  if (from >= to) return true;
  if (n.height == 0) return each(std::string_view(n.text).substr(from, to - from));
  std::size_t start = 0;
  for (const NodePtr& kid : n.kids) {
    const std::size_t end = start + kid->counts.bytes;
    // The range is cut to the child and made relative to it: for a child at bytes 100 to 200,
    // [150, 300) becomes [50, 100).
    if (end > from && !visit(*kid, std::max(from, start) - start, std::min(to, end) - start, each)) return false;
    if (end >= to) return true;
    start = end;
  }
  return true;
}

// The byte just after the k-th line feed (k >= 1) of a leaf's text.
std::size_t after_feed(std::string_view text, uint64_t k) {
  std::size_t at = 0;
  for (; k > 0; --k) {
    const std::size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos) return text.size();
    // In "a\nb\nc", k = 1 gives 2 and k = 2 gives 4.
    at = feed + 1;
  }
  return at;
}

uint64_t feeds_in(std::string_view text) { return uint64_t(std::count(text.begin(), text.end(), '\n')); }

// The leaf that holds place `at` of a measure (bytes or characters), the
// last leaf for the text's end, with the counts of all before it and how
// far into the leaf the place lies.
struct LeafAt {
  const RopeNode* leaf = nullptr;
  std::size_t bytes = 0;
  uint64_t chars = 0, feeds = 0;
  // Counted in the measure the search used, so a caller searching by characters must still turn it
  // into bytes.
  uint64_t left = 0;
};
template <class Measure>
LeafAt leaf_at(const RopeNode& root, uint64_t at, Measure measure) {
  LeafAt out;
  const RopeNode* n = &root;
  while (n->height > 0) {
    for (std::size_t k = 0; k < n->kids.size(); ++k) {
      const RopeNode& kid = *n->kids[k];
      // The strict comparison sends a place on a border to the later child, at its very start. The
      // last child takes whatever is left, which covers the text's end.
      if (at < measure(kid.counts) || k + 1 == n->kids.size()) {
        n = &kid;
        break;
      }
      at -= measure(kid.counts);
      out.bytes += kid.counts.bytes;
      out.chars += kid.counts.chars;
      out.feeds += kid.counts.feeds;
    }
  }
  out.leaf = n;
  out.left = at;
  return out;
}

}  // namespace

TextCounts TextCounts::of(std::string_view text) {
  // One walk, eight bytes a step: the characters so far, and at each line
  // feed the length of the line it ends.
  static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
  TextCounts c;
  c.bytes = text.size();
  uint64_t chars = 0;      // before the byte walked to
  uint64_t line_from = 0;  // before the line walked in
  const auto feed_after = [&](uint64_t before) {
    const uint64_t line = before - line_from;
    // The first line is kept apart from widest because text put in front may lengthen it; widest
    // covers lines with a feed on both sides.
    if (c.feeds == 0) c.first = line;
    else c.widest = std::max(c.widest, line);
    ++c.feeds;
    line_from = before + 1;
  };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const uint64_t w = byte_words::load(text.data() + i);
    const uint64_t ones = byte_words::continuation_ones(w);
    for (uint64_t feeds = byte_words::feed_bits(w); feeds != 0; feeds &= feeds - 1) {
      // The k bytes ahead of the feed, less their continuation bytes.
      const int k = std::countr_zero(feeds) / 8;
      // The mask keeps the k lowest bytes, which come first in the text: k = 2 gives 0xFFFF. k is
      // at most 7, so the shift stays below 64.
      feed_after(chars + uint64_t(k) - uint64_t(byte_words::byte_sum(ones & ((uint64_t(1) << (8 * k)) - 1))));
    }
    chars += uint64_t(8 - byte_words::byte_sum(ones));
  }
  for (; i < text.size(); ++i) {
    // feed_after expects the characters in front of the feed, so it runs before the feed itself is
    // counted.
    if (text[i] == '\n') feed_after(chars);
    chars += !is_continuation_byte(text[i]);
  }
  c.chars = chars;
  c.last = chars - line_from;
  // A text without a feed is one line, both first and last; then() counts on this when it adds up
  // unbroken pieces.
  if (c.feeds == 0) c.first = c.last;
  return c;
}

TextCounts TextCounts::then(const TextCounts& b) const {
  TextCounts r;
  r.bytes = bytes + b.bytes;
  r.chars = chars + b.chars;
  r.feeds = feeds + b.feeds;
  // Without a feed, this whole text runs on into b's first line; the next line is the mirror case.
  r.first = feeds > 0 ? first : chars + b.first;
  r.last = b.feeds > 0 ? b.last : last + b.chars;
  r.widest = std::max(widest, b.widest);
  // The two lines that meet at the joint now lie between feeds: "ab\nc" then "de\nf" makes the
  // line "cde" of 1 + 2 = 3 characters.
  if (feeds > 0 && b.feeds > 0) r.widest = std::max(r.widest, last + b.first);
  return r;
}

uint64_t TextCounts::longest_line() const { return std::max({widest, first, last}); }

TextRope::TextRope() : root_(make_leaf({})) {}

TextRope::TextRope(std::string_view text) : root_(root_of(leaves_of(text))) {}

std::size_t TextRope::size() const { return root_->counts.bytes; }
uint64_t TextRope::chars() const { return root_->counts.chars; }
// One more than the feeds, so an empty text has one line.
uint64_t TextRope::lines() const { return root_->counts.feeds + 1; }
uint64_t TextRope::longest_line() const { return root_->counts.longest_line(); }
const TextCounts& TextRope::counts() const { return root_->counts; }

std::string TextRope::str() const { return bytes(0, size()); }

std::string TextRope::bytes(std::size_t from, std::size_t to) const {
  to = std::min(to, size());
  std::string out;
  if (from >= to) return out;
  out.reserve(to - from);
  pieces(from, to, [&](std::string_view piece) { out.append(piece); });
  return out;
}

std::string TextRope::chars_text(uint64_t start, uint64_t count) const {
  // A count above chars() goes straight to the end, so a huge count cannot wrap the sum.
  const uint64_t end = count > chars() ? chars() : std::min(chars(), start + count);
  return bytes(byte_of_char(start), byte_of_char(end));
}

void TextRope::pieces(std::size_t from, std::size_t to, const std::function<void(std::string_view)>& each) const {
  visit(*root_, from, std::min(to, size()), [&](std::string_view piece) {
    each(piece);
    return true;
  });
}

bool TextRope::scan_pieces(std::size_t from, std::size_t to, const std::function<bool(std::string_view)>& each) const {
  return visit(*root_, from, std::min(to, size()), each);
}

char TextRope::byte_at(std::size_t at) const {
  if (at >= size()) return 0;
  const LeafAt found = leaf_at(*root_, at, [](const TextCounts& c) { return c.bytes; });
  // `at` is below size(), and leaf_at takes the later leaf on a border, so left is a valid index
  // here.
  return found.leaf->text[found.left];
}

std::size_t TextRope::byte_of_char(uint64_t index) const {
  const LeafAt at = leaf_at(*root_, std::min(index, chars()), [](const TextCounts& c) { return c.chars; });
  return at.bytes + advance_chars(at.leaf->text, 0, at.left);
}

uint64_t TextRope::char_of_byte(std::size_t byte) const {
  const LeafAt at = leaf_at(*root_, std::min(byte, size()), [](const TextCounts& c) { return c.bytes; });
  return at.chars + count_chars(std::string_view(at.leaf->text).substr(0, at.left));
}

RopePlace TextRope::line_start(uint64_t line) const {
  // Lines are numbered from 0 here, so line k begins just after the k-th feed; a line past the
  // last counts as the last.
  uint64_t k = std::min(line, root_->counts.feeds);
  if (k == 0) return {};
  RopePlace place;
  const RopeNode* n = root_.get();
  while (n->height > 0) {
    for (const NodePtr& kid : n->kids) {
      // Equality belongs to this child too: its last feed is then the k-th one, and the line may
      // begin at the child's very end.
      if (k <= kid->counts.feeds) {
        n = kid.get();
        break;
      }
      k -= kid->counts.feeds;
      place.chars += kid->counts.chars;
      place.bytes += kid->counts.bytes;
    }
  }
  const std::size_t at = after_feed(n->text, k);
  place.chars += count_chars(std::string_view(n->text).substr(0, at));
  place.bytes += at;
  return place;
}

RopePlace TextRope::line_end(uint64_t line) const {
  if (line >= root_->counts.feeds) return {chars(), size()};
  const RopePlace next = line_start(line + 1);
  // Steps back over the feed, which is one character and one byte.
  return {next.chars - 1, next.bytes - 1};
}

uint64_t TextRope::line_of_char(uint64_t index) const {
  const LeafAt at = leaf_at(*root_, std::min(index, chars()), [](const TextCounts& c) { return c.chars; });
  const std::string_view text = at.leaf->text;
  // A feed at the position itself is not counted, so it belongs to the line it ends.
  return at.feeds + feeds_in(text.substr(0, advance_chars(text, 0, at.left)));
}

uint64_t TextRope::line_of_byte(std::size_t byte) const {
  const LeafAt at = leaf_at(*root_, std::min(byte, size()), [](const TextCounts& c) { return c.bytes; });
  return at.feeds + feeds_in(std::string_view(at.leaf->text).substr(0, at.left));
}

uint64_t TextRope::line_chars(uint64_t line) const { return line_end(line).chars - line_start(line).chars; }

std::string TextRope::line_text(uint64_t line) const { return bytes(line_start(line).bytes, line_end(line).bytes); }

void TextRope::replace(uint64_t from, uint64_t to, std::string_view with) {
  const std::size_t b0 = byte_of_char(from);
  // A `to` before `from` becomes an insertion at `from`, with nothing removed.
  replace_bytes(b0, std::max(b0, byte_of_char(to)), with);
}

void TextRope::replace_bytes(std::size_t from, std::size_t to, std::string_view with) {
  from = std::min(from, size());
  to = std::clamp(to, from, size());
  // Keeping the root when nothing changes lets operator== go on recognising an equal copy by its
  // pointer.
  if (from == to && with.empty()) return;
  root_ = root_of(edit(*root_, from, to, with));
}

bool TextRope::apply(const TextOp& op) {
  if (op.base_len() != chars()) return false;
  // One pass over the whole text replaces a separate walk and rebuild of tree nodes for each of
  // many parts.
  if (op.parts().size() > kManyParts) {
    Result<std::string> text = apply_text_op(op, str());
    if (!text) return false;
    *this = TextRope(*text);
    return true;
  }
  uint64_t at = 0;  // in the text as edited so far
  for (const TextPart& part : op.parts()) {
    switch (part.kind) {
      case TextPart::Kind::Retain: at += part.n; break;
      case TextPart::Kind::Insert:
        replace(at, at, part.text);
        at += part.n;
        break;
      // `at` stays, because the text behind the removal has moved up to it. With Retain 2, Insert
      // "xy", Delete 1, the removal takes [4, 5) of the text as edited so far.
      case TextPart::Kind::Delete: replace(at, at + part.n, {}); break;
    }
  }
  return true;
}

bool TextRope::operator==(const TextRope& other) const {
  if (root_ == other.root_) return true;
  if (size() != other.size() || chars() != other.chars() || root_->counts.feeds != other.root_->counts.feeds)
    return false;
  LeafWalk a(root_.get()), b(other.root_.get());
  while (a.leaf && b.leaf) {
    // A leaf shared by both ropes at the same place is skipped without reading its bytes, which
    // makes comparing an edited copy cheap.
    if (a.at == 0 && b.at == 0 && a.leaf == b.leaf) {
      a.next();
      b.next();
      continue;
    }
    const std::string_view x = a.rest(), y = b.rest();
    // Equal texts may be cut into leaves differently, so the overlap is compared and each side
    // moves on by itself.
    const std::size_t n = std::min(x.size(), y.size());
    if (std::memcmp(x.data(), y.data(), n) != 0) return false;
    a.at += n;
    b.at += n;
    if (a.at == a.leaf->text.size()) a.next();
    if (b.at == b.leaf->text.size()) b.next();
  }
  // The sizes were equal, so both walks run out together.
  return true;
}

bool TextRope::operator==(std::string_view other) const {
  if (size() != other.size()) return false;
  bool same = true;
  std::size_t at = 0;
  pieces(0, size(), [&](std::string_view piece) {
    // pieces cannot be stopped, so after a difference the rest goes by without comparing. The
    // equal sizes checked above keep other.data() + at in range.
    if (same && std::memcmp(piece.data(), other.data() + at, piece.size()) != 0) same = false;
    at += piece.size();
  });
  return same;
}

uint64_t RopeBuilder::append(std::string_view piece) {
  // Counted first, because the loop uses up `piece`.
  const uint64_t feeds = count_feeds(piece);
  while (!piece.empty()) {
    std::size_t take = std::min(piece.size(), kLeafBytes - leaf_.size());
    while (take > 0 && take < piece.size() && is_continuation_byte(piece[take])) --take;
    if (take == 0) {
      cut();
      continue;
    }
    if (leaf_.empty()) leaf_.reserve(kLeafBytes);
    leaf_.append(piece.substr(0, take));
    piece.remove_prefix(take);
  }
  return feeds;
}

void RopeBuilder::cut() {
  if (leaf_.empty()) return;
  leaves_.push_back(make_leaf(std::move(leaf_)));
  // A moved-from string has no specified content, and append reads its size, so it is set to
  // empty.
  leaf_ = {};
}

TextRope RopeBuilder::finish() {
  // The bytes gathered since the last cut are not in leaves_ yet.
  cut();
  // A short last leaf shares the bytes of the one before it, as a rope
  // made from the whole text has them.
  if (leaves_.size() > 1 && small(*leaves_.back())) {
    Nodes both = merged(*leaves_[leaves_.size() - 2], *leaves_.back());
    // `both` holds copies of the bytes, so the two old leaves can go.
    leaves_.resize(leaves_.size() - 2);
    leaves_.insert(leaves_.end(), both.begin(), both.end());
  }
  TextRope out(root_of(std::move(leaves_)));
  leaves_ = {};
  return out;
}

void RopeLines::seek(uint64_t line) {
  const RopeNode& root = *text_.root_;
  // Line 0 starts the first leaf; any other, after the leaf that holds the
  // feed before it.
  const LeafAt at = line == 0 ? leaf_at(root, 0, [](const TextCounts& c) { return c.bytes; })
                              : leaf_at(root, line - 1, [](const TextCounts& c) { return c.feeds; });
  leaf_ = at.leaf;
  leaf_bytes_ = at.bytes;
  leaf_feeds_ = at.feeds;
  at_ = line == 0 ? 0 : after_feed(leaf_->text, at.left + 1);
  at_line_ = line;
}

// The view points into a leaf or, for a line that runs over several leaves, into joined_, which a
// later call may overwrite. Reading lines in rising order is the cheap case: within a leaf the
// search goes on from the last line's start, without a descent from the root.
std::string_view RopeLines::line(uint64_t line) {
  if (line >= text_.lines()) return {};
  if (!leaf_ || line < at_line_) {
    seek(line);
  } else if (line > at_line_) {
    const uint64_t feeds_left = leaf_->counts.feeds - (at_line_ - leaf_feeds_);
    if (line - at_line_ > feeds_left) {
      seek(line);
    } else {
      at_ += after_feed(std::string_view(leaf_->text).substr(at_), line - at_line_);
      at_line_ = line;
    }
  }
  const std::string_view text = leaf_->text;
  const std::size_t feed = text.find('\n', at_);
  if (feed != std::string_view::npos) return text.substr(at_, feed - at_);
  // In the last leaf a missing feed means the line ends with the text.
  if (leaf_bytes_ + text.size() == text_.size()) return text.substr(at_);
  // The line goes on in the next leaf, so its bytes are copied together to give one unbroken view.
  joined_ = text_.bytes(leaf_bytes_ + at_, text_.line_end(line).bytes);
  return joined_;
}

std::ostream& operator<<(std::ostream& out, const TextRope& text) { return out << text.str(); }

}  // namespace hv::code
