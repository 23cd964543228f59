// string.find, string.match, string.gmatch and string.gsub.
//
// A pattern is compiled into a list of items (a byte, a character class or
// set with its repetition, a capture boundary, %b, %f, a back reference, the
// end anchor), which a loop then matches against the subject. Choices still
// open (how many characters a repetition takes, whether an optional item
// matched) and capture changes go on an explicit stack, so failing resumes
// at the latest choice without any recursion on the thread's stack. Every
// step is counted and charged to the script's budget: a pattern such as
// ".-.-.-.-.-x" backtracks for hours over a few dozen characters, and the
// interrupt callback must be able to end it like any loop.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "luau/runtime/library.h"
#include "luau/text/number_text.h"

namespace hv::luau {
namespace {

constexpr int kMaxCaptures = 32;
// Open choices and capture changes held at once; beyond this a pattern is
// "too complex" (the limit Luau's recursive matcher has).
constexpr int kMaxPending = 200;
// Steps are charged in batches; one checkpoint stands for 16 steps.
constexpr size_t kBatch = 4096;
constexpr double kStepsPerCheckpoint = 16;
constexpr size_t kNoMatch = SIZE_MAX;

// ---- character classes ----------------------------------------------------------

// One bit per class letter, for every byte value.
enum ClassBit : uint16_t {
  kAlpha = 1 << 0,
  kControl = 1 << 1,
  kDigit = 1 << 2,
  kGraphic = 1 << 3,
  kLower = 1 << 4,
  kPunct = 1 << 5,
  kSpace = 1 << 6,
  kUpper = 1 << 7,
  kAlnum = 1 << 8,
  kHex = 1 << 9,
  kZero = 1 << 10,
};

// The classes of each byte, as in the "C" locale.
constexpr std::array<uint16_t, 256> make_class_table() {
  std::array<uint16_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    bool alpha = upper || lower;
    bool graphic = c > 32 && c < 127;
    uint16_t bits = 0;
    if (alpha) bits |= kAlpha;
    if (c < 32 || c == 127) bits |= kControl;
    if (digit) bits |= kDigit;
    if (graphic) bits |= kGraphic;
    if (lower) bits |= kLower;
    if (graphic && !alpha && !digit) bits |= kPunct;
    if (c == ' ' || (c >= '\t' && c <= '\r')) bits |= kSpace;
    if (upper) bits |= kUpper;
    if (alpha || digit) bits |= kAlnum;
    if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) bits |= kHex;
    if (c == 0) bits |= kZero;
    t[size_t(c)] = bits;
  }
  return t;
}
constexpr std::array<uint16_t, 256> kClasses = make_class_table();

// The class bit of a class letter (either case), or 0 when the letter names
// no class and stands for itself.
uint16_t class_of(unsigned char letter) {
  switch (letter | 0x20) {
    case 'a': return kAlpha;
    case 'c': return kControl;
    case 'd': return kDigit;
    case 'g': return kGraphic;
    case 'l': return kLower;
    case 'p': return kPunct;
    case 's': return kSpace;
    case 'u': return kUpper;
    case 'w': return kAlnum;
    case 'x': return kHex;
    case 'z': return kZero;
    default: return 0;
  }
}

struct ByteSet {
  uint64_t bits[4] = {};
  void add(unsigned char c) { bits[c >> 6] |= uint64_t(1) << (c & 63); }
  bool has(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
  void add(const ByteSet& other) {
    for (int w = 0; w < 4; ++w) bits[w] |= other.bits[w];
  }
};

// The bytes of a class letter (either case; upper case is the complement).
ByteSet class_set(uint16_t bits, bool complement) {
  ByteSet set;
  for (int b = 0; b < 256; ++b)
    if (((kClasses[size_t(b)] & bits) != 0) != complement) set.add(uint8_t(b));
  return set;
}

// ---- compiled patterns ----------------------------------------------------------

enum class Op : uint8_t {
  Byte,       // one given byte
  Any,        // any byte (.)
  Class,      // %a, %D, ...
  Set,        // [...]
  Open,       // ( starting capture `arg`
  Position,   // () capturing the position, as capture `arg`
  Close,      // )
  Balance,    // %bxy
  Frontier,   // %f[...]
  BackRef,    // %1 ... %9 (and %0, which refers to nothing)
  End,        // $ at the very end
};

enum class Repeat : uint8_t { Once, Optional, Greedy, GreedyOne, Lazy };

struct PatternItem {
  Op op;
  Repeat repeat = Repeat::Once;
  uint16_t arg = 0;   // the byte, class bits, capture slot, %b pair, reference digit
  uint32_t set = 0;   // Set, Frontier: index into the sets; Class: 1 when complemented
};

// A compiled pattern as the matcher reads it; it may live in a Program or
// in a block of the runtime's memory (gmatch keeps its own).
struct PatternView {
  const PatternItem* items = nullptr;
  size_t count = 0;
  const ByteSet* sets = nullptr;
};

// A list that keeps its first N elements in place: most patterns are
// short, and a call should not have to allocate for them.
template <class T, size_t N>
class ShortList {
 public:
  // The places are filled as elements arrive: a call's first step should
  // not be to clear room it will mostly not use.
  ShortList() {}
  void push_back(const T& v) {
    if (size_ < N) {
      local_[size_] = v;
    } else {
      if (size_ == N) more_.assign(local_, local_ + N);
      more_.push_back(v);
    }
    ++size_;
  }
  size_t size() const { return size_; }
  const T* data() const { return size_ <= N ? local_ : more_.data(); }

