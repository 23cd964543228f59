// The game UI's state: the value tree and its paths, names and texts while
// drawing, open screens, clicks and their error texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/game_ui/name_chars.h"
#include "engine/game_ui/ui_state.h"
#include "engine/tests/shared_helpers.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

using testing::parse;
// The writer puts object keys in name order and adds no spaces, so expected texts must be in that
// form too. The object {"name":"sword","n":0} comes out as {"n":0,"name":"sword"}.
std::string text_of(const json::Value& v) { return json::to_text(v); }

// The definition is filled first and then moved into the variant as its Button alternative. Only
// the id is set; the other fields keep their defaults.
Widget button(std::string id) {
  Widget w;
  ButtonDef b;
  b.id = std::move(id);
  w.def.emplace<Widget::Button>(std::move(b));
  return w;
}

// Widgets own their list templates, so children are moved in one by one.
template <size_t Kind, class Def, class... Children>
Widget container(Children&&... children) {
  Widget w;
  Def d;
  // A lone vector is taken over as the whole child list; other arguments are widgets and are
  // pushed in the order given. The choice has to be made at compile time, because neither branch
  // would compile for the other's argument types. With no arguments the second branch runs and the
  // child list stays empty.
  if constexpr (sizeof...(Children) == 1 && (std::is_same_v<std::decay_t<Children>, std::vector<Widget>> && ...)) {
    ((d.children = std::move(children)), ...);
  } else {
    (d.children.push_back(std::forward<Children>(children)), ...);
  }
  // Kind is the index of the variant alternative and Def its payload, and the two must match. Row
  // and Column are both built from a StackDef, so the payload type alone would not tell them
  // apart.
  w.def.template emplace<Kind>(std::move(d));
  return w;
}

// A panel holding a column (button "play"), a list whose template is a row
// with a button "buy", and a grid holding a nested panel with a button "deep".
std::shared_ptr<const ScreenDef> menu_screen() {
  auto screen = std::make_shared<ScreenDef>();
  Widget list;
  ListDef l;
  l.items = "shop.items";
  l.item_template = std::make_unique<Widget>(container<Widget::Row, StackDef>(button("buy")));
  list.def.emplace<Widget::List>(std::move(l));
  // An initializer list would copy its elements, which widgets that own a template through a
  // unique_ptr do not allow, so the vector is filled by moves.
  std::vector<Widget> children;
  children.push_back(container<Widget::Column, StackDef>(button("play")));
  children.push_back(std::move(list));
  children.push_back(
      container<Widget::Grid, GridDef>(container<Widget::Panel, PanelDef>(button("deep"))));
  screen->panels.push_back(container<Widget::Panel, PanelDef>(std::move(children)));
  return screen;
}

// button_ids appends to the vector it is given, so one vector gathers the ids over the panels.
// "buy" sits in the list's template and is reported once, although no items exist to repeat it.
TEST(ScreenDef, ButtonIdsDepthFirstInFileOrder) {
  std::vector<std::string> ids;
  const auto screen = menu_screen();  // kept alive for the loop
  for (const Widget& panel : screen->panels) panel.button_ids(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"play", "buy", "deep"}));
}

