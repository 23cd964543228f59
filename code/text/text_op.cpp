/*
 * Builds, parses, applies, compares and combines edits held as lists of retain, insert and delete
 * parts. Parts enter a list through retain, erase and insert_counted, which merge neighbours and
 * keep both lengths current, so the other functions can emit runs in any size and still get the
 * normal form. Composing and transforming walk two lists side by side with TextOpWalk, cutting the
 * longer run where the shorter one ends. Edits whose lengths do not fit come back as a failure,
 * not as a partial result.
 */
#include "code/text/text_op.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "code/text/byte_words.h"
#include "code/text/positions.h"

namespace hv::code {

namespace {

using Kind = TextPart::Kind;
using byte_words::Lanes;
using byte_words::load;

// The bytes of `text` that `mark` finds: sixteen a step, `in_lanes` giving 1
// in each lane of a marked byte, summed in lanes that are emptied before
// they can overflow; the last few one by one.
template <typename InLanes, typename Mark>
std::uint64_t count_marked(std::string_view text, InLanes in_lanes, Mark mark) {
  const char* p = text.data();
  const std::size_t size = text.size();
  std::uint64_t marked = 0;
  std::size_t i = 0;
  while (i + sizeof(Lanes) <= size) {
    Lanes lanes{};
    for (int k = 0; k < byte_words::kLaneSteps && i + sizeof(Lanes) <= size; ++k, i += sizeof(Lanes))
      lanes += in_lanes(byte_words::load_lanes(p + i));
    marked += byte_words::lane_sum(lanes);
  }
  for (; i < size; ++i) marked += mark(p[i]);
  return marked;
}

}  // namespace

std::uint64_t count_chars(std::string_view text) {
  const std::uint64_t continuations = count_marked(
      text, [](Lanes v) { return byte_words::continuation_lanes(v); }, [](char c) { return is_continuation_byte(c); });
  // A code point has one byte that is not a continuation byte: "aé" has 3 bytes, 1 of them a
  // continuation, so 2 characters.
  return text.size() - continuations;
}

std::uint64_t count_feeds(std::string_view text) {
  // Counted as the characters are: short lines would stop a search for the
  // next feed every few bytes.
  return count_marked(
      text, [](Lanes v) { return byte_words::ones_where_byte(v, '\n'); }, [](char c) { return c == '\n'; });
}

std::size_t advance_chars(std::string_view text, std::size_t from, std::uint64_t n) {
  // The byte of the (n + 1)-th character start from `from` on, or the end:
  // while the start lies further on, a block of bytes at a time, then eight
  // bytes, then one.
  constexpr std::size_t kBlock = 16 * sizeof(Lanes);
  const std::size_t size = text.size();
  std::size_t i = from;
  std::uint64_t left = n;
  // A block holds at most kBlock character starts, so with that many left it cannot contain the
  // start looked for.
  while (i + kBlock <= size && left >= kBlock) {
    Lanes lanes{};
    for (std::size_t k = 0; k < kBlock; k += sizeof(Lanes))
      lanes += byte_words::continuation_lanes(byte_words::load_lanes(text.data() + i + k));
    const std::uint64_t starts = kBlock - byte_words::lane_sum(lanes);
    if (starts > left) break;
    left -= starts;
    i += kBlock;
  }
  while (i + 8 <= size) {
    const int starts = byte_words::starts_in(load(text.data() + i));
    // A word with exactly `left` starts is still taken. The walk then goes on with left at 0, past
    // the remaining bytes of the last character, to the next start.
    if (static_cast<std::uint64_t>(starts) > left) break;
    left -= static_cast<std::uint64_t>(starts);
    i += 8;
  }
  for (; i < size; ++i) {
    if (is_continuation_byte(text[i])) continue;
    // Tested at a start byte, so the result lies on a character boundary. For "éb" and n = 1, the
    // first byte of é brings left to 0, its second is skipped, and offset 2 is returned.
    if (left == 0) break;
    --left;
  }
  return i;
}

std::size_t TextOp::memory_bytes() const {
  std::size_t bytes = sizeof(TextOp) + parts_.capacity() * sizeof(TextPart);
  // A short text lies inside the string object, which sizeof(TextPart) has already counted; a
  // larger capacity means a buffer of its own.
  for (const TextPart& p : parts_)
    if (p.text.capacity() > std::string().capacity()) bytes += p.text.capacity();
  return bytes;
}

// Neighbouring retains are merged by the builder, so an edit without changes cannot hold two of
// them.
bool TextOp::only_retains() const { return parts_.empty() || (parts_.size() == 1 && parts_[0].kind == Kind::Retain); }

TextOp& TextOp::retain(std::uint64_t n) {
  if (n == 0) return *this;
  base_len_ += n;
  target_len_ += n;
  // retain(2).retain(3) leaves one part of 5.
  if (!parts_.empty() && parts_.back().kind == Kind::Retain) parts_.back().n += n;
  else parts_.push_back({Kind::Retain, n, {}});
  return *this;
}

TextOp& TextOp::erase(std::uint64_t n) {
  if (n == 0) return *this;
  // Removed characters belong to the old text alone, so target_len_ stays as it is.
  base_len_ += n;
  if (!parts_.empty() && parts_.back().kind == Kind::Delete) parts_.back().n += n;
  else parts_.push_back({Kind::Delete, n, {}});
  return *this;
}

TextOp& TextOp::insert(std::string_view s) { return insert_counted(s, count_chars(s)); }

// `chars` must equal count_chars(s), since it goes into the part and target_len_ as given. Callers
// that already know the number avoid a second count.
TextOp& TextOp::insert_counted(std::string_view s, std::uint64_t chars) {
  if (s.empty()) return *this;
  target_len_ += chars;
  const std::size_t count = parts_.size();
  if (count == 0 || parts_.back().kind == Kind::Retain) {
    parts_.push_back({Kind::Insert, chars, std::string(s)});
  } else if (parts_.back().kind == Kind::Insert) {
    parts_.back().text.append(s);
    parts_.back().n += chars;
  } else if (count >= 2 && parts_[count - 2].kind == Kind::Insert) {
    // The list ends in Insert, Delete, so the new text joins that Insert: insert "a", erase 1,
    // insert "b" becomes Insert "ab", Delete 1.
    parts_[count - 2].text.append(s);
    parts_[count - 2].n += chars;
  } else {
    // An insertion next to a removal is always written in front of it.
    parts_.insert(parts_.end() - 1, TextPart{Kind::Insert, chars, std::string(s)});
  }
  return *this;
}

// Built part by part, not copied, so that the kept ends merge with retains of `inner`: before = 3
// and a leading Retain 2 give one Retain 5.
TextOp within_text(std::uint64_t before, const TextOp& inner, std::uint64_t after) {
  TextOp op;
  op.retain(before);
  for (const TextPart& part : inner.parts()) {
    if (part.kind == Kind::Retain) op.retain(part.n);
    else if (part.kind == Kind::Delete) op.erase(part.n);
    else op.insert_counted(part.text, part.n);
  }
  op.retain(after);
  return op;
}

TextOp replacing(std::uint64_t length, std::uint64_t from, std::uint64_t to, std::string_view with) {
  // The lower bound is limited to `length` because std::clamp needs its bounds in order. A `to`
  // before `from` becomes an empty range: length 10, from 8, to 5 gives 8 for both, a plain
  // insertion at 8.
  to = std::clamp(to, std::min(from, length), length);
  from = std::min(from, to);
  TextOp op;
  op.retain(from).erase(to - from).insert(with).retain(length - to);
  return op;
}

// Reads a list such as [3, "ab", -2]: keep 3 characters, insert "ab", remove 2. The number of
// parts is checked on the list as received, before neighbours merge.
Result<TextOp> parse_text_op(const json::Value& value) {
  if (!value.is_array()) return fail("an edit is a list");
  if (value.size() > kTextOpMaxParts) return fail("an edit with too many parts");
  TextOp op;
  std::uint64_t inserted = 0;
  for (const json::Value& item : value.items()) {
    if (item.is_string()) {
      const std::string_view s = item.as_string();
      // Summed over the whole edit, so many short strings count against the limit together.
      inserted += count_chars(s);
      if (inserted > kTextOpMaxInserted) return fail("an edit that inserts over 1 MiB");
      op.insert(s);
      continue;
    }
    const json::Number n = item.number();
    const bool positive = item.kind() == json::Kind::PosInt;
    if (!(positive && n.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) &&
        item.kind() != json::Kind::NegInt) {
      return fail("an edit part is a number or a string");
    }
    // The magnitude of a negative value, computed without overflowing at the lowest one.
    const std::uint64_t magnitude = positive ? n.u : 0 - static_cast<std::uint64_t>(n.i);
    // With at most 20'000 parts of at most 2^30 characters, the length sums stay below 2^45 and
    // cannot overflow.
    if (magnitude == 0 || magnitude > kTextOpMaxRun) return fail("a part of length 0 or too long");
    if (positive) op.retain(magnitude);
    else op.erase(magnitude);
  }
  return op;
}

// Writes the form that parse_text_op reads, a removal as a negative number. The parser's limits
// are not applied here.
json::Value text_op_to_json(const TextOp& op) {
  json::Value out = json::Value::array();
  for (const TextPart& part : op.parts()) {
    switch (part.kind) {
      case Kind::Retain: out.push_back(json::Value(part.n)); break;
      case Kind::Delete: out.push_back(json::Value(-static_cast<std::int64_t>(part.n))); break;
      case Kind::Insert: out.push_back(json::Value(part.text)); break;
    }
  }
  return out;
}

Result<std::string> apply_text_op(const TextOp& op, std::string_view text) {
  const std::uint64_t chars = count_chars(text);
  // base_len is the sum of all kept and removed characters, so once it matches, the parts end
  // exactly at the text's end and no tail is left to copy after the loop.
  if (chars != op.base_len()) return fail("the edit is for " + std::to_string(op.base_len()) + " chars, the text has " + std::to_string(chars));
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const TextPart& part : op.parts()) {
    switch (part.kind) {
      case Kind::Retain: {
        const std::size_t end = advance_chars(text, at, part.n);
        out.append(text.substr(at, end - at));
        at = end;
        break;
      }
      case Kind::Delete: at = advance_chars(text, at, part.n); break;
      // `at` is a place in the old text, which an insertion does not use up.
      case Kind::Insert: out.append(part.text); break;
    }
  }
  return out;
}

