// check_script: compile without running, then a light scan for calls of
// names nothing defines.
#include <array>
#include <charconv>
#include <string>
#include <unordered_set>
#include <vector>

#include "json/names/suggest.h"
#include "platform/text/ascii_space.h"
#include "play/script/api_reference.h"
#include "play/script/code_tools.h"
#include "play/script/host_records.h"
#include "play/script/script_env.h"
#include "play/script/script_errors.h"
#include "play/script/script_host.h"

namespace hv::play {
namespace {

// Luau library, prelude, number and vector method names, in the order
// suggestions try them.
constexpr std::array<std::string_view, 139> kBuiltins = {
    "assert", "error", "getmetatable", "ipairs", "next", "pairs", "pcall", "rawequal", "rawget", "rawlen",
    "rawset", "select", "setmetatable", "tonumber", "tostring", "type", "typeof", "unpack", "xpcall", "abs",
    "acos", "asin", "atan", "atan2", "ceil", "clamp", "cos", "cosh", "deg", "exp", "floor", "fmod", "frexp",
    "ldexp", "log", "log10", "map", "max", "min", "modf", "noise", "pow", "rad", "random", "randomseed",
    "round", "sign", "sin", "sinh", "sqrt", "tan", "tanh", "byte", "char", "find", "format", "gmatch", "gsub",
    "len", "lower", "match", "pack", "packsize", "rep", "reverse", "split", "sub", "upper", "clear", "clone",
    "concat", "create", "foreach", "foreachi", "freeze", "getn", "insert", "isfrozen", "maxn", "move",
    "remove", "sort", "close", "isyieldable", "resume", "running", "status", "wrap", "yield", "arshift",
    "band", "bnot", "bor", "btest", "bxor", "byteswap", "countlz", "countrz", "extract", "lrotate", "lshift",
    "replace", "rrotate", "rshift", "codepoint", "codes", "offset", "copy", "fill", "fromstring", "readbits",
    "readf32", "readf64", "readi16", "readi32", "readi8", "readstring", "readu16", "readu32", "readu8",
    "writebits", "writef32", "writef64", "writei16", "writei32", "writei8", "writestring", "writeu16",
    "writeu32", "writeu8", "angle", "cross", "dot", "magnitude", "normalize", "keys", "push", "to_float",
    "to_int"};

constexpr std::string_view kNote = "these calls compile but fail when the line runs";

bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// (true, index after the close) when a long bracket opens at `p`; an
// unclosed one runs to the end.
std::pair<bool, std::size_t> long_bracket_end(std::string_view s, std::size_t p) {
  // With false the second value means nothing, and tokenize then finds its own next position.
  if (p >= s.size() || s[p] != '[') return {false, s.size()};
  std::size_t q = p + 1, level = 0;
  while (q < s.size() && s[q] == '=') ++q, ++level;
  if (q >= s.size() || s[q] != '[') return {false, s.size()};
  // The closer needs as many equals signs as the opener: "[==[" gives level 2 and a search for
  // "]==]", so a plain "]]" inside the text does not end it.
  std::string close = "]" + std::string(level, '=') + "]";
  std::size_t end = s.find(close, q + 1);
  return {true, end == std::string_view::npos ? s.size() : end + close.size()};
}

// A half-open byte range of one word. It holds no text, so it has meaning only together with the
// source it was cut from.
struct Token {
  std::size_t begin, end;
};

// Collects words only, in source order: keywords and identifiers. Strings, comments, numbers and
// punctuation are passed over, so a word inside quotes or a comment is not taken for a call. A
// number swallows the letters that follow its digits, so 0xFF or 1e5 leaves no word behind.
std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"' || c == '\'' || c == '`') {
      ++i;
      while (i < s.size() && s[i] != c) i += s[i] == '\\' ? 2 : 1;
      // Steps over the closing quote. A backslash as the last character carries i one past the end
      // and an unclosed string leaves it at the end, so the result is clamped to the size.
      i = std::min(i + 1, s.size());
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      // A long bracket counts as a block comment only when it opens right after the two dashes;
      // otherwise the comment ends at the line feed.
      auto [is_long, end] = long_bracket_end(s, i + 2);
      if (is_long) {
        i = end;
      } else {
        std::size_t nl = s.find('\n', i + 2);
        i = nl == std::string_view::npos ? s.size() : nl;
      }
    } else if (c == '[') {
      auto [is_long, end] = long_bracket_end(s, i);
      // A plain bracket, as in t[k], moves on by one character so that the words of the index are
      // still scanned.
      i = is_long ? end : i + 1;
    } else if (digit(c)) {
      while (i < s.size() && ident_char(s[i])) ++i;
    } else if (ident_start(c)) {
      std::size_t b = i;
      while (i < s.size() && ident_char(s[i])) ++i;
      tokens.push_back({b, i});
    } else {
      ++i;
    }
  }
  return tokens;
}