TEST(UiState, SetPath) {
  struct Case {
    const char* what;
    const char* before;
    const char* path;
    const char* value;
    const char* after;  // null: refused with `reason`, tree unchanged
    const char* reason;
  };
  // Some rows need a second look. In "list.+2.k" the plus is skipped, element 2 holds the number
  // 3, and that scalar gives way to {"k":0}. The index 18446744073709551616 is 2 to the power of
  // 64, one more than 64 bits can hold, so it is refused as no number rather than wrapping to 0.
  // In "list.0.0" the inner array is empty, so even index 0 is past the end: setting replaces
  // elements but never appends one.
  const Case cases[] = {
      {"objects are made", "{}", "player.hp", "5", R"({"player":{"hp":5}})", nullptr},
      {"a scalar in the way becomes an object", R"({"a":7})", "a.b", "1", R"({"a":{"b":1}})", nullptr},
      {"a name of digits makes an object key", "{}", "a.0.b", "true", R"({"a":{"0":{"b":true}}})", nullptr},
      {"an array element is replaced", R"({"list":[1,2,3]})", "list.1", R"("x")", R"({"list":[1,"x",3]})", nullptr},
      {"a plus sign is allowed", R"({"list":[1,2,3]})", "list.+2.k", "0", R"({"list":[1,2,{"k":0}]})", nullptr},
      {"the old value is dropped", R"({"a":{"b":[1]}})", "a", "null", R"({"a":null})", nullptr},
      {"empty path", R"({"a":1})", "", "1", nullptr, "empty name between dots"},
      {"leading dot", R"({"a":1})", ".a", "1", nullptr, "empty name between dots"},
      {"trailing dot", R"({"a":1})", "a.", "1", nullptr, "empty name between dots"},
      {"two dots", R"({"a":1})", "a..b", "1", nullptr, "empty name between dots"},
      {"a name at an array", R"({"list":[1,2,3]})", "list.x", "1", nullptr, "an array needs a number here"},
      {"a minus at an array", R"({"list":[1,2,3]})", "list.-1", "1", nullptr, "an array needs a number here"},
      {"a lone plus", R"({"list":[1]})", "list.+", "1", nullptr, "an array needs a number here"},
      {"an overflowing index", R"({"list":[1]})", "list.18446744073709551616", "1", nullptr,
       "an array needs a number here"},
      {"past the end", R"({"list":[1,2,3]})", "list.5", "1", nullptr, "index 5 is past the end (3 items)"},
      {"at the end", R"({"list":[[]]})", "list.0.0", "1", nullptr, "index 0 is past the end (0 items)"},
  };
  for (const Case& c : cases) {
    // A new state for each row keeps one case's tree out of the next.
    UiState ui;
    ui.values = parse(c.before);
    auto r = ui.set_path(c.path, parse(c.value));
    if (c.after) {
      ASSERT_TRUE(r) << c.what << ": " << r.error().text();
      EXPECT_EQ(text_of(ui.values), c.after) << c.what;
    } else {
      ASSERT_FALSE(r) << c.what;
      // The message quotes the path as a JSON string, so the expected text sends it through the
      // same writer to get the same quotes and escapes.
      EXPECT_EQ(r.error().text(), "bad key " + json::to_text(json::Value(c.path)) + ": " + c.reason) << c.what;
      // Comparing with the input text works only while the `before` texts of refused rows are
      // written as the writer would write them, without spaces and with keys in order.
      EXPECT_EQ(text_of(ui.values), c.before) << c.what << ": nothing changed";
    }
  }
}

// Keys and value together may nest no deeper than a JSON text can, so the
// tree always writes out and reads back.
TEST(UiState, SetPathKeepsTheTreeWithinTheNestingLimit) {
  // Builds a path of that many names, so 3 gives "k.k.k". The count must be at least 1, since the
  // first name is there from the start.
  const auto path_of = [](int names) {
    std::string p = "k";
    for (int i = 1; i < names; ++i) p += ".k";
    return p;
  };
  // Builds a value of that many nested arrays, so 2 gives "[[]]". Level 0 is a plain number, which
  // adds no nesting of its own.
  const auto nested = [](int levels) {
    return levels == 0 ? json::Value(1) : parse(std::string(levels, '[') + std::string(levels, ']'));
  };
  struct Case {
    int names, value_levels;
    bool fits;
  };
  // Names and value levels are added up and may reach 127. So 126 names with 1 level fit, while
  // 127 names with 1 level make 128 and are refused. The limit is tried from both sides, with the
  // depth mostly in the path and mostly in the value.
  const Case cases[] = {{127, 0, true}, {128, 0, false}, {126, 1, true}, {127, 1, false},
                        {1, 126, true}, {1, 127, false}, {500, 0, false}};
  for (const Case& c : cases) {
    UiState ui;
    // With a key already in the tree, the check after a refusal would notice both a lost value and
    // a half-built chain of "k" objects.
    ASSERT_TRUE(ui.set_path("other", 1));
    const std::string before = text_of(ui.values);
    auto r = ui.set_path(path_of(c.names), nested(c.value_levels));
    EXPECT_EQ(r.has_value(), c.fits) << c.names << " names, " << c.value_levels << " levels";
    if (!r) {
      EXPECT_EQ(r.error().text(), "bad key " + json::to_text(json::Value(path_of(c.names))) +
                                      ": keys and value would nest more than 127 levels");
      EXPECT_EQ(text_of(ui.values), before) << "nothing changed";
    } else {
      EXPECT_TRUE(json::parse(text_of(ui.values))) << "the tree reads back";
    }
  }
}

