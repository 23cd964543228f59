// Reading the value tree while a screen is drawn: names, truth, and the
// texts widgets show.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/game_ui/name_chars.h"
#include "engine/game_ui/ui_state.h"
#include "platform/text/white_space.h"
#include "json/text/writer.h"
#include "platform/text/utf8.h"

namespace hv::engine {
namespace {

// The dot lets a whole path such as "item.name" stand in a placeholder. White space inside a name
// does not pass.
bool is_value_name_char(char32_t c) { return c == '-' || c == '.' || c == '_' || is_letter_or_digit(c); }

bool is_placeholder_name(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size();) {
    char32_t c = 0;
    const size_t len = hv::decode_utf8(name, i, c);
    // A length of 0 means the bytes could not be decoded; leaving here also keeps the loop from
    // standing still.
    if (len == 0 || !is_value_name_char(c)) return false;
    i += len;
  }
  return true;
}

// Two decimals, then the trailing zeros and point dropped: 2.5, 3, 0.13.
void append_decimal(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  // The longest finite double has 309 digits before the point; with sign, point, two decimals and
  // the closing zero that is 314 bytes, so nothing is cut.
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string_view text(buf, n > 0 ? static_cast<size_t>(n) : 0);
  if (text.find('.') != std::string_view::npos) {
    while (text.ends_with('0')) text.remove_suffix(1);
    while (text.ends_with('.')) text.remove_suffix(1);
  }
  out += text;
}

void append_value(std::string& out, const json::Value* v) {
  // A missing value adds nothing, so its placeholder simply vanishes from the text.
  if (!v) return;
  switch (v->kind()) {
    case json::Kind::Null: return;
    case json::Kind::Bool: out += v->as_bool() ? "true" : "false"; return;
    case json::Kind::NegInt: out += std::to_string(v->number().i); return;
    case json::Kind::PosInt:
      // Larger numbers go through a double and may be rounded: 9223372036854775809 is shown as
      // 9223372036854775808.
      if (v->number().u <= static_cast<uint64_t>(INT64_MAX)) {
        out += std::to_string(v->number().u);
      } else {
        append_decimal(out, static_cast<double>(v->number().u));
      }
      return;
    case json::Kind::Float: append_decimal(out, v->number().f); return;
    case json::Kind::String: out += v->as_string(); return;
    case json::Kind::Array:
    case json::Kind::Object: json::append_text(out, *v); return;
  }
}

// Looks in the current language first and then in the default one. Null means neither has the key;
// otherwise the pointer leads into the language's own table.
const std::string* translation(const Language& language, const std::string& key) {
  const auto in = [&](const std::string& code) -> const std::string* {
    const auto table = language.texts->find(code);
    if (table == language.texts->end()) return nullptr;
    const auto text = table->second.find(key);
    return text == table->second.end() ? nullptr : &text->second;
  };
  if (const std::string* t = in(language.current)) return t;
  return in(language.default_code);
}

}  // namespace

bool is_letter_or_digit(char32_t c) {
  const detail::CodeRange* begin = detail::kNameCharRanges;
  const detail::CodeRange* end = begin + detail::kNameCharRangeCount;
  // Finds the first range that starts after `c`, so only the range before it can hold `c`. This
  // needs ranges sorted by start and not overlapping. With 10-20 and 30-40, the value 25 finds the
  // second range, steps back to the first and fails on its end.
  const detail::CodeRange* at =
      std::upper_bound(begin, end, static_cast<uint32_t>(c), [](uint32_t v, const detail::CodeRange& r) {
        return v < r.first;
      });
  // The test against `begin` must come first: a character below every range has no earlier entry
  // to read.
  return at != begin && static_cast<uint32_t>(c) <= (at - 1)->last;
}

ValueScope::Found ValueScope::lookup(std::string_view name) const {
  Found found;
  // Outside a list template these names are not special and are read from the root like others.
  if (item) {
    if (name == "item") {
      found.ref = item;
      return found;
    }
    if (name == "index") {
      // The index has no node in the tree to point at, so the value is kept inside Found itself.
      found.made = json::Value(index);
      return found;
    }
    // The dot is part of the prefix, so "items.x" does not match and is read from the root, while
    // "item.name" reads "name" in the element.
    if (name.starts_with("item.")) {
      found.ref = json_get_path(*item, name.substr(5));
      return found;
    }
  }
  if (values) found.ref = json_get_path(*values, name);
  return found;
}

bool ValueScope::is_on(std::string_view key) const {
  const bool flip = key.starts_with('!');
  // Only one "!" is taken off; "!!a" looks up the name "!a".
  if (flip) key.remove_prefix(1);
  const Found found = lookup(key);
  const json::Value* v = found.get();
  bool on = false;
  if (v) {
    switch (v->kind()) {
      case json::Kind::Null: on = false; break;
      case json::Kind::Bool: on = v->as_bool(); break;
      case json::Kind::PosInt:
      case json::Kind::NegInt:
      case json::Kind::Float: on = !(v->as_double() == 0); break;
      case json::Kind::String: on = !v->as_string().empty(); break;
      case json::Kind::Array:
      case json::Kind::Object: on = !v->empty(); break;
    }
  }
  // A missing value counts as off, so "!key" is on when the key does not exist. With hp at 0, "hp"
  // is off and "!hp" is on.
  return on != flip;
}

std::string value_text(const ValueScope& scope, std::string_view text) {
  if (text.empty()) return {};
  std::string translated;
  if (text.starts_with('@')) {
    // The key without its "@" is the fallback shown when no translation is found. `text` becomes a
    // view of this string, so it must live until the function ends. Placeholders are replaced
    // after this step, so a translation may hold them too.
    translated = std::string(text.substr(1));
    if (scope.language)
      if (const std::string* t = translation(*scope.language, translated)) translated = *t;
    text = translated;
  }
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('{', i);
    if (open == std::string_view::npos) break;
    out += text.substr(i, open - i);
    const size_t close = text.find('}', open + 1);
    const std::string_view name =
        close == std::string_view::npos ? std::string_view() : trim_white_space(text.substr(open + 1, close - open - 1));
    // A brace that opens no valid name, or is never closed, is printed as it is, and the search
    // goes on right behind it. So "{ {hp}" with hp at 5 gives "{ 5".
    if (!is_placeholder_name(name)) {
      out += '{';
      i = open + 1;
      continue;
    }
    const ValueScope::Found found = scope.lookup(name);
    // The value goes straight to the output and is not searched again, so braces inside it stay as
    // they are.
    append_value(out, found.get());
    i = close + 1;
  }
  out += text.substr(std::min(i, text.size()));
  return out;
}

}  // namespace hv::engine