// Finds a single changed stretch between a common prefix and suffix. Two changes far apart
// therefore become one replacement that also covers the equal text between them.
TextOp diff_to_text_op(std::string_view a, std::string_view b) {
  // Compared byte by byte and moved back to character starts, which for
  // UTF-8 texts gives the characters' common prefix and suffix.
  const std::size_t na = a.size(), nb = b.size();
  // "é" and "è" share their first byte, so p reaches 1 and is moved back to 0; the character is
  // then replaced whole.
  std::size_t p = 0;
  const std::size_t limit = std::min(na, nb);
  while (p + 8 <= limit && load(a.data() + p) == load(b.data() + p)) p += 8;
  while (p < limit && a[p] == b[p]) ++p;
  while (p > 0 && ((p < na && is_continuation_byte(a[p])) || (p < nb && is_continuation_byte(b[p])))) --p;
  // The suffix may not reach into the prefix, so p + s stays within the shorter text. From "aa" to
  // "aaa", p is 2 and s stays 0, which leaves one inserted "a".
  std::size_t s = 0;
  while (p + s + 8 <= limit && load(a.data() + na - s - 8) == load(b.data() + nb - s - 8)) s += 8;
  while (p + s < na && p + s < nb && a[na - 1 - s] == b[nb - 1 - s]) ++s;
  while (s > 0 && ((na - s < na && is_continuation_byte(a[na - s])) || (nb - s < nb && is_continuation_byte(b[nb - s])))) --s;
  TextOp op;
  op.retain(count_chars(a.substr(0, p)));
  op.erase(count_chars(a.substr(p, na - p - s)));
  op.insert(b.substr(p, nb - p - s));
  op.retain(count_chars(a.substr(na - s)));
  return op;
}