// Reading is more lenient about names than set_path: an empty name is looked up as a key, so ".x"
// finds the member x under the key "". "list." finds nothing, because an empty name is no array
// index. A path that goes on past a scalar, such as "n.x", gives null instead of an error.
TEST(UiState, GetPath) {
  const json::Value root = parse(R"({"list":[10,{"a":true}],"":{"x":1},"n":5})");
  struct Case {
    const char* path;
    const char* found;  // null: nothing
  };
  const Case cases[] = {
      {"list.+1.a", "true"}, {"list.0", "10"},  {"list.2", nullptr}, {"list.-1", nullptr},
      {"list.", nullptr},    {"n.x", nullptr},  {".x", "1"},         {"missing", nullptr},
      {"list", R"([10,{"a":true}])"},
  };
  for (const Case& c : cases) {
    const json::Value* v = json_get_path(root, c.path);
    if (c.found) {
      ASSERT_NE(v, nullptr) << c.path;
      EXPECT_EQ(text_of(*v), c.found) << c.path;
    } else {
      EXPECT_EQ(v, nullptr) << c.path;
    }
  }
}

TEST(ValueScope, LookupAndTruth) {
  const json::Value root = parse(R"({"index":"root","item":"root item","on":1,"off":0,"empty":"","list":[],)"
                                 R"("nan_free":0.5,"t":true})");
  const json::Value element = parse(R"({"name":"sword","n":0})");
  // The scope holds the root values, the current list element (null outside a template), that
  // element's index and the language (null for none).
  const ValueScope outside{&root, nullptr, 0, nullptr};
  EXPECT_EQ(text_of(*outside.lookup("index").get()), R"("root")") << "outside a template index is a root key";
  // The root has its own "index" and "item" keys, so the checks below show that the template's
  // names hide them while an element is set.
  const ValueScope inside{&root, &element, 3, nullptr};
  EXPECT_EQ(text_of(*inside.lookup("index").get()), "3");
  EXPECT_EQ(text_of(*inside.lookup("item").get()), R"({"n":0,"name":"sword"})");
  EXPECT_EQ(text_of(*inside.lookup("item.name").get()), R"("sword")");
  EXPECT_EQ(inside.lookup("item.gone").get(), nullptr);
  EXPECT_EQ(text_of(*inside.lookup("on").get()), "1") << "other names read the root";

  struct Truth {
    const char* key;
    bool on;
  };
  // Zero, an empty string, an empty list and a missing key are off, and a leading "!" turns the
  // answer around. "index" is on here because the scope's index is 3; for the first element it
  // would be the number 0.
  const Truth truths[] = {{"on", true},      {"off", false},      {"empty", false},     {"list", false},
                          {"t", true},       {"missing", false},  {"!missing", true},   {"!on", false},
                          {"nan_free", true}, {"item.n", false},  {"item.name", true},  {"index", true}};
  for (const Truth& t : truths) EXPECT_EQ(inside.is_on(t.key), t.on) << t.key;
  json::Value nan = parse(R"({"x":0})");
  // JSON text has no way to write NaN, so the value is put into the parsed tree by hand.
  nan.set("x", std::nan(""));
  EXPECT_TRUE((ValueScope{&nan, nullptr, 0, nullptr}).is_on("x")) << "NaN counts as on";
}