// This decides what the scan counts as a call: an opening parenthesis after the word, with blanks
// or line breaks allowed between them.
bool followed_by_paren(std::string_view s, const Token& t) {
  std::size_t i = t.end;
  while (i < s.size() && blank(s[i])) ++i;
  return i < s.size() && s[i] == '(';
}

// Two names that differ only by a final s, such as "key" and "keys", are at distance 1 without
// asking edit_distance.
std::size_t distance(std::string_view name, std::string_view candidate) {
  if (candidate.size() == name.size() + 1 && candidate.ends_with('s') && candidate.starts_with(name)) return 1;
  if (name.size() == candidate.size() + 1 && name.ends_with('s') && name.starts_with(candidate)) return 1;
  return json::edit_distance(name, candidate);
}

// Returns text to append, starting with a comma, or an empty string when no name fits. The allowed
// distance is a third of the length but at least 1: a nine-letter name accepts 3 edits, a
// four-letter one 1.
std::string suggestion(std::string_view name) {
  std::size_t limit = std::max<std::size_t>(1, name.size() / 3);
  std::optional<std::string_view> best;
  std::size_t best_d = 0;
  auto consider = [&](std::string_view candidate) {
    std::size_t d = distance(name, candidate);
    // Only a strictly smaller distance replaces the best, so on a tie the earlier candidate stays,
    // and the API rows come before kBuiltins.
    if (d <= limit && (!best || d < best_d)) best = candidate, best_d = d;
  };
  for (const ApiEntry& row : api_reference()) consider(row.name);
  for (std::string_view b : kBuiltins) consider(b);
  // Nothing was close enough, so the name is tried as the beginning of a longer one and the
  // shortest match wins. One or two letters begin too many names to be a useful hint.
  if (!best && name.size() > 2) {
    auto prefix = [&](std::string_view candidate) {
      if (candidate.starts_with(name) && (!best || candidate.size() < best->size())) best = candidate;
    };
    for (const ApiEntry& row : api_reference()) prefix(row.name);
    for (std::string_view b : kBuiltins) prefix(b);
  }
  return best ? ", did you mean " + std::string(*best) + "?" : "";
}

// Looks at the bare word without its table, so floor is known both in math.floor(x) and alone. The
// set is built at the first call and holds views, so the API rows must keep their text for the
// rest of the program.
bool known_name(std::string_view name) {
  static const std::unordered_set<std::string_view> known = [] {
    std::unordered_set<std::string_view> set(kScriptKeywords.begin(), kScriptKeywords.end());
    set.insert(kBuiltins.begin(), kBuiltins.end());
    for (const ApiEntry& row : api_reference()) set.insert(row.name);
    return set;
  }();
  return known.contains(name);
}

