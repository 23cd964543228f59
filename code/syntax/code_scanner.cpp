/*
 * Cuts source code into highlight runs one line at a time, left to right. scan_code tries the
 * constructs in a fixed order (comments, strings, attributes, numbers, words, then single
 * characters), and the first that fits takes its bytes. What stays open at the line's end, a
 * comment or a string, is returned as a LineState that has to be passed in with the next line.
 * Words are looked up in the language's lists through a WordIndex, and the runs go to a list or a
 * sink through a small callable.
 */
#include "code/syntax/code_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "code/text/unicode.h"

namespace hv::code {

namespace {

using Words = std::string_view;

// The order of words in these lists does not matter, but each array's size does: a size larger
// than the list would add empty words, and WordIndex reads the first byte of each word.
constexpr std::array<Words, 18> kLuauKeywords = {"and", "break",    "do",     "else", "elseif", "end",
                                                 "for", "function", "if",     "in",   "local",  "not",
                                                 "or",  "repeat",   "return", "then", "until",  "while"};
constexpr std::array<Words, 3> kLuauConstants = {"true", "false", "nil"};

constexpr std::array<Words, 24> kRhaiKeywords = {
    "let",    "const", "fn",  "if",    "else",   "while",  "loop", "for",     "in",   "break", "continue", "return",
    "switch", "throw", "try", "catch", "import", "export", "as",   "private", "this", "do",    "until",    "global"};
constexpr std::array<Words, 2> kTrueFalse = {"true", "false"};

constexpr std::array<Words, 37> kRustKeywords = {
    "as",     "async", "await", "break",  "const",  "continue", "crate", "dyn",    "else",   "enum",
    "extern", "fn",    "for",   "if",     "impl",   "in",       "let",   "loop",   "match",  "mod",
    "move",   "mut",   "pub",   "ref",    "return", "self",     "Self",  "static", "struct", "super",
    "trait",  "type",  "union", "unsafe", "use",    "where",    "while"};
constexpr std::array<Words, 17> kRustTypes = {"bool", "char", "str", "u8",  "u16",  "u32",   "u64", "u128", "usize",
                                              "i8",   "i16",  "i32", "i64", "i128", "isize", "f32", "f64"};

constexpr std::array<Words, 25> kGoKeywords = {
    "break", "case",   "chan",   "const",  "continue", "default", "defer",     "else", "fallthrough",
    "for",   "func",   "go",     "goto",   "if",       "import",  "interface", "map",  "package",
    "range", "return", "select", "struct", "switch",   "type",    "var"};
constexpr std::array<Words, 4> kGoConstants = {"true", "false", "nil", "iota"};
constexpr std::array<Words, 21> kGoTypes = {"any",     "bool", "byte",  "complex64", "complex128", "error",  "float32",
                                            "float64", "int",  "int8",  "int16",     "int32",      "int64",  "rune",
                                            "string",  "uint", "uint8", "uint16",    "uint32",     "uint64", "uintptr"};

constexpr std::array<Words, 32> kWgslKeywords = {
    "alias",      "break",    "case",      "const",   "const_assert", "continue", "continuing", "default",
    "diagnostic", "discard",  "else",      "enable",  "fn",           "for",      "if",         "let",
    "loop",       "override", "requires",  "return",  "struct",       "switch",   "var",        "while",
    "function",   "private",  "workgroup", "uniform", "storage",      "read",     "write",      "read_write"};
// clang-format off
constexpr std::array<Words, 35> kWgslTypes = {
    "bool", "f16", "f32", "i32", "u32", "vec2", "vec3", "vec4", "vec2f", "vec3f", "vec4f", "vec2i", "vec3i",
    "vec4i", "vec2u", "vec3u", "vec4u", "mat2x2", "mat3x3", "mat4x4", "mat2x2f", "mat3x3f", "mat4x4f", "array",
    "atomic", "ptr", "sampler", "sampler_comparison", "texture_2d", "texture_2d_array", "texture_3d",
    "texture_cube", "texture_depth_2d", "texture_depth_2d_array", "texture_storage_2d"};
// clang-format on

const std::array<LanguageRules, 5> kRules = {{
    {kLuauKeywords, kLuauConstants, {}, "--", false, false},
    {kRhaiKeywords, kTrueFalse, {}, "//", false, false},
    {kRustKeywords, kTrueFalse, kRustTypes, "//", true, false},
    {kGoKeywords, kGoConstants, kGoTypes, "//", false, false},
    {kWgslKeywords, kTrueFalse, kWgslTypes, "//", false, true},
}};

// The classes of the ASCII characters, one table lookup a character.
enum : uint8_t { kOperator = 1, kPunctuation = 2, kIdentStart = 4, kIdentChar = 8, kHex = 16 };
// One character can be in several classes: 'a' gets 4 + 8 + 16 = 28, '7' gets 8 + 16 = 24 and '_'
// gets 4 + 8 = 12.
constexpr std::array<uint8_t, 128> kAscii = [] {
  std::array<uint8_t, 128> t{};
  for (char c : std::string_view("+-*/%=<>!&|^?~")) t[static_cast<std::size_t>(c)] |= kOperator;
  for (char c : std::string_view("{}[]();,:.#")) t[static_cast<std::size_t>(c)] |= kPunctuation;
  for (int c = 0; c < 128; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (letter || c == '_') t[c] |= kIdentStart | kIdentChar;
    if (digit) t[c] |= kIdentChar;
    if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) t[c] |= kHex;
  }
  return t;
}();

constexpr bool ascii_has(char c, uint8_t cls) {
  // char may be signed, so the byte is made unsigned before it is compared and used as an index;
  // bytes of multi-byte characters are then in no class.
  const auto b = static_cast<unsigned char>(c);
  return b < 0x80 && (kAscii[b] & cls) != 0;
}
constexpr bool is_operator(char c) { return ascii_has(c, kOperator); }
constexpr bool is_punctuation(char c) { return ascii_has(c, kPunctuation); }
constexpr bool is_ascii_alnum(char c) { return ascii_has(c, kIdentChar) && c != '_'; }
constexpr bool is_hex(char c) { return ascii_has(c, kHex); }

// A word list with a quick refusal: most identifiers are in none of the
// lists, and their first byte or length already says so.
struct WordIndex {
  // A view of the caller's list, not a copy: the list has to outlive the index.
  std::span<const std::string_view> words;
  // One bit for each of 128 bytes over two integers: 'f' is 102, so it sets bit 38 of first[1].
  std::array<uint64_t, 2> first{};  // first bytes below 128 that begin a word
  uint64_t lengths = 0;             // lengths below 64 that a word has

