#include "code/syntax/code_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "code/text/unicode.h"

namespace hv::code {

namespace {

using Words = std::string_view;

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
  std::span<const std::string_view> words;
  std::array<uint64_t, 2> first{};  // first bytes below 128 that begin a word
  uint64_t lengths = 0;             // lengths below 64 that a word has

  WordIndex() = default;
  explicit WordIndex(std::span<const std::string_view> list) : words(list) {
    for (std::string_view w : list) {
      const auto b = static_cast<unsigned char>(w[0]);
      first[b / 64] |= uint64_t{1} << (b % 64);
      lengths |= uint64_t{1} << std::min<std::size_t>(w.size(), 63);
    }
  }
  bool contains(std::string_view word) const {
    const auto b = static_cast<unsigned char>(word[0]);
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

const LanguageRules* language_rules(CodeLanguage language) {
  const auto index = static_cast<std::size_t>(language);
  return index < kRules.size() ? &kRules[index] : nullptr;
}

bool is_identifier_start(char32_t c) {
  if (c < 0x80) return (kAscii[c] & kIdentStart) != 0;
  return is_alphabetic(c);
}

bool is_identifier_char(char32_t c) {
  if (c < 0x80) return (kAscii[c] & kIdentChar) != 0;
  return is_alphabetic(c) || is_numeric(c);
}

std::size_t string_end(std::string_view text, std::size_t open, char quote, bool multi_line) {
  // Quote, backslash and line feed are single bytes that never occur inside
  // a multi-byte character, so the walk may go byte by byte.
  std::size_t i = open + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == quote) return i + 1;
    if (c == '\n' && !multi_line) return i;
    ++i;
  }
  return text.size();
}

namespace {

// The runs of a list, or of a sink.
struct ListOut {
  HighlightRuns& runs;
  void operator()(std::size_t start, std::size_t end, HighlightKind kind) { push_run(runs, start, end, kind); }
};
struct SinkOut {
  RunSink& sink;
  void operator()(std::size_t start, std::size_t end, HighlightKind kind) {
    if (end > start) sink.run(start, end, kind);
  }
};

template <class Out>
void string_runs(Out& runs, std::string_view text, std::size_t start, std::size_t end, bool raw) {
  if (raw) {
    runs(start, end, HighlightKind::String);
    return;
  }
  std::size_t piece = start;
  std::size_t i = start;
  while (i < end) {
    if (text[i] != '\\' || i + 1 >= end) {
      ++i;
      continue;
    }
    const char escaped = text[i + 1];
    std::size_t k = std::min(end, i + 1 + char_at(text, i + 1).len);
    if (escaped == 'x') {
      for (int n = 0; n < 2 && k < end && is_hex(text[k]); ++n) ++k;
    } else if (escaped == 'u' && k < end && text[k] == '{') {
      const std::size_t close = text.substr(0, end).find('}', k);
      if (close != std::string_view::npos) k = close + 1;
    }
    runs(piece, i, HighlightKind::String);
    runs(i, k, HighlightKind::Escape);
    piece = k;
    i = k;
  }
  runs(piece, end, HighlightKind::String);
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
      ++i;
    } else if ((c == '+' || c == '-') && i > start && (text[i - 1] == 'e' || text[i - 1] == 'E')) {
      ++i;
    } else if (c == '.' && i + 1 < text.size() && is_ascii_digit(text[i + 1])) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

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
  if (letters <= 1 || lower) return HighlightKind::Type;
  return HighlightKind::Constant;
}

namespace {

// identifier_end with the ASCII letters taken here, in the scanner's loop.
inline std::size_t word_end(std::string_view text, std::size_t start) {
  std::size_t i = start;
  while (i < text.size() && ascii_has(text[i], kIdentChar)) ++i;
  if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) return identifier_end(text, i);
  return i;
}

struct NeverStop {
  bool operator()(std::size_t) const { return false; }
};

// From `from`, a place where a scan of the whole text stands between
// tokens, until the first line start `stop` accepts; the place it stopped.
template <class Out, class Stop>
std::size_t scan_code(std::string_view text, const LanguageRules& rules, Out& runs, std::size_t from, Stop&& stop) {
  // Built once for each of the five tables; any other table gets its own
  // for this call.
  static const std::array<RuleIndex, 5> indices = [] {
    std::array<RuleIndex, 5> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = RuleIndex(kRules[i]);
    return out;
  }();
  const bool builtin = &rules >= kRules.data() && &rules < kRules.data() + kRules.size();
  const RuleIndex own = builtin ? RuleIndex() : RuleIndex(rules);
  const RuleIndex& index = builtin ? indices[static_cast<std::size_t>(&rules - kRules.data())] : own;
  const std::size_t n = text.size();
  const bool rust = rules.rust_rules;
  const bool block_comments = rules.line_comment == "//";
  bool after_dot = false;
  std::size_t i = from;
  while (i < n) {
    const char b = text[i];
    if (b == ' ' || b == '\n' || b == '\t') {
      after_dot = false;
      ++i;
      if (b == '\n' && stop(i)) return i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    const bool was_after_dot = after_dot;
    after_dot = false;

    if (!rules.line_comment.empty() && b == rules.line_comment[0] && rest.starts_with(rules.line_comment)) {
      std::size_t end = text.find('\n', i);
      if (end == std::string_view::npos) end = n;
      const bool doc = rust && ((rest.starts_with("///") && !rest.starts_with("////")) || rest.starts_with("//!"));
      runs(i, end, doc ? HighlightKind::DocComment : HighlightKind::Comment);
      i = end;
      continue;
    }
    if (block_comments && b == '/' && rest.starts_with("/*")) {
      int depth = 1;
      std::size_t j = i + 2;
      while (j < n && depth > 0) {
        if (text.compare(j, 2, "/*") == 0) {
          ++depth;
          j += 2;
        } else if (text.compare(j, 2, "*/") == 0) {
          --depth;
          j += 2;
        } else {
          ++j;
        }
      }
      const bool doc = rust && ((rest.starts_with("/**") && !rest.starts_with("/**/")) || rest.starts_with("/*!"));
      runs(i, std::min(j, n), doc ? HighlightKind::DocComment : HighlightKind::Comment);
      i = std::min(j, n);
      continue;
    }
    if (b == '"') {
      const std::size_t end = string_end(text, i, '"', rust);
      string_runs(runs, text, i, end, false);
      i = end;
      continue;
    }
    if (b == '\'') {
      bool literal = !rust || i + 1 >= n || text[i + 1] == '\\';
      if (!literal) {
        const std::size_t after_next = i + 1 + char_at(text, i + 1).len;
        literal = after_next < n && text[after_next] == '\'';
      }
      if (literal) {
        const std::size_t end = string_end(text, i, '\'', false);
        string_runs(runs, text, i, end, false);
        i = end;
      } else {
        const std::size_t end = identifier_end(text, i + 1);
        if (end > i + 1) runs(i, end, HighlightKind::Attribute);
        i = end;
      }
      continue;
    }
    if (b == '`') {
      const std::size_t end = string_end(text, i, '`', true);
      runs(i, end, HighlightKind::String);
      i = end;
      continue;
    }
    if (rust && b == '#' && (rest.starts_with("#[") || rest.starts_with("#!["))) {
      std::size_t j = text.find('[', i);
      int depth = 0;
      while (j < n && text[j] != '\n') {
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
    if (rules.at_attributes && b == '@' && i + 1 < n && is_identifier_start(char_at(text, i + 1).c)) {
      const std::size_t end = identifier_end(text, i + 1);
      runs(i, end, HighlightKind::Attribute);
      i = end;
      continue;
    }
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
      const std::string_view word = text.substr(i, end - i);
      std::size_t k = end;
      while (k < n && (text[k] == ' ' || text[k] == '\t')) ++k;
      const bool call = k < n && text[k] == '(';
      std::optional<HighlightKind> kind;
      if (!call && was_after_dot) {
        kind = HighlightKind::Property;
      } else if (index.keywords.contains(word)) {
        kind = HighlightKind::Keyword;
      } else if (index.constants.contains(word)) {
        kind = HighlightKind::Constant;
      } else if (rust && end + 1 < n && text[end] == '!' &&
                 (text[end + 1] == '(' || text[end + 1] == '[' || text[end + 1] == '{')) {
        kind = HighlightKind::Macro;
      } else if (index.types.contains(word)) {
        kind = HighlightKind::Type;
      } else if (call) {
        kind =
            rust && classify_capitalized(word) == HighlightKind::Type ? HighlightKind::Type : HighlightKind::Function;
      } else {
        kind = classify_capitalized(word);
      }
      if (kind) runs(i, end, *kind);
      i = end;
      continue;
    }
    if (b == '(' && i + 1 < n && text[i + 1] == ')') {
      runs(i, i + 2, HighlightKind::Constant);
      i += 2;
      continue;
    }
    if (is_operator(b)) {
      runs(i, i + 1, HighlightKind::Operator);
    } else if (is_punctuation(b)) {
      runs(i, i + 1, HighlightKind::Punctuation);
      after_dot = b == '.';
    }
    i += ch.len;
  }
  return n;
}

// Whether a whole scan stands between tokens at the line start `at`: the
// line feed before it is in no run, since every token that spans a feed
// (comments, strings) is one.
bool between_tokens(const HighlightRuns& runs, std::size_t at) {
  if (at == 0) return true;
  const auto it = std::upper_bound(runs.begin(), runs.end(), at - 1,
                                   [](std::size_t b, const HighlightRun& r) { return b < r.end; });
  return it == runs.end() || it->start > at - 1;
}

}  // namespace

HighlightRuns tokenize_code(std::string_view text, const LanguageRules& rules) {
  HighlightRuns runs;
  runs.reserve(text.size() / 4);
  ListOut out{runs};
  scan_code(text, rules, out, 0, NeverStop{});
  return runs;
}

void tokenize_code(std::string_view text, const LanguageRules& rules, RunSink& sink) {
  SinkOut out{sink};
  scan_code(text, rules, out, 0, NeverStop{});
}

void retokenize_code(HighlightRuns& runs, std::string_view text, const LanguageRules& rules, std::size_t start,
                     std::size_t old_end, std::size_t new_end) {
  const std::ptrdiff_t delta = std::ptrdiff_t(new_end) - std::ptrdiff_t(old_end);
  // Back to the start of the line before the changed one (a token at a
  // line's end may look one byte into the next), then further back while a
  // token spans the feed before it. The text before `start` is unchanged.
  auto line_start_before = [&](std::size_t at) -> std::size_t {
    const std::size_t feed = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    return feed == std::string_view::npos ? 0 : feed + 1;
  };
  std::size_t from = line_start_before(std::min(start, text.size()));
  if (from > 0) from = line_start_before(from - 1);
  while (!between_tokens(runs, from)) {
    const auto covering = std::upper_bound(runs.begin(), runs.end(), from - 1,
                                           [](std::size_t b, const HighlightRun& r) { return b < r.end; });
    from = line_start_before(covering->start);
  }
  // Forward until a line start past the change where the old scan stood
  // between tokens too: from there on the old runs hold, moved by the change.
  HighlightRuns fresh;
  ListOut out{fresh};
  const std::size_t settled = scan_code(text, rules, out, from, [&](std::size_t at) {
    return at > new_end && between_tokens(runs, std::size_t(std::ptrdiff_t(at) - delta));
  });
  const auto first = std::lower_bound(runs.begin(), runs.end(), from,
                                      [](const HighlightRun& r, std::size_t b) { return r.start < b; });
  const auto last = settled >= text.size()
                        ? runs.end()
                        : std::lower_bound(first, runs.end(), std::size_t(std::ptrdiff_t(settled) - delta),
                                           [](const HighlightRun& r, std::size_t b) { return r.start < b; });
  // One move of the runs after the change at most: grow or shrink the gap in
  // place, then fill it.
  const std::size_t at = std::size_t(first - runs.begin());
  std::size_t after = std::size_t(last - runs.begin());
  const std::size_t replaced = after - at;
  if (fresh.size() > replaced) {
    runs.insert(runs.begin() + std::ptrdiff_t(after), fresh.size() - replaced, HighlightRun{});
  } else if (fresh.size() < replaced) {
    runs.erase(runs.begin() + std::ptrdiff_t(at + fresh.size()), runs.begin() + std::ptrdiff_t(after));
  }
  std::copy(fresh.begin(), fresh.end(), runs.begin() + std::ptrdiff_t(at));
  after = at + fresh.size();
  if (delta != 0)
    for (std::size_t k = after; k < runs.size(); ++k) {
      runs[k].start = std::size_t(std::ptrdiff_t(runs[k].start) + delta);
      runs[k].end = std::size_t(std::ptrdiff_t(runs[k].end) + delta);
    }
}

}  // namespace hv::code