TEST(ValueScope, ValueText) {
  const json::Value root = parse(R"({"hp":5,"neg":-12,"f":2.5,"whole":3.0,"round":0.126,"tiny":-0.001,)"
                                 R"("big":18446744073709551615,"yes":true,"none":null,"name":"Ann",)"
                                 R"("obj":{"b":[1,2],"a":"x"},"名前":"Ōta","a-b_c":{"d":"ok"},"a":{"b":"nested"}})");
  // The texts are keyed by language code and then by text key. "menu.only_en" is left out of "fr"
  // so that the fallback has something to do.
  auto lang_texts = std::make_shared<LanguageTexts>();
  (*lang_texts)["en"]["menu.hello"] = "Hello {name}";
  (*lang_texts)["en"]["menu.only_en"] = "Fallback";
  (*lang_texts)["fr"]["menu.hello"] = "Bonjour {name}";
  Language lang;
  lang.current = "fr";
  lang.default_code = "en";
  lang.texts = lang_texts;
  // A text that starts with "@" is looked up in the current language, then in the default one, and
  // at last shows its own key without the "@".
  const ValueScope scope{&root, nullptr, 0, &lang};
  struct Case {
    const char* text;
    const char* shown;
  };
  // Numbers are shown with at most two decimals and no trailing zeros: 0.126 gives 0.13, 3.0 gives
  // 3, and -0.001 rounds to zero but keeps its sign. The big number ends in 616 instead of 615
  // because a double cannot hold 2 to the power of 64 less one and rounds up. Null and missing
  // values show as nothing. Braces without a valid name between them stay as written, so
  // "{{name}}" replaces only the inner pair. Placeholders inside a language text are filled after
  // the lookup, and "@" counts only as the first character.
  const Case cases[] = {
      {"", ""},
      {"HP {hp}/{ neg }", "HP 5/-12"},
      {"{f} {whole} {round} {tiny}", "2.5 3 0.13 -0"},
      {"{big}", "18446744073709551616"},
      {"{yes}{none}{missing}!", "true!"},
      {"{obj}", R"({"a":"x","b":[1,2]})"},
      {"{名前} {a-b_c.d} {a.b}", "Ōta ok nested"},
      {"{{name}}", "{Ann}"},
      {"{}", "{}"},
      {"{a b}", "{a b}"},
      {"{name", "{name"},
      {"} {name} {", "} Ann {"},
      {"{hp}{hp}", "55"},
      {"@menu.hello", "Bonjour Ann"},
      {"@menu.only_en", "Fallback"},
      {"@menu.missing", "menu.missing"},
      {"@", ""},
      {"a@b", "a@b"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_text(scope, c.text), c.shown) << c.text;
  const ValueScope no_language{&root, nullptr, 0, nullptr};
  EXPECT_EQ(value_text(no_language, "@menu.hello"), "menu.hello");
  const json::Value element = parse(R"({"text":"Go","n":2})");
  const ValueScope in_list{&root, &element, 7, nullptr};
  EXPECT_EQ(value_text(in_list, "{index}: {item.text} x{item.n} {item}"), R"(7: Go x2 {"n":2,"text":"Go"})");
}

TEST(ValueScope, NameCharactersAreLettersAndDigitsOfAnyScript) {
  // Digits, number letters and combining vowel signs of other scripts count as well as plain
  // letters. The cast makes a failure print the code point as a number, since a char32_t cannot be
  // streamed as it is.
  for (char32_t c : {U'a', U'Z', U'7', U'é', U'名', U'٣', U'Ⅻ', U'ा'}) EXPECT_TRUE(is_letter_or_digit(c)) << static_cast<std::uint32_t>(c);
  // The dash is refused here although value_text accepts it in a name like "a-b_c", so the name
  // rule must allow it separately from this function.
  for (char32_t c : {U' ', U'-', U'{', U'!', U'€', U'\u200b', char32_t{0x10FFFF}}) EXPECT_FALSE(is_letter_or_digit(c)) << static_cast<std::uint32_t>(c);
}

// Each test starts with three known screens and none of them open. Only "menu" has buttons; the
// other two are there for the order of screens and for the lists in error texts.
struct Screens : ::testing::Test {
  UiState ui;
  void SetUp() override {
    ui.screens["menu"] = menu_screen();
    ui.screens["hud"] = std::make_shared<ScreenDef>();
    ui.screens["dialogue"] = std::make_shared<ScreenDef>();
  }
};

TEST_F(Screens, OpenAndClose) {
  ASSERT_TRUE(ui.open_screen("hud"));
  ASSERT_TRUE(ui.open_screen("menu"));
  ASSERT_TRUE(ui.open_screen("hud"));
  EXPECT_EQ(ui.open, (std::vector<std::string>{"hud", "menu"})) << "an open screen keeps its place";
  // Screen names are case-sensitive. The message lists the known screens in name order, not in the
  // order they were opened.
  auto r = ui.open_screen("Menu");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "no screen \"Menu\"; screens: dialogue, hud, menu");
  ui.close_screen("hud");
  // Closing a screen that is not open, or that does not exist, does nothing and reports nothing.
  ui.close_screen("nope");
  ui.open.push_back("menu");  // even a doubled entry goes
  ui.close_screen("menu");
  EXPECT_TRUE(ui.open.empty());
  UiState none;
  EXPECT_EQ(none.open_screen("x").error().text(), "no screen \"x\"; there are no screens");
}