  WordIndex() = default;
  explicit WordIndex(std::span<const std::string_view> list) : words(list) {
    for (std::string_view w : list) {
      const auto b = static_cast<unsigned char>(w[0]);
      first[b / 64] |= uint64_t{1} << (b % 64);
      // Lengths from 63 up share the top bit, which `contains` does not consult because it refuses
      // such words first.
      lengths |= uint64_t{1} << std::min<std::size_t>(w.size(), 63);
    }
  }
  // The word must not be empty, as its first byte is read without a test.
  bool contains(std::string_view word) const {
    const auto b = static_cast<unsigned char>(word[0]);
    // No Rust keyword begins with 'q' and none is longer than 8 bytes, so "queue" fails on its
    // first byte and "configuration" on its length, both without a walk through the list.
    if (b >= 128 || !(first[b / 64] >> (b % 64) & 1) || word.size() >= 63 || !(lengths >> word.size() & 1))
      return false;
    for (std::string_view w : words)
      if (w.size() == word.size() && w[0] == word[0] && std::memcmp(w.data(), word.data(), w.size()) == 0) return true;
    return false;
  }
};

struct RuleIndex {
  WordIndex keywords, constants, types;

  RuleIndex() = default;
  explicit RuleIndex(const LanguageRules& rules)
      : keywords(rules.keywords), constants(rules.constants), types(rules.types) {}
};

}  // namespace

// The enumerator's value is the index, so the order of kRules has to follow CodeLanguage.
// Languages past the table get null.
const LanguageRules* language_rules(CodeLanguage language) {
  const auto index = static_cast<std::size_t>(language);
  return index < kRules.size() ? &kRules[index] : nullptr;
}

// Digits are refused here but accepted by is_identifier_char, so a digit can continue a name but
// not begin one.
bool is_identifier_start(char32_t c) {
  if (c < 0x80) return (kAscii[c] & kIdentStart) != 0;
  return is_alphabetic(c);
}

