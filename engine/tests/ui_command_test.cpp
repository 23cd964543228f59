// The `ui` command's work: its parts in order, the first failure ending it
// with what came before kept, and the status it answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/game_ui/ui_command.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Builds a screen of one panel holding one button with the given id. The parts are made from the
// inside out, because each is moved into its parent and must be complete by then. The result is
// returned as pointer to const, the form in which the screen map holds it.
std::shared_ptr<const ScreenDef> screen_with_button(std::string id) {
  auto screen = std::make_shared<ScreenDef>();
  Widget panel;
  PanelDef p;
  Widget b;
  ButtonDef def;
  def.id = std::move(id);
  b.def.emplace<Widget::Button>(std::move(def));
  p.children.push_back(std::move(b));
  panel.def.emplace<Widget::Panel>(std::move(p));
  screen->panels.push_back(std::move(panel));
  return screen;
}

// Each test starts with a fresh UiState in which two screens are defined and none is open. Several
// runs within one test share that state, so later commands see what earlier ones left.
struct UiCommand : ::testing::Test {
  UiState ui;
  void SetUp() override {
    ui.screens["hud"] = screen_with_button("pause");
    ui.screens["menu"] = screen_with_button("play");
  }
  // The reply's text, or "error: <message>".
  std::string run(std::string_view args) {
    // The arguments must be valid JSON, as the parse result is used without a check.
    Result<json::Value> r = run_ui_command(ui, *json::parse(args));
    return r ? json::to_text(*r) : "error: " + r.error().message;
  }
};

TEST_F(UiCommand, NoArgumentsOnlyAnswers) {
  EXPECT_EQ(run("{}"), R"({"events":[],"open":[],"screens":["hud","menu"],"state":{}})");
  // A key that is not one of the command's parts, such as "cmd", is passed over without an error.
  EXPECT_EQ(run(R"({"cmd":"ui"})"), R"({"events":[],"open":[],"screens":["hud","menu"],"state":{}})");
}

TEST_F(UiCommand, SetOpenCloseClickInThatOrder) {
  // The click is written first but done last, so the order in the text does not count. Setting
  // player first gives hp 1 and then player.hp makes it 5; the other way round hp would end at 1.
  // Closing hud after opening both leaves menu open for the click.
  EXPECT_EQ(run(R"({"click":{"screen":"menu","id":"play","index":1},"close":"hud","open":["hud","menu"],)"
                R"("set":{"player.hp":5,"player":{"hp":1,"name":"A"}}})"),
            R"({"events":[{"id":"play","index":1,"screen":"menu"}],"open":["menu"],"screens":["hud","menu"],)"
            R"("state":{"player":{"hp":5,"name":"A"}}})")
      << "set in key order (player, then player.hp), then open, close and click";
  // The click from the first command is still listed: answering with the status does not use up
  // the events.
  EXPECT_EQ(run(R"({"open":"menu"})"),
            R"({"events":[{"id":"play","index":1,"screen":"menu"}],"open":["menu"],"screens":["hud","menu"],)"
            R"("state":{"player":{"hp":5,"name":"A"}}})")
      << "opened twice, listed once";
}

TEST_F(UiCommand, Failures) {
  struct Case {
    const char* args;
    const char* error;
  };
  // A list of screens is checked as a whole, so "hud" before the bad "nope" is not opened. A click
  // on a screen that is defined but not open lists the open screens, here none, while an unknown
  // screen lists the defined ones.
  const Case cases[] = {
      {R"({"set":[1]})", "\"set\" is an object of key to value"},
      {R"({"set":null})", "\"set\" is an object of key to value"},
      {R"({"set":{"a..b":1}})", "bad key \"a..b\": empty name between dots"},
      {R"({"open":3})", "give a screen name or an array of names"},
      {R"({"open":["hud",3]})", "screen names are strings"},
      {R"({"open":["hud","nope"]})", "no screen \"nope\"; screens: hud, menu"},
      {R"({"close":{"a":1}})", "give a screen name or an array of names"},
      {R"({"click":{"id":"play"}})", "click needs \"screen\""},
      {R"({"click":"menu"})", "click needs \"screen\""},
      {R"({"click":{"screen":"menu"}})", "click needs \"id\""},
      {R"({"click":{"screen":"menu","id":7}})", "click needs \"id\""},
      {R"({"click":{"screen":"menu","id":"play"}})", "no screen \"menu\"; there are no screens"},
      {R"({"click":{"screen":"shop","id":"play"}})", "no screen \"shop\"; screens: hud, menu"},
  };
  // The cases share one state, so anything a failed command left behind would show in the checks
  // of the later ones.
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), std::string("error: ") + c.error) << c.args;
    EXPECT_TRUE(ui.open.empty()) << c.args << ": nothing opened";
  }
  EXPECT_EQ(json::to_text(ui.values), "{}");
}

TEST_F(UiCommand, EarlierPartsStayWhenALaterOneFails) {
  // The click fails last, after the value was set and the screen opened, and both stay.
  EXPECT_EQ(run(R"({"set":{"a":1},"open":"hud","click":{"screen":"hud","id":"nope"}})"),
            "error: screen \"hud\" has no button \"nope\"");
  EXPECT_EQ(json::to_text(ui.values), R"({"a":1})");
  EXPECT_EQ(ui.open, std::vector<std::string>{"hud"});
  // Keys are set one at a time, unlike the screen names of one open list: b comes before "c." and
  // is kept.
  EXPECT_EQ(run(R"({"set":{"b":2,"c.":3}})"), "error: bad key \"c.\": empty name between dots");
  EXPECT_EQ(json::to_text(ui.values), R"({"a":1,"b":2})") << "members before the bad key were set";
  EXPECT_EQ(run(R"({"close":["nope","hud"]})"), R"({"events":[],"open":[],"screens":["hud","menu"],"state":{"a":1,"b":2}})")
      << "closing a screen that is not open is no error";
}

TEST_F(UiCommand, IndexOnlyAsANonNegativeInteger) {
  // The screen has to be open for the clicks below. A reply that starts with a brace is the status
  // and not an error text.
  ASSERT_EQ(run(R"({"open":"menu"})").substr(0, 1), "{");
  // A bad index is dropped, not refused: the click is still recorded, but without an index. Even
  // 1.0 and 1e2, whole in value, do not count because they are not written as integers.
  for (const char* index : {"-1", "1.0", "1e2", "\"2\"", "null", "true"}) {
    // Cleared on each round, so that the one event counted below comes from this click.
    ui.events.clear();
    run(std::string(R"({"click":{"screen":"menu","id":"play","index":)") + index + "}}");
    ASSERT_EQ(ui.events.size(), 1u) << index;
    EXPECT_EQ(ui.events[0].index, std::nullopt) << index;
  }
  ui.events.clear();
  // The largest 64-bit value must arrive exactly. A double cannot hold 2^64 - 1, so the index must
  // not pass through one on the way.
  run(R"({"click":{"screen":"menu","id":"play","index":18446744073709551615}})");
  EXPECT_EQ(ui.events.at(0).index, UINT64_MAX);
}

}  // namespace
}  // namespace hv::engine