 private:
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  union {
    T local_[N];
  };
  std::vector<T> more_;
  size_t size_ = 0;
};

struct Program {
  ShortList<PatternItem, 32> items;
  ShortList<ByteSet, 4> sets;
  PatternView view() const { return {items.data(), items.size(), sets.data()}; }
};

[[noreturn]] void fail(lua_State* L, const char* message) {
  luaL_error(L, "%s", message);
  __builtin_unreachable();
}

// Reads the pattern text (without a leading anchor) into items. Faults in
// its form raise here, before anything is matched.
class Compiler {
 public:
  Compiler(lua_State* L, std::string_view text, Program& out) : L_(L), p_(text), out_(out) {}

  size_t work = 0;  // bytes examined, for the budget

  void run() {
    int captures = 0;
    while (at_ < p_.size()) {
      char c = p_[at_];
      if (c == '(') {
        if (captures == kMaxCaptures) fail(L_, "too many captures");
        bool position = at_ + 1 < p_.size() && p_[at_ + 1] == ')';
        emit({position ? Op::Position : Op::Open, Repeat::Once, uint16_t(captures++)});
        at_ += position ? 2 : 1;
        continue;
      }
      if (c == ')') {
        emit({Op::Close});
        ++at_;
        continue;
      }
      if (c == '$' && at_ + 1 == p_.size()) {
        emit({Op::End});
        ++at_;
        continue;
      }
      if (c == '%' && at_ + 1 < p_.size()) {
        char k = p_[at_ + 1];
        if (k == 'b') {
          if (at_ + 3 >= p_.size()) fail(L_, "malformed pattern (missing arguments to '%b')");
          emit({Op::Balance, Repeat::Once, uint16_t(uint8_t(p_[at_ + 2]) | uint8_t(p_[at_ + 3]) << 8)});
          at_ += 4;
          continue;
        }
        if (k == 'f') {
          at_ += 2;
          if (at_ >= p_.size() || p_[at_] != '[') fail(L_, "missing '[' after '%f' in pattern");
          PatternItem f{Op::Frontier};
          f.set = uint32_t(out_.sets.size());
          out_.sets.push_back(read_set());
          emit(f);
          continue;
        }
        if (k >= '0' && k <= '9') {
          emit({Op::BackRef, Repeat::Once, uint16_t(k - '0')});
          at_ += 2;
          continue;
        }
      }
      PatternItem single = read_single();
      if (at_ < p_.size()) {
        switch (p_[at_]) {
          case '?': single.repeat = Repeat::Optional; ++at_; break;
          case '*': single.repeat = Repeat::Greedy; ++at_; break;
          case '+': single.repeat = Repeat::GreedyOne; ++at_; break;
          case '-': single.repeat = Repeat::Lazy; ++at_; break;
          default: break;
        }
      }
      emit(single);
    }
  }

 private:
  void emit(PatternItem item) { out_.items.push_back(item); }

  // One character item: a byte, '.', a %class or a [set].
  PatternItem read_single() {
    char c = p_[at_];
    if (c == '.') {
      ++at_;
      return {Op::Any};
    }
    if (c == '%') {
      if (at_ + 1 >= p_.size()) fail(L_, "malformed pattern (ends with '%')");
      auto letter = uint8_t(p_[at_ + 1]);
      at_ += 2;
      if (uint16_t bits = class_of(letter)) {
        PatternItem item{Op::Class, Repeat::Once, bits};
        item.set = letter >= 'A' && letter <= 'Z';
        return item;
      }
      return {Op::Byte, Repeat::Once, letter};
    }
    if (c == '[') {
      PatternItem item{Op::Set};
      item.set = uint32_t(out_.sets.size());
      out_.sets.push_back(read_set());
      return item;
    }
    ++at_;
    return {Op::Byte, Repeat::Once, uint8_t(c)};
  }

