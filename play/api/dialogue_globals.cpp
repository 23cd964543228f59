// The dialogue and language globals (dialogue_start … tr): the call
// frame's side of the dialogue player and of the scripts' language. The
// dialogue bodies hold no borrow of the script state themselves, since the
// player runs hooks that may call any global; the language is the lent
// world's, and switching it switches the screens' language too.

#include <map>

#include "engine/core/engine.h"
#include "engine/text/lookup_errors.h"
#include "platform/text/white_space.h"
#include "luau/vm/raw_walk.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/api/value_text.h"
#include "play/script/display_text.h"
#include "play/script/story.h"

namespace hv::play::api {
namespace {

// Turns a Status into a global's answer: success returns no values, failure puts the global's name
// in front. A message "no such line" from dialogue_next reaches the script as "dialogue_next: no
// such line".
VmResult<int> story_answer(std::string_view global, const Status& r) {
  if (!r) return luau::vm_fail(std::string(global) + ": " + r.error().message);
  return 0;
}

VmResult<int> g_dialogue_start(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  // The state is passed on without read() or write(), so no borrow taken here is still open when a
  // hook calls back into another global.
  return story_answer("dialogue_start", Story::start(c.vm(), script_state(c.vm()), *name));
}

VmResult<int> g_dialogue_line(Call& c) {
  auto line = Story::line(c.vm(), script_state(c.vm()));
  if (!line) return luau::vm_fail("dialogue_line: " + line.error().message);
  // The outer result tells of failure and the inner optional of absence: having no line is a
  // normal answer, given to the script as nil.
  if (!*line) {
    c.push_nil();
    return 1;
  }
  return push_json(c, line_json(**line));
}

VmResult<int> g_dialogue_choose(Call& c) {
  auto index = read_integer(c, 1);
  if (!index) return std::unexpected(index.error());
  // Refused before the cast below, which would turn -1 into 18446744073709551615. No upper limit
  // is checked here; the index goes on to Story::choose.
  if (*index < 0) return luau::vm_fail("dialogue_choose: index is below 0");
  return story_answer("dialogue_choose", Story::choose(c.vm(), script_state(c.vm()), uint64_t(*index)));
}

VmResult<int> g_dialogue_next(Call& c) {
  return story_answer("dialogue_next", Story::next(c.vm(), script_state(c.vm())));
}

// Reads a flag and runs no hooks, so it may borrow the state directly. The borrow is a temporary
// that lasts until push_bool has returned.
VmResult<int> g_dialogue_active(Call& c) { return push_bool(c, script_state(c.vm()).read()->story.is_active()); }

// end_in gives no status to check, so this global has no failure to report, unlike start, choose
// and next.
VmResult<int> g_dialogue_end(Call& c) {
  Story::end_in(script_state(c.vm()));
  return 0;
}

VmResult<int> g_languages(Call& c) {
  const TextSources texts = text_sources(lent_engine(c.vm()));
  std::vector<std::string> codes;
  {
    // Held while the world's texts are walked; the codes are copied so the array can be made after
    // the release.
    auto state = script_state(c.vm()).read();
    for (const auto& [code, unused] : *texts.language.texts) codes.push_back(code);
  }
  return push_texts(c, codes);
}

VmResult<int> g_language(Call& c) {
  const TextSources texts = text_sources(lent_engine(c.vm()));
  std::string code;
  {
    auto state = script_state(c.vm()).read();
    code = texts.language.current;
  }
  return push_string(c, code);
}

VmResult<int> g_set_language(Call& c) {
  auto code = arg_text(c, 1);
  if (!code) return std::unexpected(code.error());
  engine::Engine* world = lent_engine(c.vm());
  // The lambda gives the write borrow a scope of its own, so it is released before the answer or
  // the error is built, on the early return as well.
  Status switched = [&]() -> Status {
    auto state = script_state(c.vm()).write();
    if (!world) return fail(engine::error_text(engine::LanguageError{engine::language_error::NoLanguage{*code, {}}}));
    return switch_language(*world, *code);
  }();
  return story_answer("set_language", switched);
}

// The table's entries as name -> text: text keys as they are, other keys
// as scripts would print them (a key whose __tostring fails by its kind).
std::map<std::string, std::string, std::less<>> fill_values(luau::Vm& vm, const luau::Value& table) {
  // Entries are collected before any is turned into text, because to_string below can run a
  // script's __tostring, which might change the table in the middle of the walk.
  std::vector<std::pair<luau::Value, luau::Value>> entries;
  luau::raw_walk(vm, table, [&](const luau::Value& k, const luau::Value& v) {
    entries.emplace_back(k, v);
    return true;
  });
  std::map<std::string, std::string, std::less<>> out;
  for (const auto& [k, v] : entries) {
    std::string name;
    if (k.kind() == luau::Kind::String) {
      name = k.as_string();
    } else if (k.kind() == luau::Kind::Number) {
      name = number_text(k.as_number());
    } else if (auto text = vm.to_string(k)) {
      name = std::move(*text);
    } else {
      name = vm.type_name(k);
    }
    // Different keys can have the same text, such as the number 1 and the string "1"; the one met
    // later in the walk wins.
    out.insert_or_assign(std::move(name), value_to_text(vm, v));
  }
  return out;
}

// Each {name} with an entry takes its value; anything else stays as
// written, and a "{" inside an unknown one may start a placeholder.
std::string fill_placeholders(std::string_view text, const std::map<std::string, std::string, std::less<>>& values) {
  std::string out;
  size_t i = 0;
  while (true) {
    const size_t open = text.find('{', i);
    if (open == std::string_view::npos) {
      out += text.substr(i);
      return out;
    }
    out += text.substr(i, open - i);
    const size_t close = text.find('}', open + 1);
    if (close != std::string_view::npos) {
      // Spaces around the name are ignored, so "{ name }" and "{name}" take the same entry.
      const std::string_view name = hv::trim_white_space(text.substr(open + 1, close - open - 1));
      if (auto it = values.find(name); it != values.end()) {
        // The value goes straight to the output and the scan resumes after the "}", so braces
        // inside a value are not filled in again.
        out += it->second;
        i = close + 1;
        continue;
      }
    }
    // Only the brace is written and the scan moves on by one character. With name = Bo, "{a
    // {name}}" first tries "a {name", finds nothing and writes "{", then fills the inner one,
    // giving "{a Bo}".
    out += '{';
    i = open + 1;
  }
}

VmResult<int> g_tr(Call& c) {
  auto key = arg_text(c, 1);
  if (!key) return std::unexpected(key.error());
  std::string_view k = *key;
  // One leading "@" is optional: "@menu.start" and "menu.start" look up the same key.
  if (k.starts_with('@')) k.remove_prefix(1);
  const TextSources texts = text_sources(lent_engine(c.vm()));
  std::string text;
  {
    // The block ends before the placeholders are filled, since fill_values may run a __tostring
    // that calls a global needing the state.
    auto state = script_state(c.vm()).write();
    text = translate_key(*state, texts.language, k);
  }
  if (c.kind(2) != luau::Kind::Table) return push_string(c, text);
  return push_string(c, fill_placeholders(text, fill_values(c.vm(), c.arg(2))));
}

}  // namespace

void add_dialogue_globals(GlobalRows& globals) {
  globals.add({
      {"tr", "tr(key, args?) -> String", g_tr},
      {"set_language", "set_language(code)", g_set_language},
      {"language", "language() -> String", g_language},
      {"languages", "languages() -> Array", g_languages},
      {"dialogue_start", "dialogue_start(name)", g_dialogue_start},
      {"dialogue_line", "dialogue_line() -> map", g_dialogue_line},
      {"dialogue_choose", "dialogue_choose(index)", g_dialogue_choose},
      {"dialogue_next", "dialogue_next()", g_dialogue_next},
      {"dialogue_active", "dialogue_active() -> bool", g_dialogue_active},
      {"dialogue_end", "dialogue_end()", g_dialogue_end},
  });
}

}  // namespace hv::play::api
