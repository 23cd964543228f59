/*
 * Rewrites a Luau script line by line, adding calls that report lines, function entries and local
 * assignments. statement_lines parses the source and tells where a statement may stand; the text
 * checks here only choose which call a line gets. The loop copies the lines in order and writes
 * the calls due before each one. Calls for a later line wait in before until the loop reaches it.
 */
#include "play/script/instrument_source.h"

#include <vector>

#include "luau/front/statement_lines.h"

namespace hv::play {
namespace {

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Empty when `s` does not begin with a name character, which callers use as the test for "no name
// here".
std::string_view name_run(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && name_char(s[n])) ++n;
  return s.substr(0, n);
}

// Unicode white space at `s`'s start: its length in bytes, or 0.
std::size_t unicode_space_at(std::string_view s) {
  if (s.empty()) return 0;
  // Unsigned, because a plain char may be negative and the comparisons with 0x80 and up would then
  // fail.
  unsigned char c = (unsigned char)s[0];
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto is = [&](std::string_view seq) { return s.starts_with(seq) ? seq.size() : 0; };
  // At most one sequence can match, so the sum is the length of that one or 0.
  if (std::size_t n = is("\xC2\x85") + is("\xC2\xA0")) return n;
  if (std::size_t n = is("\xE1\x9A\x80") + is("\xE3\x80\x80") + is("\xE2\x80\xAF") + is("\xE2\x81\x9F") +
                      is("\xE2\x80\xA8") + is("\xE2\x80\xA9"))
    return n;
  if (s.size() >= 3 && c == 0xE2 && (unsigned char)s[1] == 0x80 && (unsigned char)s[2] >= 0x80 &&
      (unsigned char)s[2] <= 0x8A)
    return 3;  // U+2000 to U+200A
  return 0;
}

std::string_view trim_start(std::string_view s) {
  while (std::size_t n = unicode_space_at(s)) s.remove_prefix(n);
  return s;
}

// `t` is the word `w` alone or followed by a blank, a tab, "-" or "/".
bool block_word(std::string_view t, std::string_view w) {
  if (!t.starts_with(w)) return false;
  if (t.size() == w.size()) return true;
  char c = t[w.size()];
  return c == ' ' || c == '\t' || c == '-' || c == '/';
}

}  // namespace

std::string instrument_source(std::string_view source) {
  std::optional<luau::StatementLines> places = luau::statement_lines(source);
  if (!places) return std::string(source);

  std::vector<std::string_view> lines;  // each without its line feed
  std::vector<bool> fed;
  // A text ending in a line feed gives no extra empty line: "a\nb\n" and "a\nb" both give two
  // lines, and only fed tells them apart.
  for (std::size_t p = 0; p < source.size();) {
    std::size_t nl = source.find('\n', p);
    if (nl == std::string_view::npos) {
      lines.push_back(source.substr(p));
      fed.push_back(false);
      break;
    }
    lines.push_back(source.substr(p, nl - p));
    fed.push_back(true);
    p = nl + 1;
  }
  const std::size_t n = lines.size();
  // Calls to write before line k (n + 1: at the end), in source order.
  std::vector<std::vector<std::string>> before(n + 2);
  auto open = [&](std::size_t k) { return k < places->open.size() && places->open[k]; };
  auto schedule = [&](int target, std::string call) {
    // A target of 0 means no place, and the call is dropped. A target must lie after the line
    // being visited, whose own list is already written.
    if (target > 0 && std::size_t(target) <= n + 1) before[std::size_t(target)].push_back(std::move(call));
  };

  std::string out;
  out.reserve(source.size() + source.size() / 2);
  for (std::size_t k = 1; k <= n; ++k) {
    std::string_view line = lines[k - 1];
    std::string_view t = trim_start(line);
    // A statement that begins with "(" would read as a call of what stands
    // before it.
    const char* end_call = t.starts_with("(") ? ";\n" : "\n";
    for (const std::string& call : before[k]) out += call + end_call;
    bool line_call = false;
    if (t.empty() || t.starts_with("--") || block_word(t, "end") || block_word(t, "else") ||
        block_word(t, "until") || t.starts_with("elseif")) {
      // copied as it is
    } else if ((t.starts_with("function ") || t.starts_with("local function ")) &&
               !name_run(t.substr(t.starts_with("function ") ? 9 : 15)).empty()) {
      // 9 and 15 are the lengths of "function " and "local function ".
      std::string_view name = name_run(t.substr(t.starts_with("function ") ? 9 : 15));
      if (open(k)) {
        int target = places->body[k] ? places->body[k] : places->after[k];
        schedule(target, "__halvern_enter(\"" + std::string(name) + "\")");
      }
    } else {
      line_call = open(k);
      if (open(k) && t.starts_with("local ")) {
        std::string_view rest = t.substr(6);
        std::string_view name = name_run(rest);
        // Only one name directly followed by "=" is reported: `local hp = 3` schedules
        // __halvern_set("hp", hp), but `local a, b = 1, 2` does not, as a comma follows the name.
        if (!rest.starts_with("function") && !name.empty() && trim_start(rest.substr(name.size())).starts_with("="))
          schedule(places->after[k], "__halvern_set(\"" + std::string(name) + "\", " + std::string(name) + ")");
      }
    }
    // k counts lines of the original source, so the added lines do not shift the numbers reported.
    if (line_call) out += "__halvern_line(" + std::to_string(k) + ")" + end_call;
    out += line;
    if (fed[k - 1]) out += '\n';
  }
  if (!before[n + 1].empty()) {
    // Without this line feed the first call would run on from the last source line.
    if (n > 0 && !fed[n - 1]) out += '\n';
    for (const std::string& call : before[n + 1]) out += call + "\n";
  }
  return out;
}

}  // namespace hv::play