bool is_identifier_char(char32_t c) {
  if (c < 0x80) return (kAscii[c] & kIdentChar) != 0;
  return is_alphabetic(c) || is_numeric(c);
}

// `from` is the first byte after the opening quote, or 0 on a line that continues a literal. The
// result holds the end, whether the literal goes on past the text, and whether a final backslash
// is the reason.
LiteralEnd literal_end(std::string_view text, std::size_t from, char quote, bool multi_line) {
  // Quote, backslash and line feed are single bytes that never occur inside
  // a multi-byte character, so the walk may go byte by byte.
  std::size_t i = from;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '\\') {
      // The backslash is the last byte, so it escapes the line feed that is not part of the text.
      // The literal stays open even when it is otherwise confined to one line.
      if (i + 1 >= n) return {n, true, true};
      // If the escaped character has several bytes, the walk lands inside it, where no byte can
      // equal a quote, a backslash or a line feed.
      i += 2;
      continue;
    }
    if (c == quote) return {i + 1, false, false};
    // The end is the line feed itself, not the byte after it, so the feed stays outside the
    // literal.
    if (c == '\n' && !multi_line) return {i, false, false};
    ++i;
  }
  // Without a closing quote a multi-line literal is open, while a single-line one simply ends with
  // the text.
  return {std::min(i, n), multi_line, false};
}

// `open` is the index of the opening quote; the result is the index after the closing one.
std::size_t string_end(std::string_view text, std::size_t open, char quote, bool multi_line) {
  return literal_end(text, open + 1, quote, multi_line).end;
}

namespace {

// The runs of a list, or of a sink.
struct ListOut {
  HighlightRuns& runs;
  void operator()(std::size_t start, std::size_t end, HighlightKind kind) { push_run(runs, start, end, kind); }
};
// string_runs also reports empty pieces, for example between two escapes in a row; they are
// dropped here so that the sink does not see them.
struct SinkOut {
  RunSink& sink;
  void operator()(std::size_t start, std::size_t end, HighlightKind kind) {
    if (end > start) sink.run(start, end, kind);
  }
};

// A literal's string and escape runs; with `escaped_end` its last byte is a
// backslash that escapes the line feed after the text.
template <class Out>
void string_runs(Out& runs, std::string_view text, std::size_t start, std::size_t end, bool raw,
                 bool escaped_end = false) {
  // A raw literal is one run: its backslashes get no escape runs.
  if (raw) {
    runs(start, end, HighlightKind::String);
    return;
  }
  std::size_t piece = start;
  std::size_t i = start;
  while (i < end) {
    if (text[i] != '\\' || i + 1 >= end) {
      // A backslash with nothing after it is plain string text unless literal_end found that it
      // escapes the line's feed.
      if (escaped_end && i + 1 == end && text[i] == '\\') {
        runs(piece, i, HighlightKind::String);
        runs(i, end, HighlightKind::Escape);
        return;
      }
      ++i;
      continue;
    }
    const char escaped = text[i + 1];
    // The character after the backslash is taken whole, so a multi-byte one is not cut in two, and
    // the escape cannot reach past the literal.
    std::size_t k = std::min(end, i + 1 + char_at(text, i + 1).len);
    if (escaped == 'x') {
      // At most two hex digits belong to the escape: in \x41b it covers \x41, and the b is string
      // text again.
      for (int n = 0; n < 2 && k < end && is_hex(text[k]); ++n) ++k;
    } else if (escaped == 'u' && k < end && text[k] == '{') {
      const std::size_t close = text.substr(0, end).find('}', k);
      if (close != std::string_view::npos) k = close + 1;
    }
    // For the six bytes "a\nb" with their quotes, the runs are string 0 to 2, escape 2 to 4 and,
    // after the loop, string 4 to 6.
    runs(piece, i, HighlightKind::String);
    runs(i, k, HighlightKind::Escape);
    piece = k;
    i = k;
  }
  runs(piece, end, HighlightKind::String);
}

// A literal from `start` to where literal_end found its end; a literal the
// line hands on says how it goes on.
template <class Out>
std::optional<LineState> literal_runs(Out& runs, std::string_view line, std::size_t start, const LiteralEnd& e,
                                      char quote, bool multi_line) {
  string_runs(runs, line, start, e.end, quote == '`', e.escaped);
  // An open literal hands its quote and multi_line to the next line, which needs both to find the
  // end.
  if (!e.open) return std::nullopt;
  return LineState{LineState::Mode::String, quote, multi_line, false, 0};
}

struct BlockEnd {
  std::size_t end = 0;
  uint16_t depth = 0;  // still open
};
BlockEnd block_comment_end(std::string_view line, std::size_t from, uint16_t depth) {
  std::size_t j = from;
  while (j < line.size() && depth > 0) {
    // On the last byte compare sees one character, which cannot equal a two-character mark, so no
    // bounds test is needed. Marks are skipped whole so that their bytes are not used twice.
    if (line.compare(j, 2, "/*") == 0) {
      ++depth;
      j += 2;
    } else if (line.compare(j, 2, "*/") == 0) {
      --depth;
      j += 2;
    } else {
      ++j;
    }
  }
  return {std::min(j, line.size()), depth};
}

}  // namespace