  // A [set] at the reading position, made into the bytes it accepts.
  ByteSet read_set() {
    ++at_;  // '['
    bool negated = at_ < p_.size() && p_[at_] == '^';
    if (negated) ++at_;
    // Where the set ends: the first ']' after at least one member, escapes
    // skipped ("[]]" and "[%]]" hold a ']').
    size_t begin = at_, end = at_;
    do {
      if (end >= p_.size()) fail(L_, "malformed pattern (missing ']')");
      if (p_[end] == '%') {
        ++end;
        if (end >= p_.size()) fail(L_, "malformed pattern (missing ']')");
      }
      ++end;
    } while (end >= p_.size() || p_[end] != ']');
    at_ = end + 1;
    work += end - begin;

    ByteSet set;
    for (size_t i = begin; i < end;) {
      auto c = uint8_t(p_[i]);
      if (c == '%') {
        auto letter = uint8_t(p_[i + 1]);
        if (class_of(letter) != 0) {
          set.add(class_sets()[letter]);
        } else {
          set.add(letter);
        }
        i += 2;
      } else if (i + 2 < end && p_[i + 1] == '-') {
        for (int b = c; b <= uint8_t(p_[i + 2]); ++b) set.add(uint8_t(b));
        work += 16;
        i += 3;
      } else {
        set.add(c);
        ++i;
      }
    }
    if (negated)
      for (uint64_t& w : set.bits) w = ~w;
    return set;
  }

  // The sets of the class letters, made once, by letter.
  static const std::array<ByteSet, 256>& class_sets() {
    static const std::array<ByteSet, 256> sets = [] {
      std::array<ByteSet, 256> t{};
      for (int letter = 'A'; letter <= 'z'; ++letter)
        if (uint16_t bits = class_of(uint8_t(letter))) t[size_t(letter)] = class_set(bits, letter <= 'Z');
      return t;
    }();
    return sets;
  }

  lua_State* L_;
  std::string_view p_;
  size_t at_ = 0;
  Program& out_;
};

// ---- matching ----------------------------------------------------------------

constexpr ptrdiff_t kOpenCapture = -1;
constexpr ptrdiff_t kPositionCapture = -2;

// Only the captures below the matcher's level are ever read, and each is
// set when its opening is passed.
struct Capture {
  size_t start;
  ptrdiff_t len;
};

// A choice still open, or a capture change to undo, on the way back.
struct Pending {
  enum Kind : uint8_t { SkipOptional, FewerGreedy, MoreLazy, UndoOpen, UndoClose } kind;
  uint32_t item;
  size_t pos;    // SkipOptional: where to go on; FewerGreedy: where the run began; MoreLazy: its end now
  size_t count;  // FewerGreedy: bytes taken now; UndoClose: the capture
};

class Matcher {
 public:
  Matcher(lua_State* L, std::string_view subject, PatternView pattern) : L_(L), s_(subject), p_(pattern) {
    if (p_.count == 0) return;
    const PatternItem& it = p_.items[0];
    bool takes_one = it.repeat == Repeat::Once || it.repeat == Repeat::GreedyOne;
    // A pattern that starts with a plain byte can only match where that
    // byte is; one that starts with a class or set that must take a byte,
    // only where it accepts one. Searches skip ahead to such places.
    if (it.op == Op::Byte && it.repeat == Repeat::Once) first_ = it.arg;
    if ((it.op == Op::Class || it.op == Op::Set) && takes_one) lead_ = &it;
    // A pattern of one such item alone matches without the general
    // machinery: where it accepts, one byte or the whole run.
    bool one_byte = it.op == Op::Byte || it.op == Op::Class || it.op == Op::Set;
    if (p_.count == 1 && takes_one && one_byte) single_ = &it;
  }

  // Matches the whole pattern at `start`; the end of the match or kNoMatch.
  size_t match_at(size_t start) {
    level_ = 0;
    depth_ = 0;
    size_t pos = start;
    uint32_t pc = 0;
    for (;;) {
      if (pc == p_.count) return pos;
      step(1);
      const PatternItem& it = p_.items[pc];
      bool ok = true;
      switch (it.op) {
        case Op::Byte:
        case Op::Any:
        case Op::Class:
        case Op::Set:
          ok = single_item(it, pc, pos);
          break;
        case Op::Open:
        case Op::Position:
          push({Pending::UndoOpen, pc, 0, size_t(level_)});
          capture_[it.arg] = {pos, it.op == Op::Position ? kPositionCapture : kOpenCapture};
          level_ = it.arg + 1;
          ++pc;
          break;
        case Op::Close: {
          int open = innermost_open();
          if (open < 0) fail(L_, "invalid pattern capture");
          capture_[open].len = ptrdiff_t(pos - capture_[open].start);
          push({Pending::UndoClose, pc, 0, size_t(open)});
          ++pc;
          break;
        }
        case Op::Balance:
          ok = balance(it, pos);
          if (ok) ++pc;
          break;
        case Op::Frontier: {
          unsigned char before = pos == 0 ? 0 : uint8_t(s_[pos - 1]);
          unsigned char here = pos < s_.size() ? uint8_t(s_[pos]) : 0;
          const ByteSet& set = p_.sets[it.set];
          ok = !set.has(before) && set.has(here);
          if (ok) ++pc;
          break;
        }
        case Op::BackRef:
          ok = back_reference(it, pos);
          if (ok) ++pc;
          break;
        case Op::End:
          ok = pos == s_.size();
          if (ok) ++pc;
          break;
      }
      if (ok) continue;
      if (!resume(pc, pos)) return kNoMatch;
    }
  }