// A position in a part list: the current part and how much of it is used.
struct TextOpWalk {
  // A reference to the edit's own list, which must outlive the walk and stay unchanged during it.
  const std::vector<TextPart>& parts;
  std::size_t index = 0;
  std::uint64_t used = 0;     // characters of the current part already taken
  std::size_t used_bytes = 0; // the same, in bytes of an Insert's text

  bool done() const { return index >= parts.size(); }
  // This and the methods below read parts[index], so done() must be false when they are called.
  Kind kind() const { return parts[index].kind; }
  std::uint64_t left() const { return parts[index].n - used; }
  std::string_view rest_text() const { return std::string_view(parts[index].text).substr(used_bytes); }
  // Takes `n` characters of the current part; for an Insert, returns their text.
  std::string_view take(std::uint64_t n) {
    std::string_view taken;
    const TextPart& part = parts[index];
    if (part.kind == Kind::Insert) {
      const std::string_view rest = rest_text();
      const std::size_t bytes = advance_chars(rest, 0, n);
      taken = rest.substr(0, bytes);
      // Kept beside `used` so that the next take starts at the right byte without counting the
      // text again.
      used_bytes += bytes;
    }
    used += n;
    // Moving on as soon as a part is used up keeps left() above 0 for the current part, so each
    // round of the loops below makes progress.
    if (used >= part.n) {
      ++index;
      used = 0;
      used_bytes = 0;
    }
    // Still valid after the step to the next part, as it points into the part's own string.
    return taken;
  }
  // TextOpWalk is a friend of TextOp; compose and transform are not, and reach insert_counted
  // through this.
  static void insert(TextOp& op, std::string_view s, std::uint64_t chars) { op.insert_counted(s, chars); }
};