void push_string_runs(HighlightRuns& runs, std::string_view text, std::size_t start, std::size_t end, bool raw) {
  ListOut out{runs};
  string_runs(out, text, start, end, raw);
}

std::size_t number_end(std::string_view text, std::size_t start) {
  std::size_t i = start;
  while (i < text.size()) {
    const char c = text[i];
    if (is_ascii_alnum(c) || c == '_') {
      // Letters are taken without regard to the number's base, which covers prefixes and suffixes:
      // 0xFF and 10u32 are one number each.
      ++i;
    } else if ((c == '+' || c == '-') && i > start && (text[i - 1] == 'e' || text[i - 1] == 'E')) {
      // The sign belongs to the number just after an exponent letter: 1e-5 is one number, while
      // 1-5 stops before the minus.
      ++i;
    } else if (c == '.' && i + 1 < text.size() && is_ascii_digit(text[i + 1])) {
      // A dot needs a digit behind it, so the range 0..10 stops after the 0 and a method call on a
      // number stops before its dot.
      ++i;
    } else {
      break;
    }
  }
  return i;
}

// Returns `start` itself when no identifier character is there; callers compare the two to tell
// whether a name was found.
std::size_t identifier_end(std::string_view text, std::size_t start) {
  std::size_t i = start;
  while (i < text.size()) {
    if (ascii_has(text[i], kIdentChar)) {
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) break;
    const TextChar ch = char_at(text, i);
    if (!is_identifier_char(ch.c)) break;
    i += ch.len;
  }
  return i;
}

std::optional<HighlightKind> classify_capitalized(std::string_view word) {
  if (word.empty()) return std::nullopt;
  if (!is_uppercase(char_at(word, 0).c)) return std::nullopt;
  int letters = 0;
  bool lower = false;
  for (std::size_t i = 0; i < word.size();) {
    const TextChar ch = char_at(word, i);
    if (is_alphabetic(ch.c)) ++letters;
    lower = lower || is_lowercase(ch.c);
    i += ch.len;
  }
  // Underscores and digits are not letters here: "MAX_LEN" is a constant, "String" has lowercase
  // letters and is a type, and so is the single letter of "T" or "T1".
  if (letters <= 1 || lower) return HighlightKind::Type;
  return HighlightKind::Constant;
}

namespace {

// identifier_end with the ASCII letters taken here, in the scanner's loop.
inline std::size_t word_end(std::string_view text, std::size_t start) {
  std::size_t i = start;
  while (i < text.size() && ascii_has(text[i], kIdentChar)) ++i;
  // A first character that is not ASCII comes straight here. The caller has checked that it can
  // begin a name, so the result lies past `start` and the scan moves on.
  if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) return identifier_end(text, i);
  return i;
}

// `own` is storage lent by the caller: the returned reference may point into it and is good as
// long as it lives.
const RuleIndex& rule_index(const LanguageRules& rules, RuleIndex& own) {
  // Built once for each of the five tables; any other table gets its own
  // for this call.
  static const std::array<RuleIndex, 5> indices = [] {
    std::array<RuleIndex, 5> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = RuleIndex(kRules[i]);
    return out;
  }();
  // A built-in table is known by its address, not its content, so a copy of one is indexed again
  // on each call, which means for each line scanned.
  if (&rules >= kRules.data() && &rules < kRules.data() + kRules.size())
    return indices[static_cast<std::size_t>(&rules - kRules.data())];
  own = RuleIndex(rules);
  return own;
}