  // Finds the first match at or after `from` (only at `from` when
  // anchored); sets `start` and returns the end, or kNoMatch.
  size_t search(size_t from, bool anchored, size_t* start) {
    if (single_) return search_single(from, anchored, start);
    for (size_t at = from; at <= s_.size(); ++at) {
      if (!anchored) {
        if (first_ >= 0) {
          const void* hit = at < s_.size() ? std::memchr(s_.data() + at, first_, s_.size() - at) : nullptr;
          step((hit ? static_cast<const char*>(hit) - s_.data() - at : s_.size() - at) / 16);
          if (!hit) return kNoMatch;
          at = size_t(static_cast<const char*>(hit) - s_.data());
        } else if (lead_) {
          size_t n = skip_refused(*lead_, at);
          step((n - at) / 16);
          if (n == s_.size()) return kNoMatch;
          at = n;
        }
      }
      size_t end = match_at(at);
      if (end != kNoMatch) {
        *start = at;
        return end;
      }
      if (anchored) break;
    }
    return kNoMatch;
  }

  // Charges the steps counted since the last charge.
  void settle() {
    charge(L_, double(steps_) / kStepsPerCheckpoint);
    steps_ = 0;
  }

  void step(size_t n) {
    steps_ += n;
    if (steps_ >= kBatch) settle();
  }

  // Pushes capture `i` of the last match s[start, end); with no captures,
  // capture 0 is the whole match.
  void push_capture(int i, size_t start, size_t end) {
    if (i >= level_) {
      if (i != 0) fail(L_, "invalid capture index");
      lua_pushlstring(L_, s_.data() + start, end - start);
      return;
    }
    const Capture& c = capture_[i];
    if (c.len == kOpenCapture) fail(L_, "unfinished capture");
    if (c.len == kPositionCapture) {
      lua_pushinteger(L_, lua_Integer(c.start + 1));
    } else {
      lua_pushlstring(L_, s_.data() + c.start, size_t(c.len));
    }
  }

  // Where capture `i` of the last match s[start, end) lies in the subject,
  // with push_capture's errors; a position capture has no text and gives
  // its position (1-based) as `at` with a length of kNoMatch instead.
  void capture_span(int i, size_t start, size_t end, size_t* at, size_t* len) {
    if (i >= level_) {
      if (i != 0) fail(L_, "invalid capture index");
      *at = start;
      *len = end - start;
      return;
    }
    const Capture& c = capture_[i];
    if (c.len == kOpenCapture) fail(L_, "unfinished capture");
    if (c.len == kPositionCapture) {
      *at = c.start + 1;
      *len = kNoMatch;
      return;
    }
    *at = c.start;
    *len = size_t(c.len);
  }

  // Pushes the captures, or the whole match when there are none and
  // `whole` is set; returns how many.
  int push_captures(size_t start, size_t end, bool whole) {
    int n = (level_ == 0 && whole) ? 1 : level_;
    luaL_checkstack(L_, n, "too many captures");
    for (int i = 0; i < n; ++i) push_capture(i, start, end);
    return n;
  }

 private:
  // search() for a pattern of one item that takes one byte or a run, with
  // the same steps counted.
  size_t search_single(size_t from, bool anchored, size_t* start) {
    const PatternItem& it = *single_;
    size_t at = from;
    if (!anchored) {
      if (it.op == Op::Byte) {
        const void* hit = at < s_.size() ? std::memchr(s_.data() + at, it.arg, s_.size() - at) : nullptr;
        at = hit ? size_t(static_cast<const char*>(hit) - s_.data()) : s_.size();
      } else {
        at = skip_refused(it, at);
      }
      step((at - from) / 16);
    }
    step(1);
    if (at >= s_.size() || !accepts(it, uint8_t(s_[at]))) return kNoMatch;
    size_t end = at + 1;
    if (it.repeat == Repeat::GreedyOne) {
      size_t n = run_length(it, at);
      step(n);
      end = at + n;
    }
    *start = at;
    return end;
  }

  bool accepts(const PatternItem& it, unsigned char c) const {
    switch (it.op) {
      case Op::Byte: return c == it.arg;
      case Op::Any: return true;
      case Op::Class: return ((kClasses[c] & it.arg) != 0) != (it.set != 0);
      default: return p_.sets[it.set].has(c);
    }
  }

  // The first position from `pos` on whose byte the item accepts, or the
  // end of the subject.
  size_t skip_refused(const PatternItem& it, size_t pos) const {
    size_t n = pos;
    if (it.op == Op::Class) {
      bool complement = it.set != 0;
      while (n < s_.size() && ((kClasses[uint8_t(s_[n])] & it.arg) != 0) == complement) ++n;
    } else {
      const ByteSet& set = p_.sets[it.set];
      while (n < s_.size() && !set.has(uint8_t(s_[n]))) ++n;
    }
    return n;
  }