// Line and column from the last ":<digits>:" group of a compile message.
std::pair<std::uint64_t, std::uint64_t> message_position(std::string_view m) {
  std::uint64_t line = 1, column = 1;
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m[i] != ':') continue;
    std::size_t j = i + 1;
    while (j < m.size() && digit(m[j])) ++j;
    if (j == i + 1 || j >= m.size() || m[j] != ':') continue;
    std::from_chars(m.data() + i + 1, m.data() + j, line);
    std::size_t k = j + 1;
    while (k < m.size() && digit(m[k])) ++k;
    if (k > j + 1) std::from_chars(m.data() + j + 1, m.data() + k, column);
  }
  return {line, column};
}

json::Value compile_error(std::string message) {
  auto [line, column] = message_position(message);
  json::Value error = json::Value::ordered_object();
  error.set("message", message);
  error.set("line", line);
  error.set("column", column);
  json::Value reply = json::Value::ordered_object();
  reply.set("compiles", false);
  reply.set("error", std::move(error));
  return reply;
}

}  // namespace

// Works in two passes: the first gathers the names the source itself provides, the second reports
// calls to names outside that set. Scope and order are not considered, so a definition below the
// call counts too.
void find_undefined_calls(json::Value& reply, std::string_view source) {
  std::vector<Token> tokens = tokenize(source);
  auto text = [&](const Token& t) { return source.substr(t.begin, t.end - t.begin); };
  std::unordered_set<std::string_view> defined;
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    // A mention without a parenthesis, such as an assignment, a parameter or a table field, is
    // enough to count the name as defined.
    if (!followed_by_paren(source, t)) {
      defined.insert(text(t));
    } else if (k >= 1 && text(tokens[k - 1]) == "function") {
      defined.insert(text(t));
    } else if (k >= 2 && text(tokens[k - 2]) == "function") {
      // Handles "function Enemy.hit(" and "function Enemy:hit(": the words are function, Enemy and
      // hit, and the text between the last two must be just the dot or colon.
      std::string_view between = trim_ascii_space(source.substr(tokens[k - 1].end, t.begin - tokens[k - 1].end));
      if (between == "." || between == ":") defined.insert(text(t));
    }
  }
  std::vector<std::string> messages;
  std::unordered_set<std::string_view> reported;
  for (const Token& t : tokens) {
    std::string_view name = text(t);
    // Keywords can look like calls, as in "if (x)" or "function (a)"; known_name lets them pass
    // because its set includes kScriptKeywords.
    if (!followed_by_paren(source, t) || defined.contains(name) || known_name(name)) continue;
    // Each name is reported once, at its first call.
    if (!reported.insert(name).second) continue;
    auto line = 1 + std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(t.begin), '\n');
    messages.push_back(std::string(name) + " (line " + std::to_string(line) + suggestion(name) + ")");
  }
  // The reply is left untouched when nothing was found, so `unknown` is never an empty list.
  if (messages.empty()) return;
  json::Value unknown = json::Value::array();
  for (std::string& m : messages) unknown.push_back(std::move(m));
  reply.set("unknown", std::move(unknown));
  reply.set("note", kNote);
}

// Loading only compiles the source against a fresh environment; the function it yields is never
// called. The scan for undefined calls runs only on source that compiled.
json::Value check_script_source(ScriptHost& host, std::string_view source) {
  luau::Vm& vm = host.vm;
  auto env = make_script_env(vm, *host_record(vm).env_base.read());
  if (!env) {
    // This failure has no place in the source, so the position is set to 1, 1 whatever digits the
    // message contains.
    json::Value reply = compile_error(script_error_text(env.error()));
    (*reply.find("error"))["line"] = 1;
    (*reply.find("error"))["column"] = 1;
    return reply;
  }
  auto fn = vm.load("script", source, *env);
  if (!fn) {
    std::string message = fn.error().text();
    // Only syntax errors get the prefix, and only when the text does not already start with it.
    if (fn.error().kind == luau::VmError::Kind::Syntax && !message.starts_with("syntax error: "))
      message = "syntax error: " + message;
    return compile_error(std::move(message));
  }
  json::Value reply = json::Value::ordered_object();
  reply.set("compiles", true);
  find_undefined_calls(reply, source);
  return reply;
}

}  // namespace hv::play