// The kind of a word: by the tables, a call or a dot before it, its capitals.
std::optional<HighlightKind> word_kind(std::string_view text, std::size_t i, std::size_t end, const RuleIndex& index,
                                       bool rust, bool was_after_dot) {
  const std::size_t n = text.size();
  const std::string_view word = text.substr(i, end - i);
  std::size_t k = end;
  while (k < n && (text[k] == ' ' || text[k] == '\t')) ++k;
  const bool call = k < n && text[k] == '(';
  // Tested before the word lists, so a field named like a keyword, as in x.type, is a property.
  // With a parenthesis after it, as in x.len(), the word goes on to the tests below.
  if (!call && was_after_dot) return HighlightKind::Property;
  if (index.keywords.contains(word)) return HighlightKind::Keyword;
  if (index.constants.contains(word)) return HighlightKind::Constant;
  // The mark has to touch the word and a bracket has to follow it: vec![ is a macro, while a!=b is
  // not.
  if (rust && end + 1 < n && text[end] == '!' && (text[end + 1] == '(' || text[end + 1] == '[' || text[end + 1] == '{'))
    return HighlightKind::Macro;
  if (index.types.contains(word)) return HighlightKind::Type;
  // In Rust a capitalized call such as Some(x) is a type; MAX(x) would classify as a constant and
  // so stays a function, as does a capitalized call in the other languages.
  if (call) return rust && classify_capitalized(word) == HighlightKind::Type ? HighlightKind::Type : HighlightKind::Function;
  return classify_capitalized(word);
}