  // How many bytes from `pos` on the item accepts.
  size_t run_length(const PatternItem& it, size_t pos) const {
    size_t n = pos;
    if (it.op == Op::Any) {
      n = s_.size();
    } else if (it.op == Op::Byte) {
      while (n < s_.size() && uint8_t(s_[n]) == it.arg) ++n;
    } else if (it.op == Op::Class) {
      bool complement = it.set != 0;
      while (n < s_.size() && ((kClasses[uint8_t(s_[n])] & it.arg) != 0) != complement) ++n;
    } else {
      const ByteSet& set = p_.sets[it.set];
      while (n < s_.size() && set.has(uint8_t(s_[n]))) ++n;
    }
    return n - pos;
  }

  bool single_item(const PatternItem& it, uint32_t& pc, size_t& pos) {
    bool here = pos < s_.size() && accepts(it, uint8_t(s_[pos]));
    switch (it.repeat) {
      case Repeat::Once:
        if (!here) return false;
        ++pos;
        break;
      case Repeat::Optional:
        if (here) {
          push({Pending::SkipOptional, pc + 1, pos, 0});
          ++pos;
        }
        break;
      case Repeat::Greedy:
      case Repeat::GreedyOne: {
        if (!here) {
          if (it.repeat == Repeat::GreedyOne) return false;
          break;
        }
        size_t n = run_length(it, pos);
        step(n);
        // Longest first; each failure after it gives one byte back.
        push({Pending::FewerGreedy, pc, pos, n});
        pos += n;
        break;
      }
      case Repeat::Lazy:
        // Shortest first; each failure after it takes one byte more.
        push({Pending::MoreLazy, pc, pos, 0});
        break;
    }
    ++pc;
    return true;
  }

  // Goes back to the latest open choice, undoing capture changes on the
  // way; false when none is left.
  bool resume(uint32_t& pc, size_t& pos) {
    while (depth_ > 0) {
      Pending& top = pending_[depth_ - 1];
      step(1);
      switch (top.kind) {
        case Pending::SkipOptional:
          pc = top.item;
          pos = top.pos;
          --depth_;
          return true;
        case Pending::FewerGreedy: {
          size_t least = p_.items[top.item].repeat == Repeat::GreedyOne ? 1 : 0;
          if (top.count > least) {
            --top.count;
            pc = top.item + 1;
            pos = top.pos + top.count;
            return true;
          }
          --depth_;
          break;
        }
        case Pending::MoreLazy:
          if (top.pos < s_.size() && accepts(p_.items[top.item], uint8_t(s_[top.pos]))) {
            ++top.pos;
            pc = top.item + 1;
            pos = top.pos;
            return true;
          }
          --depth_;
          break;
        case Pending::UndoOpen:
          level_ = int(top.count);
          --depth_;
          break;
        case Pending::UndoClose:
          capture_[top.count].len = kOpenCapture;
          --depth_;
          break;
      }
    }
    return false;
  }

  void push(Pending p) {
    if (depth_ == kMaxPending) fail(L_, "pattern too complex");
    pending_[depth_++] = p;
  }

  int innermost_open() const {
    for (int i = level_ - 1; i >= 0; --i)
      if (capture_[i].len == kOpenCapture) return i;
    return -1;
  }

  bool balance(const PatternItem& it, size_t& pos) {
    auto open = uint8_t(it.arg & 0xFF), close = uint8_t(it.arg >> 8);
    if (pos >= s_.size() || uint8_t(s_[pos]) != open) return false;
    int depth = 1;
    for (size_t i = pos + 1; i < s_.size(); ++i) {
      auto c = uint8_t(s_[i]);
      // The closing byte is looked for first: "%bxx" pairs like quotes.
      if (c == close) {
        if (--depth == 0) {
          step(i - pos);
          pos = i + 1;
          return true;
        }
      } else if (c == open) {
        ++depth;
      }
    }
    step(s_.size() - pos);
    return false;
  }

  bool back_reference(const PatternItem& it, size_t& pos) {
    int i = int(it.arg) - 1;
    if (i < 0 || i >= level_ || capture_[i].len == kOpenCapture) fail(L_, "invalid capture index");
    // A position capture holds no text: nothing can repeat it.
    if (capture_[i].len == kPositionCapture) return false;
    auto len = size_t(capture_[i].len);
    step(len / 64);
    if (s_.size() - pos < len || std::memcmp(s_.data() + capture_[i].start, s_.data() + pos, len) != 0) return false;
    pos += len;
    return true;
  }