Result<TextOp> compose_text_ops(const TextOp& a, const TextOp& b) {
  if (a.target_len() != b.base_len()) return fail("edits that do not follow each other");
  TextOp out;
  TextOpWalk x{a.parts()}, y{b.parts()};
  while (true) {
    if (x.done() && y.done()) break;
    // What a removes is not in the text b was made on, so it is written without consuming anything
    // of b.
    if (!x.done() && x.kind() == Kind::Delete) {
      out.erase(x.left());
      x.take(x.left());
      continue;
    }
    // b's insertion likewise uses nothing of a's result.
    if (!y.done() && y.kind() == Kind::Insert) {
      const std::uint64_t n = y.left();
      TextOpWalk::insert(out, y.take(n), n);
      continue;
    }
    if (x.done() || y.done()) return fail("edits of different lengths");
    // Here a keeps or inserts and b keeps or removes. Both runs are measured in a's result, so the
    // shorter one sets the step.
    const std::uint64_t m = std::min(x.left(), y.left());
    const Kind xk = x.kind(), yk = y.kind();
    if (xk == Kind::Retain && yk == Kind::Retain) {
      out.retain(m);
      x.take(m);
    } else if (xk == Kind::Insert && yk == Kind::Delete) {
      // Inserted by a and removed by b, so nothing is written: insert "abc" followed by erase 1,
      // retain 2 composes to insert "bc".
      x.take(m);
    } else if (xk == Kind::Insert && yk == Kind::Retain) {
      TextOpWalk::insert(out, x.take(m), m);
    } else {  // Retain against Delete
      out.erase(m);
      x.take(m);
    }
    y.take(m);
  }
  return out;
}

Result<std::pair<TextOp, TextOp>> transform_text_ops(const TextOp& a, const TextOp& b) {
  if (a.base_len() != b.base_len()) return fail("edits of different texts");
  TextOp ap, bp;
  TextOpWalk x{a.parts()}, y{b.parts()};
  while (true) {
    if (x.done() && y.done()) break;
    // a's insertion is tested first, which settles ties. If a inserts "x" and b inserts "y" at 0,
    // a' is insert "x", retain 1 and b' is retain 1, insert "y"; both orders give "xy".
    if (!x.done() && x.kind() == Kind::Insert) {
      const std::uint64_t n = x.left();
      TextOpWalk::insert(ap, x.take(n), n);
      // b' runs on a's result, so it has to step over the text a put there.
      bp.retain(n);
      continue;
    }
    if (!y.done() && y.kind() == Kind::Insert) {
      const std::uint64_t n = y.left();
      ap.retain(n);
      TextOpWalk::insert(bp, y.take(n), n);
      continue;
    }
    if (x.done() || y.done()) return fail("edits of different lengths");
    const std::uint64_t m = std::min(x.left(), y.left());
    const Kind xk = x.kind(), yk = y.kind();
    if (xk == Kind::Retain && yk == Kind::Retain) {
      ap.retain(m);
      bp.retain(m);
    } else if (xk == Kind::Delete && yk == Kind::Retain) {
      // b' gets no part for these characters, as they are already gone from a's result.
      ap.erase(m);
    } else if (xk == Kind::Retain && yk == Kind::Delete) {
      bp.erase(m);
    }  // both removed the same characters: nothing
    x.take(m);
    y.take(m);
  }
  return std::pair{std::move(ap), std::move(bp)};
}

std::uint64_t map_position(const TextOp& op, std::uint64_t x) {
  // Compared with the old position throughout: an insertion in front of a
  // removal must not push the walk past where the position was.
  std::uint64_t consumed = 0;
  std::uint64_t moved = x;
  for (const TextPart& part : op.parts()) {
    // Leaves the loop before an insertion that stands exactly at x, so the position stays in front
    // of it.
    if (consumed >= x) break;
    switch (part.kind) {
      case Kind::Retain: consumed += part.n; break;
      case Kind::Delete:
        // Removed characters pull the position back just as far as they lie in front of it: x = 5
        // with Retain 3, Delete 4 gives 5 - min(4, 2) = 3, the removal's start.
        moved -= std::min(part.n, x - consumed);
        consumed += part.n;
        break;
      case Kind::Insert: moved += part.n; break;
    }
  }
  return moved;
}

}  // namespace hv::code