// One line (without its feed), begun in the state the line before left.
template <class Out>
LineState scan_code(std::string_view text, const LanguageRules& rules, Out& runs, LineState in) {
  RuleIndex own;
  const RuleIndex& index = rule_index(rules, own);
  const std::size_t n = text.size();
  const bool rust = rules.rust_rules;
  // Block comments are tied to the "//" mark, so a language whose line comment is "--" has none.
  const bool block_comments = rules.line_comment == "//";
  std::size_t i = 0;
  if (in.mode == LineState::Mode::Comment) {
    const BlockEnd b = block_comment_end(text, 0, in.depth);
    runs(0, b.end, carried_kind(in));
    // The comment covers the whole line: its remaining depth and its doc flag go on to the next
    // one. Otherwise the scan resumes after the closing mark.
    if (b.depth > 0) return {LineState::Mode::Comment, 0, false, in.doc, b.depth};
    i = b.end;
  } else if (in.mode == LineState::Mode::String) {
    const LiteralEnd e = literal_end(text, 0, in.quote, in.multi_line);
    // A literal begun on an earlier line: its opening quote is there.
    string_runs(runs, text, 0, e.end, in.quote == '`', e.escaped);
    // Handed on unchanged, since the quote and multi_line stay the same for as long as the literal
    // lasts.
    if (e.open) return in;
    i = e.end;
  }
  bool after_dot = false;
  while (i < n) {
    const char b = text[i];
    if (b == ' ' || b == '\t') {
      after_dot = false;
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    // The flag holds for the one token right after a dot. It is cleared here for each token and
    // above for blanks, so in "a. b" the b is no property.
    const bool was_after_dot = after_dot;
    after_dot = false;

    if (!rules.line_comment.empty() && b == rules.line_comment[0] && rest.starts_with(rules.line_comment)) {
      // Three slashes make a doc comment but four do not, and "//!" does as well.
      const bool doc = rust && ((rest.starts_with("///") && !rest.starts_with("////")) || rest.starts_with("//!"));
      runs(i, n, doc ? HighlightKind::DocComment : HighlightKind::Comment);
      return {};
    }
    if (block_comments && b == '/' && rest.starts_with("/*")) {
      const bool doc = rust && ((rest.starts_with("/**") && !rest.starts_with("/**/")) || rest.starts_with("/*!"));
      const BlockEnd e = block_comment_end(text, i + 2, 1);
      runs(i, e.end, doc ? HighlightKind::DocComment : HighlightKind::Comment);
      if (e.depth > 0) return {LineState::Mode::Comment, 0, false, doc, e.depth};
      i = e.end;
      continue;
    }
    if (b == '"' || b == '`') {
      // Backtick literals, and double-quoted ones in Rust, may run over lines. Elsewhere a
      // double-quoted literal ends with its line unless a backslash is the last byte.
      const bool multi_line = b == '`' || rust;
      const LiteralEnd e = literal_end(text, i + 1, b, multi_line);
      if (auto carried = literal_runs(runs, text, i, e, b, multi_line)) return *carried;
      i = e.end;
      continue;
    }
    if (b == '\'') {
      // In Rust a quote is a character literal only when a backslash or one
      // character and a quote follow it; else a lifetime or label.
      bool literal = !rust || (i + 1 < n && text[i + 1] == '\\');
      if (!literal && i + 1 < n) {
        // The next character is measured by its decoded length: in 'a' a quote stands right behind
        // it, while in 'static a t does, which makes it a lifetime.
        const std::size_t after_next = i + 1 + char_at(text, i + 1).len;
        literal = after_next < n && text[after_next] == '\'';
      }
      if (literal) {
        const LiteralEnd e = literal_end(text, i + 1, '\'', false);
        if (auto carried = literal_runs(runs, text, i, e, '\'', false)) return *carried;
        i = e.end;
      } else {
        const std::size_t end = identifier_end(text, i + 1);
        // A quote with no name behind it gets no run, but i still moves past it.
        if (end > i + 1) runs(i, end, HighlightKind::Attribute);
        i = end;
      }
      continue;
    }
    if (rust && b == '#' && (rest.starts_with("#[") || rest.starts_with("#!["))) {
      // Brackets are counted so that inner ones do not end the attribute: #[a[b]] ends at the
      // second closing bracket. One that is not closed runs to the line's end, and no state is
      // carried over.
      std::size_t j = text.find('[', i);
      int depth = 0;
      while (j < n) {
        if (text[j] == '[') ++depth;
        if (text[j] == ']' && --depth == 0) {
          ++j;
          break;
        }
        ++j;
      }
      runs(i, j, HighlightKind::Attribute);
      i = j;
      continue;
    }
    // An @ without a name behind it falls through to the end of the loop, where it is passed over
    // without a run.
    if (rules.at_attributes && b == '@' && i + 1 < n && is_identifier_start(char_at(text, i + 1).c)) {
      const std::size_t end = identifier_end(text, i + 1);
      runs(i, end, HighlightKind::Attribute);
      i = end;
      continue;
    }
    // Digits inside a name do not get here, because the word branch below has already consumed
    // them with the name.
    if (is_ascii_digit(b)) {
      const std::size_t end = number_end(text, i);
      runs(i, end, HighlightKind::Number);
      i = end;
      continue;
    }
    // Most of a program is ASCII: its characters are classed by the table
    // without decoding.
    const auto ascii = static_cast<unsigned char>(b);
    const TextChar ch = ascii < 0x80 ? TextChar{ascii, 1} : char_at(text, i);
    if (ascii < 0x80 ? (kAscii[ascii] & kIdentStart) != 0 : is_identifier_start(ch.c)) {
      const std::size_t end = word_end(text, i);
      // A word with no kind gets no run, but i still moves to its end.
      if (std::optional<HighlightKind> kind = word_kind(text, i, end, index, rust, was_after_dot)) runs(i, end, *kind);
      i = end;
      continue;
    }
    // Tested before punctuation, so an empty pair of parentheses is one constant run rather than
    // two punctuation runs; this includes the pair of a call such as f().
    if (b == '(' && i + 1 < n && text[i + 1] == ')') {
      runs(i, i + 2, HighlightKind::Constant);
      i += 2;
      continue;
    }
    if (is_operator(b)) {
      // Operators are reported one character at a time: "->" makes two calls.
      runs(i, i + 1, HighlightKind::Operator);
    } else if (is_punctuation(b)) {
      runs(i, i + 1, HighlightKind::Punctuation);
      after_dot = b == '.';
    }
    // Steps over the whole character, so one that fits no class gets no run and is not entered in
    // the middle.
    i += ch.len;
  }
  return {};
}

}  // namespace

// The first line of a text starts from a default LineState; each later line needs the state
// returned for the line before it, so after an edit the following lines may have to be scanned
// again.
LineState scan_code_line(std::string_view line, const LanguageRules& rules, LineState in, RunSink& sink) {
  SinkOut out{sink};
  return scan_code(line, rules, out, in);
}

}  // namespace hv::code