  lua_State* L_;
  std::string_view s_;
  PatternView p_;
  int first_ = -1;                // the byte every match starts with, if one
  const PatternItem* lead_ = nullptr;    // the class or set every match starts with, if one
  const PatternItem* single_ = nullptr;  // the whole pattern, when it is one such item
  int level_ = 0;  // captures opened so far
  int depth_ = 0;  // pending entries in use
  size_t steps_ = 0;
  Capture capture_[kMaxCaptures];
  Pending pending_[kMaxPending];
};

// ---- the library functions ----------------------------------------------------

// A pattern split into its anchor and its compiled items. Compiling
// charges the work, and the program's memory (outside the runtime's
// allocator) counts against the limit.
struct Compiled {
  bool anchored = false;
  Program program;
};

void compile(lua_State* L, std::string_view text, bool anchor_allowed, Compiled& out) {
  out.anchored = anchor_allowed && !text.empty() && text[0] == '^';
  if (out.anchored) text.remove_prefix(1);
  // At most one item per byte, one set per three.
  check_room(L, text.size() * (sizeof(PatternItem) + sizeof(ByteSet) / 3));
  Compiler c(L, text, out.program);
  c.run();
  charge(L, double(text.size() + c.work) / (kStepsPerCheckpoint * 16));
}

}  // namespace

// Patterns compiled lately, by their text: scripts mostly match the same
// few constant patterns against many subjects, and compiling one took about
// as long as matching it. Long patterns are compiled every time, so the
// store stays small. Only this file sees its layout, so holding file-local
// types is safe; a unity build, which includes this file, would warn of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct PatternCache {
  static constexpr size_t kSlots = 64;
  static constexpr size_t kLongest = 128;
  struct Slot {
    bool used = false;
    bool anchor_allowed = false;
    uint64_t last_use = 0;
    std::string text;
    Compiled compiled;
  };
  Slot slots[kSlots];
  uint64_t uses = 0;
};
#pragma GCC diagnostic pop