TEST_F(Screens, QueueClick) {
  // The screen exists but is closed, so the message speaks of open screens, and at this point
  // there are none. An unknown name such as "shop" below gets the list of known screens instead.
  auto r = ui.queue_click("menu", "play", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "no screen \"menu\"; there are no screens") << "closed: the open screens are listed";
  ASSERT_TRUE(ui.open_screen("hud"));
  EXPECT_EQ(ui.queue_click("menu", "play", std::nullopt).error().text(), "no screen \"menu\"; screens: hud");
  EXPECT_EQ(ui.queue_click("shop", "play", std::nullopt).error().text(),
            "no screen \"shop\"; screens: dialogue, hud, menu");
  ASSERT_TRUE(ui.open_screen("menu"));
  EXPECT_EQ(ui.queue_click("menu", "Play", std::nullopt).error().text(), "screen \"menu\" has no button \"Play\"");
  ASSERT_TRUE(ui.queue_click("menu", "play", std::nullopt));
  // The index tells which list element the button was drawn for. The queue checks only that the
  // screen has such a button: no "shop.items" value exists here, yet index 2 is accepted.
  ASSERT_TRUE(ui.queue_click("menu", "buy", 2));
  ASSERT_TRUE(ui.queue_click("menu", "deep", std::nullopt));
  // Exactly three events also proves that the refused clicks above queued nothing.
  EXPECT_EQ(ui.events, (std::vector<UiEvent>{{"menu", "play", std::nullopt}, {"menu", "buy", 2}, {"menu", "deep", std::nullopt}}));
  EXPECT_EQ(text_of(ui_event_json(ui.events[1])), R"({"id":"buy","index":2,"screen":"menu"})");
  EXPECT_EQ(text_of(ui_event_json(ui.events[0])), R"({"id":"play","index":null,"screen":"menu"})");

  ASSERT_TRUE(ui.set_path("a", 1));
  // A reset empties the values, the open screens and the queued events, but keeps the loaded
  // definitions, so screens can be opened again without loading.
  ui.reset();
  EXPECT_TRUE(ui.open.empty() && ui.events.empty());
  EXPECT_EQ(text_of(ui.values), "{}");
  EXPECT_EQ(ui.screens.size(), 3u) << "the screens stay";
}

// Names from users and files are quoted as JSON strings, so a line break inside a key shows as \n
// and the message stays on one line.
TEST(ScreenError, Texts) {
  EXPECT_EQ((ScreenError{ScreenError::Parse{"ui/a.json", "oops at line 1 column 2"}}).text(),
            "ui/a.json: oops at line 1 column 2");
  EXPECT_EQ((ScreenError{ScreenError::Invalid{"ui/a.json", "button: \"id\" is empty"}}).text(),
            "ui/a.json: button: \"id\" is empty");
  EXPECT_EQ((ScreenError{ScreenError::Image{"ui/a.json", "art/\"x\".png", "only PNG files work"}}).text(),
            "ui/a.json: image \"art/\\\"x\\\".png\": only PNG files work");
  EXPECT_EQ((ScreenError{ScreenError::BadKey{"a\nb", "empty name between dots"}}).text(),
            "bad key \"a\\nb\": empty name between dots");
  std::vector<std::string> many;
  // At most 20 names are listed and the rest are counted: of the 22 names s0 to s21, the text ends
  // with s19 and "2 more".
  for (int i = 0; i < 22; ++i) many.push_back("s" + std::to_string(i));
  EXPECT_TRUE((ScreenError{ScreenError::NoScreen{"x", many}}).text().ends_with("s19 and 2 more"));
}

}  // namespace
}  // namespace hv::engine