namespace {

// The compiled form of pattern `text`: from the VM's store, or compiled
// into `scratch`. The result stays valid until the next pattern is
// compiled in this VM, so callers that run script code while matching
// (gsub's replacement functions) take a copy.
const Compiled& compiled(lua_State* L, std::string_view text, bool anchor_allowed, Compiled& scratch) {
  if (text.size() > PatternCache::kLongest) {
    compile(L, text, anchor_allowed, scratch);
    return scratch;
  }
  VmState& vs = state_of(L);
  if (!vs.patterns) vs.patterns = std::make_shared<PatternCache>();
  // The runtime keeps one copy of each string, so the text's address picks
  // its pair of slots; the text itself decides whether a slot holds it.
  // Each pair keeps the two patterns of it used last.
  uint64_t h = (uint64_t(uintptr_t(text.data())) ^ uint64_t(anchor_allowed)) * 0x9E3779B97F4A7C15ull;
  PatternCache::Slot* pair = &vs.patterns->slots[(h >> 59) * 2];
  uint64_t now = ++vs.patterns->uses;
  for (int i = 0; i < 2; ++i) {
    PatternCache::Slot& slot = pair[i];
    if (slot.used && slot.anchor_allowed == anchor_allowed && slot.text == text) {
      slot.last_use = now;
      return slot.compiled;
    }
  }
  compile(L, text, anchor_allowed, scratch);  // raises for a faulty pattern, leaving the slots as they were
  PatternCache::Slot& slot = pair[0].last_use <= pair[1].last_use ? pair[0] : pair[1];
  slot.used = false;
  slot.text.assign(text);
  slot.compiled = scratch;
  slot.anchor_allowed = anchor_allowed;
  slot.last_use = now;
  slot.used = true;
  return slot.compiled;
}

// Where a search starts: a 1-based position, negative from the end, 0
// meaning 1; positions past the end stay there.
size_t start_arg(lua_State* L, int arg, size_t len) {
  lua_Integer init = opt_int_arg(L, arg, 1);
  if (init < 0) {
    init += lua_Integer(len) + 1;
    if (init < 1) init = 1;
  } else if (init == 0) {
    init = 1;
  }
  return size_t(init - 1);
}

// Texts with none of these search as they are.
bool has_specials(std::string_view p) { return p.find_first_of("^$*+?.([%-", 0, 10) != std::string_view::npos; }

int find_or_match(lua_State* L, bool find) {
  std::string_view s = text_arg(L, 1);
  std::string_view p = text_arg(L, 2);
  size_t from = start_arg(L, 3, s.size());
  if (from > s.size()) {
    lua_pushnil(L);
    return 1;
  }
  if (find && (lua_toboolean(L, 4) || !has_specials(p))) {
    charge(L, double(s.size() - from) / kCopiedBytesPerCheckpoint);
    size_t at = s.find(p, from);
    if (at == std::string_view::npos) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushinteger(L, lua_Integer(at + 1));
    lua_pushinteger(L, lua_Integer(at + p.size()));
    return 2;
  }
  Compiled scratch;
  const Compiled& c = compiled(L, p, true, scratch);
  Matcher m(L, s, c.program.view());
  size_t start = 0;
  size_t end = m.search(from, c.anchored, &start);
  m.settle();
  if (end == kNoMatch) {
    lua_pushnil(L);
    return 1;
  }
  if (!find) return m.push_captures(start, end, true);
  lua_pushinteger(L, lua_Integer(start + 1));
  lua_pushinteger(L, lua_Integer(end));
  return m.push_captures(start, end, false) + 2;
}

int s_find(lua_State* L) { return find_or_match(L, true); }
int s_match(lua_State* L) { return find_or_match(L, false); }

// gmatch keeps its compiled pattern in a block of the runtime's memory:
// a header with the next start offset, the items, then the sets.
struct StoredHeader {
  uint32_t items;
  uint32_t sets;
  int64_t next;  // where the next search starts; past the end when done
};

PatternView stored_view(void* block) {
  auto* h = static_cast<StoredHeader*>(block);
  auto* items = reinterpret_cast<const PatternItem*>(static_cast<char*>(block) + sizeof(StoredHeader));
  auto* sets = reinterpret_cast<const ByteSet*>(items + h->items);
  return {items, h->items, sets};
}

// (subject, state): the next match of a gmatch walk. The iterator scripts
// get is a script-level closure over these two that calls this one C
// function: compiled loops are specialised on the function they call, and
// a new C closure for every walk would make every walk compile anew.
int gmatch_step(lua_State* L) {
  std::string_view s = text_arg(L, 1);
  auto* h = static_cast<StoredHeader*>(lua_touserdata(L, 2));
  if (!h) luaL_argerror(L, 2, "gmatch state expected");
  if (h->next < 0 || size_t(h->next) > s.size()) return 0;
  Matcher m(L, s, stored_view(h));
  size_t start = 0;
  size_t end = m.search(size_t(h->next), false, &start);
  m.settle();
  if (end == kNoMatch) {
    h->next = int64_t(s.size()) + 1;
    return 0;
  }
  // An empty match moves on by one.
  h->next = int64_t(end == start ? end + 1 : end);
  return m.push_captures(start, end, true);
}

// The registry key of the script-level function that makes the iterator
// of a walk from (subject, state).
char gmatch_maker_key;

// (make): stores the maker of iterators; the runtime calls it once.
int gmatch_init(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_pushlightuserdata(L, &gmatch_maker_key);
  lua_pushvalue(L, 1);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 0;
}

// (subject, pattern): checks and compiles the pattern, then returns the
// iterator the maker makes for (subject, state).
int s_gmatch(lua_State* L) {
  luaL_checkstring(L, 1);
  std::string_view p = text_arg(L, 2);
  // A leading '^' is an ordinary byte here: an anchor would end the walk.
  // A copy: making the walk's state below allocates, and with it the
  // collector may run.
  Compiled scratch;
  Compiled c = compiled(L, p, false, scratch);
  size_t bytes =
      sizeof(StoredHeader) + c.program.items.size() * sizeof(PatternItem) + c.program.sets.size() * sizeof(ByteSet);
  lua_pushlightuserdata(L, &gmatch_maker_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, 1);
  void* block = lua_newuserdata(L, bytes);
  auto* h = static_cast<StoredHeader*>(block);
  h->items = uint32_t(c.program.items.size());
  h->sets = uint32_t(c.program.sets.size());
  h->next = 0;
  char* at = static_cast<char*>(block) + sizeof(StoredHeader);
  std::memcpy(at, c.program.items.data(), c.program.items.size() * sizeof(PatternItem));
  at += c.program.items.size() * sizeof(PatternItem);
  std::memcpy(at, c.program.sets.data(), c.program.sets.size() * sizeof(ByteSet));
  lua_call(L, 2, 1);
  return 1;
}

// gsub's output, kept within the memory limit as it grows (checked every
// few KiB, and before any long piece).
struct Output {
  lua_State* L;
  std::string text;
  size_t checked = 0;  // room was there for this much
  void add(std::string_view piece) {
    if (text.size() + piece.size() > checked) {
      check_room(L, text.size() + piece.size());
      checked = text.size() + piece.size() + 4096;
    }
    text.append(piece);
  }
};

// A replacement string read once into literal runs and capture numbers
// (-1 stands for the whole match), on first use: a faulty one raises only
// when something matched.
struct Template {
  struct Piece {
    int capture;  // -1: the literal run `text`; otherwise the capture digit
    std::string_view text;
  };
  std::vector<Piece> pieces;
  bool read = false;

  void parse(lua_State* L, std::string_view r) {
    read = true;
    size_t at = 0;
    while (at < r.size()) {
      size_t percent = r.find('%', at);
      if (percent != at) {
        size_t end = percent == std::string_view::npos ? r.size() : percent;
        pieces.push_back({-1, r.substr(at, end - at)});
        at = end;
        continue;
      }
      char k = at + 1 < r.size() ? r[at + 1] : '\0';
      if (k == '%') {
        pieces.push_back({-1, r.substr(at + 1, 1)});
      } else if (k >= '0' && k <= '9') {
        pieces.push_back({k - '0', {}});
      } else {
        fail(L, "invalid use of '%' in replacement string");
      }
      at += 2;
    }
  }
};

void add_value_text(lua_State* L, Output& out, int idx) {
  if (lua_type(L, idx) == LUA_TNUMBER) {
    std::string t;
    append_number_text(t, lua_tonumber(L, idx));
    out.add(t);
  } else {
    size_t len;
    const char* v = lua_tolstring(L, idx, &len);
    out.add({v, len});
  }
}

// Appends what replaces the match s[start, end).
void add_replacement(lua_State* L, Matcher& m, Output& out, std::string_view s, size_t start, size_t end,
                     int repl_type, Template& tmpl) {
  if (repl_type == LUA_TSTRING || repl_type == LUA_TNUMBER) {
    if (!tmpl.read) {
      if (repl_type == LUA_TNUMBER) {
        // The number's text, as Luau spells it.
        std::string t;
        append_number_text(t, lua_tonumber(L, 3));
        lua_pushlstring(L, t.data(), t.size());
        lua_replace(L, 3);
      }
      tmpl.parse(L, text_arg(L, 3));
    }
    for (const Template::Piece& piece : tmpl.pieces) {
      if (piece.capture < 0) {
        out.add(piece.text);
      } else if (piece.capture == 0) {
        out.add(s.substr(start, end - start));
      } else {
        // Copied straight from the subject: no string of the runtime's is
        // made for it.
        size_t at = 0, len = 0;
        m.capture_span(piece.capture - 1, start, end, &at, &len);
        if (len == kNoMatch) {
          std::string t;
          append_number_text(t, double(at));
          out.add(t);
        } else {
          out.add(s.substr(at, len));
        }
      }
    }
    return;
  }
  if (repl_type == LUA_TFUNCTION) {
    lua_pushvalue(L, 3);
    int n = m.push_captures(start, end, true);
    NativeDepth depth(L);
    lua_call(L, n, 1);
  } else {
    m.push_capture(0, start, end);
    NativeDepth depth(L);  // an __index function may call gsub again
    lua_gettable(L, 3);
  }
  int t = lua_type(L, -1);
  if (t == LUA_TNIL || (t == LUA_TBOOLEAN && !lua_toboolean(L, -1))) {
    out.add(s.substr(start, end - start));
  } else if (t == LUA_TNUMBER || t == LUA_TSTRING) {
    add_value_text(L, out, -1);
  } else {
    luaL_error(L, "invalid replacement value (a %s)", kind_name(kind_at(L, -1)).data());
  }
  lua_pop(L, 1);
}

int s_gsub(lua_State* L) {
  std::string_view s = text_arg(L, 1);
  std::string_view p = text_arg(L, 2);
  int repl_type = lua_type(L, 3);
  if (!(repl_type == LUA_TNUMBER || repl_type == LUA_TSTRING || repl_type == LUA_TTABLE ||
        repl_type == LUA_TFUNCTION))
    luaL_argerror(L, 3, "string/function/table expected");
  lua_Integer max_n = lua_isnoneornil(L, 4) ? lua_Integer(s.size()) + 1 : int_arg(L, 4);
  // A copy: replacement functions may compile patterns of their own.
  Compiled scratch;
  Compiled c = compiled(L, p, true, scratch);
  Matcher m(L, s, c.program.view());
  Output out{L, {}};
  Template tmpl;
  size_t at = 0;  // where the text not yet copied starts
  lua_Integer count = 0;
  while (count < max_n) {
    size_t start = 0;
    size_t end = m.search(at, c.anchored, &start);
    if (end == kNoMatch) break;
    out.add(s.substr(at, start - at));
    ++count;
    add_replacement(L, m, out, s, start, end, repl_type, tmpl);
    at = end;
    if (end == start) {
      // After an empty match the byte there stays, and the search goes on
      // past it.
      if (start == s.size()) break;
      out.add(s.substr(start, 1));
      at = start + 1;
    }
    if (c.anchored) break;
  }
  out.add(s.substr(at));
  m.settle();
  charge(L, double(out.text.size()) / kCopiedBytesPerCheckpoint);
  lua_pushlstring(L, out.text.data(), out.text.size());
  lua_pushinteger(L, count);
  return 2;
}

}  // namespace

void push_lib_pattern(lua_State* L) {
  lua_createtable(L, 0, 6);
  const std::pair<const char*, lua_CFunction> functions[] = {{"find", s_find},
                                                             {"match", s_match},
                                                             {"gmatch", s_gmatch},
                                                             {"gmatch_step", gmatch_step},
                                                             {"gmatch_init", gmatch_init},
                                                             {"gsub", s_gsub}};
  for (const auto& [name, fn] : functions) {
    lua_pushcfunction(L, fn);
    lua_setfield(L, -2, name);
  }
}

}  // namespace hv::luau
