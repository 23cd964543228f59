// The Agent tab's views around the transcript: the settings menu's pages
// and the model list, the sign-in row, the turn header with its progress
// and Escape, the subagent rows and page, the plan strip, the usage line
// and the Skills view, as pure rules by tables and drawn in headless passes
// with the actions their clicks queue.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "editor/agent_panel/model_list.h"
#include "editor/agent_panel/plan_strip.h"
#include "editor/agent_panel/settings_menu.h"
#include "editor/agent_panel/sign_in_row.h"
#include "editor/agent_panel/skills_view.h"
#include "editor/agent_panel/subagent_views.h"
#include "editor/agent_panel/turn_header.h"
#include "editor/agent_panel/usage_line.h"
#include "editor/chat/chat_session.h"
#include "editor/tests/stub_agent_host.h"
#include "ui/tests/headless_pass.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor::agent_views_tests {
namespace {

using namespace std::chrono_literals;
using ui::test::HeadlessUi;

// The tests refer to these entries by index: 1 is plain GPT 9, 2 high, 3 high and fast, 4 low, 5
// plain Mini, 6 Mini high. GPT 9 has a fast id only at high, and Mini has none. The Claude Code
// model stands last so that pop_back can take away its sign-in row.
std::vector<Model> cursor_models() {
  return {{"claude-opus-4", "Claude Opus 4"},
          {"cursor:gpt-9", "Cursor GPT 9"},
          {"cursor:gpt-9-high", "Cursor GPT 9 High"},
          {"cursor:gpt-9-high-fast", "Cursor GPT 9 High Fast"},
          {"cursor:gpt-9-low", "Cursor GPT 9 Low"},
          {"cursor:mini", "Cursor Mini"},
          {"cursor:mini-high", "Cursor Mini High"},
          {"claude-code:opus", "Claude Code Opus"}};
}

// Draws views without a window and records each painted text with its rectangle. Tests find a
// label by its text, click its centre and compare the queued actions.
class Views : public ::testing::Test {
 protected:
  Views() : ui(ui::test::distinct_theme()) { ui::trace_painted_texts(&texts); }
  // The tracer holds a pointer to the texts of this fixture. It has to be cleared before they are
  // destroyed, or the next pass would write into freed memory.
  ~Views() override { ui::trace_painted_texts(nullptr); }

  std::size_t tool(ToolCallState state) {
    ChatEntry e;
    e.kind = EntryKind::Tool;
    e.call.name = "get";
    e.call.state = state;
    chat.transcript.push_back(std::move(e));
    return chat.transcript.size() - 1;
  }
  // A batch of calls in these states, as the agent program hands them.
  void batch(std::initializer_list<ToolCallState> states) {
    // The calls go in as a message from the helper so that the session sets up its running batch
    // itself. Their states are then overwritten directly, which allows mixes that a real run would
    // need time to reach.
    std::string calls = "[";
    for (std::size_t i = 0; i < states.size(); ++i)
      calls += std::string(i ? "," : "") + R"({"id":"c)" + std::to_string(i) + R"(","name":"get","input":{}})";
    chat.handle_helper_line(std::string(R"({"type":"tool_calls","calls":)") + calls + "]}");
    ASSERT_EQ(chat.running_batch().size(), states.size());
    std::size_t k = 0;
    for (ToolCallState s : states) chat.transcript[chat.running_batch()[k++]].call.state = s;
  }

  // One pass drawing `body` at the top left.
  template <class Body>
  void frame(Body&& body) {
    // The record is emptied first, so find and has speak only of the latest pass. A pointer from
    // find dies here as well; tests copy the centre out before they draw again.
    texts.clear();
    ui.pass([&] {
      ImGui::SetCursorScreenPos({0, 0});
      body();
    });
  }
  template <class Body>
  void click(ImVec2 at, Body&& body) {
    // A click takes three passes: the pointer arrives, presses and releases. The body is drawn in
    // each of them, so a widget can see the pointer over it before the press and notice the
    // release.
    ui.mouse(at.x, at.y, false);
    frame(body);
    ui.mouse(at.x, at.y, true);
    frame(body);
    ui.mouse(at.x, at.y, false);
    frame(body);
  }
  // Looks for the whole text and returns the first match, or null. Part of a longer label does not
  // count, so "Sign In" is not found inside "Sign In to Claude Code".
  const ui::PaintedText* find(std::string_view text) const {
    for (const ui::PaintedText& t : texts)
      if (t.text == text) return &t;
    return nullptr;
  }
  bool has(std::string_view text) const { return find(text) != nullptr; }

  HeadlessUi ui;
  const ui::Theme theme = ui::test::distinct_theme();
  // Declared before chat, which is built from it; members are initialised in the order of their
  // declaration.
  std::shared_ptr<editor::testing::StubAgentHost> host = std::make_shared<editor::testing::StubAgentHost>();
  ChatSession chat{host};
  PanelActions actions;
  std::vector<ui::PaintedText> texts;
  // Fixed once per test and passed to the drawing functions, so elapsed times come out exact
  // however long the test takes.
  ChatInstant now = std::chrono::steady_clock::now();
};

// ---- usage line ----

TEST(UsageLine, TokenCountsRoundTiesToEven) {
  // 1250 lies exactly between 1.2k and 1.3k and goes to the even digit, 1.2k; 1350 goes to 1.4k.
  // The unit is chosen before rounding, so 999999 shows as "1000.0k" and not as "1.0M".
  const struct {
    std::uint64_t count;
    const char* text;
  } cases[] = {{0, "0"},          {999, "999"},           {1000, "1.0k"},        {1250, "1.2k"},
               {1350, "1.4k"},    {1049, "1.0k"},         {1051, "1.1k"},        {999999, "1000.0k"},
               {1000000, "1.0M"}, {1250000, "1.2M"},      {2350000, "2.4M"},     {12345678, "12.3M"}};
  for (const auto& c : cases) EXPECT_EQ(token_count_text(c.count), c.text) << c.count;
}

// The figure for input adds up plain input, cache reads and cache writes: 100 + 2000 + 300 = 2400,
// shown as "2.4k". The cost has two decimals, and 0.125 is a tie that goes to the even 0.12.
TEST(UsageLine, CacheTokensCountIntoTheInFigure) {
  EXPECT_EQ(usage_text({}), "0 in, 0 out, $0.00");
  EXPECT_EQ(usage_text({.input = 100, .output = 20, .cache_read = 2000, .cache_write = 300, .cost = 0.125}),
            "2.4k in, 20 out, $0.12");
  EXPECT_EQ(usage_text({.input = 5, .output = 1500000, .cost = 12.5}), "5 in, 1.5M out, $12.50");
}

// ---- plan strip ----

TEST(PlanStrip, LinesFollowTheStepsStates) {
  using S = PlanStatus;
  // An active step is named even when a pending one stands before it, and the first of two active
  // ones wins. Without an active step the next unfinished one is named. A finished plan gives no
  // lines unless steps were skipped; then the count appears in the text itself, while an
  // unfinished plan reports it separately.
  const struct {
    std::vector<S> states;
    std::optional<std::string> text;
    std::optional<std::string> skipped;
  } cases[] = {
      {{}, std::nullopt, std::nullopt},
      {{S::Pending, S::Active, S::Pending}, "Step 2 of 3: two", std::nullopt},
      {{S::Done, S::Pending, S::Pending}, "Step 2 of 3: two", std::nullopt},
      {{S::Done, S::Done, S::Done}, std::nullopt, std::nullopt},
      {{S::Done, S::Skipped, S::Done}, "3 of 3, 1 skipped", std::nullopt},
      {{S::Skipped, S::Done, S::Active}, "Step 3 of 3: three", "1 skipped"},
      {{S::Active, S::Active}, "Step 1 of 2: one", std::nullopt},
  };
  const char* names[] = {"one", "two", "three"};
  for (const auto& c : cases) {
    std::vector<PlanStep> steps;
    for (std::size_t i = 0; i < c.states.size(); ++i) steps.push_back({.text = names[i], .status = c.states[i]});
    const auto lines = plan_strip_lines(steps);
    // The test stops here on a mismatch, because the lines are dereferenced below.
    ASSERT_EQ(lines.has_value(), c.text.has_value()) << steps.size();
    if (!lines) continue;
    EXPECT_EQ(lines->text, *c.text);
    EXPECT_EQ(lines->skipped, c.skipped) << *c.text;
  }
}

// The step is one word of 300 letters, far wider than the 300 pixels of the strip. It has to be
// cut so that the strip stays one row high and the link keeps its place inside the right edge.
TEST_F(Views, PlanStripNeverWrapsAndOpenPlanQueuesOneAction) {
  Plan plan;
  plan.steps = {{.text = std::string(300, 'x'), .status = PlanStatus::Active}};
  float bottom = 0;
  auto body = [&] {
    draw_plan_strip(theme, plan, actions, 300);
    // The cursor position after drawing tells how much height the strip took.
    bottom = ImGui::GetCursorScreenPos().y;
  };
  frame(body);
  EXPECT_LE(bottom, 18 + 8 + ImGui::GetStyle().ItemSpacing.y + 1);
  const ui::PaintedText* link = find("Open Plan");
  ASSERT_TRUE(link);
  EXPECT_LE(link->rect.max.x, 300.5f);
  click(link->rect.centre(), body);
  // The whole list is compared, so a click that queued its action in more than one of the three
  // passes would fail.
  EXPECT_EQ(actions, PanelActions{PanelAction::plain(PanelTag::OpenPlan)});
}

// ---- turn header ----

TEST(TurnHeader, ClockTexts) {
  // Part seconds are dropped, so 1999 ms is still "0:01". Minutes run on past 59 without hours, as
  // in "60:00", and a negative length, as from a start later than now, shows as zero.
  const struct {
    std::chrono::nanoseconds length;
    const char* text;
  } cases[] = {{0s, "0:00"}, {7s, "0:07"}, {59s, "0:59"}, {61s, "1:01"}, {750s, "12:30"},
               {3600s, "60:00"}, {1999ms, "0:01"}, {-5s, "0:00"}};
  for (const auto& c : cases) EXPECT_EQ(clock_text(c.length), c.text);
}

// In these rows a call counts as started when it is neither queued nor asking. The count shows
// that number, at least 1, and the fraction is one less than it over the total. With two done and
// one running of five, the text is "Call 3 of 5" and the fraction (3 - 1) / 5 = 0.4. Order in the
// batch does not matter: one queued call before four done ones gives call 4 and 0.6.
TEST(TurnHeader, ProgressAndCallCountFollowTheBatch) {
  using T = ToolCallState;
  const struct {
    std::vector<T> states;
    float fraction;
    const char* count;
  } cases[] = {
      {{T::Done, T::Done, T::Running, T::Queued, T::Queued}, 0.4f, "Call 3 of 5"},
      {{T::Queued, T::Done, T::Done, T::Done, T::Done}, 0.6f, "Call 4 of 5"},
      {{T::Queued, T::Queued, T::Queued}, 0, "Call 1 of 3"},
      {{T::Running, T::Done, T::Queued}, 1.0f / 3, "Call 2 of 3"},
      {{T::Asking, T::Done}, 0, "Call 1 of 2"},
      {{T::Done, T::Failed, T::Denied, T::Dropped}, 0.75f, "Call 4 of 4"},
  };
  for (const auto& c : cases) {
    auto host = std::make_shared<editor::testing::StubAgentHost>();
    ChatSession chat{host};
    chat.turn_running = true;
    // Every call gets its own id. The session builds the batch from this message, and the states
    // are filled in afterwards.
    std::string calls = "[";
    for (std::size_t i = 0; i < c.states.size(); ++i)
      calls += std::string(i ? "," : "") + R"({"id":"c)" + std::to_string(i) + R"(","name":"get","input":{}})";
    chat.handle_helper_line(std::string(R"({"type":"tool_calls","calls":)") + calls + "]}");
    ASSERT_EQ(chat.running_batch().size(), c.states.size()) << c.count;
    for (std::size_t k = 0; k < c.states.size(); ++k) chat.transcript[chat.running_batch()[k]].call.state = c.states[k];
    EXPECT_FLOAT_EQ(progress_fraction(chat), c.fraction) << c.count;
    EXPECT_EQ(call_count_text(chat), c.count);
    // In these rows the batch waits for the user exactly when its first call is asking.
    EXPECT_EQ(batch_waits_for_user(chat), c.states.front() == T::Asking) << c.count;
    // The batch is still there after the flag is cleared, so the missing count comes from the turn
    // having ended.
    chat.turn_running = false;
    EXPECT_FALSE(call_count_text(chat)) << "no count without a turn";
  }
  auto host = std::make_shared<editor::testing::StubAgentHost>();
  ChatSession idle{host};
  EXPECT_EQ(progress_fraction(idle), 0) << "a turn without calls shows only the grey bar";
}

// The two flags after the chat say that the turn waits for the user and that it ended on an error.
// A running turn hides an old error, and waiting wins over running. A session without a finished
// turn is "Ready" and has no time.
TEST(TurnHeader, StateTextAndTime) {
  auto host = std::make_shared<editor::testing::StubAgentHost>();
  ChatSession chat{host};
  const ChatInstant now = std::chrono::steady_clock::now();
  EXPECT_EQ(turn_state_text(chat, false, false), "Ready");
  EXPECT_FALSE(turn_time(chat, now));
  chat.last_turn_took = 65s;
  EXPECT_EQ(turn_state_text(chat, false, false), "Done");
  EXPECT_EQ(turn_state_text(chat, false, true), "Stopped on an Error");
  EXPECT_EQ(turn_time(chat, now), std::chrono::nanoseconds(65s));
  // The length of the previous turn is still set, but it must not be shown for the new one. Until
  // the new turn has a start there is no time at all.
  chat.turn_running = true;
  EXPECT_EQ(turn_state_text(chat, false, true), "Running");
  EXPECT_EQ(turn_state_text(chat, true, false), "Waiting for You");
  EXPECT_FALSE(turn_time(chat, now));
  chat.turn_started = now - 7s;
  EXPECT_EQ(clock_text(*turn_time(chat, now)), "0:07");
}

// ---- model list and settings menu ----

TEST(ModelList, HeadingsRepeatAndPrefixesGo) {
  // The heading comes from the id, not from the name, so cursor and cursor-cli share one. The
  // heading is cut from the front of a name only as whole words: "Claude Codex" begins with the
  // letters of "Claude Code" but stays as it is.
  const struct {
    const char* id;
    const char* name;
    const char* heading;
    const char* shown;
  } cases[] = {{"claude-code:opus", "Claude Code Opus", "Claude Code", "Opus"},
               {"cursor:gpt-9", "Cursor GPT 9", "Cursor", "GPT 9"},
               {"cursor-cli:auto", "Cursor Auto", "Cursor", "Auto"},
               {"cursor:plain", "Plain", "Cursor", "Plain"},
               {"claude-opus-4", "Claude Opus 4", "Claude API", "Claude Opus 4"},
               {"claude-code:x", "Claude Codex", "Claude Code", "Claude Codex"}};
  for (const auto& c : cases) {
    EXPECT_EQ(model_heading(c.id).heading, c.heading) << c.id;
    EXPECT_EQ(shown_model_name(c.name, c.id), c.shown) << c.id;
  }
  const std::vector<Model> models = {{"claude-opus-4", "Claude Opus 4"},
                                     {"cursor:gpt-9", "Cursor GPT 9"},
                                     {"claude-sonnet-4", "Claude Sonnet 4"}};
  // The 2 is the index of the chosen model, which gets the check mark. The models keep their
  // order, so "Claude API" appears again after the Cursor model instead of gathering its models in
  // one group.
  const auto items = model_list_items(group_model_families(models), models, 2, false);
  std::vector<std::string> labels;
  for (const auto& i : items) labels.push_back((i.heading ? "# " : "") + i.label + (i.checked ? " *" : ""));
  EXPECT_EQ(labels, (std::vector<std::string>{"# Claude API", "Claude Opus 4", "# Cursor", "GPT 9", "# Claude API",
                                              "Claude Sonnet 4 *"}));
}

TEST(ModelList, APickKeepsEffortAndSpeedWhereTheLineHasThem) {
  const std::vector<Model> models = cursor_models();
  const auto families = group_model_families(models);
  // Finds the family that holds a model index. The result is dereferenced unchecked, so the index
  // has to belong to one of the families.
  const auto family_of = [&](std::size_t member) {
    return *std::ranges::find_if(families, [&](const ModelFamily& f) {
      return std::ranges::find(f.members, member) != f.members.end();
    });
  };
  // from is the model in use, to_line is any member of the clicked line, and picked is the model
  // that should result. No value means that the click queues nothing.
  const struct {
    std::size_t from, to_line;
    std::optional<std::size_t> picked;
  } cases[] = {
      {3, 5, 6},             // high and fast to a line with high but no fast: its high
      {4, 5, 5},             // low to a line without low: its default
      {6, 1, 2},             // high to high
      {0, 1, 1},             // an API model has no effort: the bare id
      {2, 1, std::nullopt},  // the row of the chosen model changes nothing
  };
  for (const auto& c : cases) {
    const auto action = model_row_action(family_of(c.to_line), models, c.from);
    if (!c.picked) {
      EXPECT_FALSE(action) << c.from;
      continue;
    }
    ASSERT_TRUE(action) << c.from;
    EXPECT_EQ(*action, PanelAction::at(PanelTag::SelectModel, *c.picked)) << c.from << " -> " << c.to_line;
  }
}

// Flattens a page into plain strings for one comparison: "=" comes before the value, " *" marks a
// checked row and " (off)" a disabled one. The label, value, mark and enablement are thus all
// tested together with the order.
std::vector<std::string> row_labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const MenuItem& i : items) {
    if (i.kind == MenuItem::Kind::Separator) out.push_back("--");
    else if (i.kind == MenuItem::Kind::ModelList) out.push_back(i.older_models ? "[older]" : "[models]");
    else out.push_back(i.label + (i.value.empty() ? "" : "=" + i.value) + (i.checked ? " *" : "") +
                       (i.enabled ? "" : " (off)"));
  }
  return out;
}

// While a turn runs, the rows that would change the model, effort, replies or web access are off.
// Permissions stay open, so the user can stop the questions in the middle of a turn.
TEST_F(Views, MainPageRowsAndTheirEnablementDuringATurn) {
  chat.models = cursor_models();
  chat.model_index = 0;
  chat.api_key_source = "keyring";
  chat.cursor_key_source = "keyring";
  // Past the last level of the list, which is 5. The row still shows the highest level by name.
  chat.effort = 9;
  chat.turn_running = true;
  EXPECT_EQ(row_labels(menu_items(chat, MenuPage::Main, {.chat_logs = true})),
            (std::vector<std::string>{"Model=Claude Opus 4 (off)", "Effort=Max Effort (off)", "Permissions=Ask First",
                                      "Replies=Simple (off)", "Web Access * (off)", "--", "Add File", "Skills",
                                      "Chat Logs", "--", "Forget Anthropic Key", "--", "Sign In to Claude Code"}));
  chat.turn_running = false;
  chat.allow_all = true;
  chat.technical_replies = true;
  chat.web = false;
  // A key from the environment cannot be forgotten here, so the row goes, and its separator with
  // it. Taking away the Claude Code model below removes the sign-in row in the same way.
  chat.api_key_source = "env";
  chat.models.pop_back();
  EXPECT_EQ(row_labels(menu_items(chat, MenuPage::Main)),
            (std::vector<std::string>{"Model=Claude Opus 4", "Effort=Max Effort", "Permissions=Don't Ask",
                                      "Replies=Technical", "Web Access", "--", "Add File", "Skills"}));
}

// Forgetting is offered for a key in the keyring, and only for the provider of the chosen model:
// with both keys stored and a Cursor model chosen, just the Cursor key is listed. The Cursor key
// is asked for once the Anthropic one is there.
TEST_F(Views, KeyAndSignInRows) {
  const struct {
    const char* api;
    const char* cursor;
    std::size_t model;
    std::vector<std::string> rows;
  } cases[] = {
      {"none", "none", 0, {"Anthropic Key"}},
      {"keyring", "none", 0, {"Cursor Key", "Forget Anthropic Key"}},
      {"keyring", "keyring", 1, {"Forget Cursor Key"}},
      {"env", "keyring", 0, {}},
  };
  for (const auto& c : cases) {
    chat.models = cursor_models();
    chat.models.pop_back();
    chat.model_index = c.model;
    chat.api_key_source = c.api;
    chat.cursor_key_source = c.cursor;
    std::vector<std::string> keys;
    for (const MenuItem& i : menu_items(chat, MenuPage::Main)) {
      // Separators and rows that only open another page carry no action and would have nothing to
      // dereference.
      if (!i.action) continue;
      if (i.action->tag == PanelTag::ShowKeyForm || i.action->tag == PanelTag::ForgetKey) keys.push_back(i.label);
    }
    EXPECT_EQ(keys, c.rows) << c.api << " " << c.cursor;
  }
  chat.models = {{"claude-opus-4", "Claude Opus 4"}, {"cursor-cli:auto", "Auto"}, {"claude-code:opus", "Opus"}};
  chat.api_key_source = chat.cursor_key_source = "env";
  // A sign-in waiting for one provider turns off the rows of both, so two cannot run at once. The
  // disabled row still carries its action, which is what the last check reads.
  chat.sign_in = SignInState{.provider = "claude-code", .stage = SignInState::Stage::Waiting};
  const auto items = menu_items(chat, MenuPage::Main);
  const auto labels = row_labels(items);
  EXPECT_EQ(std::vector<std::string>(labels.end() - 3, labels.end()),
            (std::vector<std::string>{"--", "Sign In to Claude Code (off)", "Sign In to Cursor CLI (off)"}));
  EXPECT_EQ(*items.back().action, PanelAction::with_text(PanelTag::SignInTo, "cursor-cli"));
}

// Claude models have a fixed list of levels. A Cursor model has its effort and speed in its id, so
// its page offers the levels found among the ids of its line, and a choice selects another model.
TEST_F(Views, EffortPagesForClaudeAndCursorModels) {
  chat.models = cursor_models();
  chat.effort = 3;
  EXPECT_EQ(row_labels(menu_items(chat, MenuPage::Effort)),
            (std::vector<std::string>{"Effort", "--", "Default Effort", "Low Effort", "Medium Effort",
                                      "High Effort *", "Extra High Effort", "Max Effort"}));
  // The title and a separator come first, so row k sets effort k - 2: row 4 is "Medium Effort",
  // level 2.
  EXPECT_EQ(*menu_items(chat, MenuPage::Effort)[4].action, PanelAction::at(PanelTag::SetEffort, 2));

  // The plain model has no fast id, so "Default" leads to the slow index 1, just as "Low" leads to
  // 4. Speed is given up where the chosen effort does not have it.
  chat.model_index = 3;  // gpt-9 high fast
  const auto items = menu_items(chat, MenuPage::Effort);
  EXPECT_EQ(row_labels(items),
            (std::vector<std::string>{"Effort", "--", "Default", "Low", "High *", "--", "Fast *"}));
  EXPECT_EQ(*items[2].action, PanelAction::at(PanelTag::SelectModel, 1));
  EXPECT_EQ(*items[3].action, PanelAction::at(PanelTag::SelectModel, 4)) << "low has no fast id: the slow one";
  EXPECT_EQ(*items[6].action, PanelAction::at(PanelTag::SelectModel, 2)) << "Fast off keeps high";
  EXPECT_EQ(effort_value_text(chat), "High");
  chat.model_index = 1;
  EXPECT_EQ(effort_value_text(chat), "Default");

  // A line of one effort level and no fast id offers no choice.
  chat.models = {{"cursor:solo", "Cursor Solo"}};
  chat.model_index = 0;
  EXPECT_FALSE(menu_items(chat, MenuPage::Main)[1].enabled);
}

TEST_F(Views, ListPagesAndTheirActions) {
  chat.allow_all = false;
  const auto permissions = menu_items(chat, MenuPage::Permissions);
  EXPECT_EQ(row_labels(permissions),
            (std::vector<std::string>{"Permissions", "--", "Asks Before Changes *", "Runs Changes Without Asking"}));
  EXPECT_EQ(*permissions[3].action, (PanelAction{.tag = PanelTag::SetPermissions, .flag = true}));
  // The title row of a page doubles as the way back. Permissions returns to the main page, and the
  // older models return to the model page they were opened from.
  EXPECT_EQ(permissions[0].page, MenuPage::Main);
  const auto replies = menu_items(chat, MenuPage::Replies);
  EXPECT_EQ(row_labels(replies), (std::vector<std::string>{"Replies", "--", "Simple *", "Technical"}));
  EXPECT_EQ(*replies[3].action, (PanelAction{.tag = PanelTag::SetReplies, .flag = true}));
  EXPECT_EQ(row_labels(menu_items(chat, MenuPage::Model)), (std::vector<std::string>{"Model", "--", "[models]"}));
  EXPECT_EQ(row_labels(menu_items(chat, MenuPage::OlderModels)),
            (std::vector<std::string>{"Older Models", "--", "[older]"}));
  EXPECT_EQ(menu_items(chat, MenuPage::OlderModels)[0].page, MenuPage::Model);
}

// The menu drawn above a plus button at the bottom of the screen.
class Menu : public Views {
 protected:
  void draw() {
    frame([&] {
      // The button covers 30 by 30 pixels from (20, 660), so clicks at (35, 675) hit its centre.
      // The tests also use 660 as the line the menu must stay above.
      ImGui::SetCursorScreenPos({20, 660});
      const ui::Response plus = ui::interact(ImGui::GetID("plus"), {30, 30}, {.click = true, .drag = false});
      // The toggle comes before the drawing, which then sees the new state in the same pass. The
      // rectangle of the button is the anchor that the menu is placed by.
      if (plus.clicked) toggle_settings_menu();
      outcome = draw_settings_menu(chat, actions, plus.rect);
    });
  }
  void click_at(ImVec2 at) {
    ui.click(at, [&] { draw(); });
  }
  // A missing text fails the test but returns the corner of the screen, so the click that follows
  // does not dereference null.
  ImVec2 centre_of(std::string_view text) {
    const ui::PaintedText* t = find(text);
    EXPECT_TRUE(t) << text;
    return t ? t->rect.centre() : ImVec2{};
  }
  MenuOutcome outcome;
};

// A row that leads to another page swaps the contents and queues nothing, while a row that acts
// queues its action and closes the menu. The extra draw after a click lets the new state reach the
// screen and the painted texts.
TEST_F(Menu, ThePlusButtonTogglesAndPagesChangeInPlace) {
  click_at({35, 675});
  draw();
  ASSERT_TRUE(settings_menu_open());
  EXPECT_TRUE(has("Permissions"));
  const ui::PaintedText* model = find("Model");
  ASSERT_TRUE(model);
  EXPECT_LT(model->rect.max.y, 660) << "the menu opens above the button";
  click_at(centre_of("Permissions"));
  draw();
  EXPECT_EQ(settings_menu_page(), MenuPage::Permissions);
  EXPECT_TRUE(has("Runs Changes Without Asking"));
  EXPECT_TRUE(actions.empty());
  click_at(centre_of("Runs Changes Without Asking"));
  EXPECT_EQ(actions, (PanelActions{{.tag = PanelTag::SetPermissions, .flag = true}}));
  draw();
  EXPECT_FALSE(settings_menu_open()) << "an acting row closes the menu";
  // The menu was last on the permissions page. Opening it again has to start from the main page
  // and not from where it was left.
  click_at({35, 675});
  draw();
  EXPECT_EQ(settings_menu_page(), MenuPage::Main) << "the plus button puts it back on its main page";
  EXPECT_TRUE(has("Web Access"));
}

// The menu reports that it took Escape, so the same key press need not also stop a running turn.
// The report lasts for that press and is gone in the next pass.
TEST_F(Menu, EscapeAndOutsideClicksCloseItAndTheCurrentModelChangesNothing) {
  click_at({35, 675});
  draw();
  ASSERT_TRUE(settings_menu_open());
  ui.key(ImGuiKey_Escape, true);
  draw();
  EXPECT_TRUE(outcome.took_escape);
  EXPECT_FALSE(settings_menu_open());
  ui.key(ImGuiKey_Escape, false);
  draw();
  EXPECT_FALSE(outcome.took_escape) << "one press, taken once";

  click_at({35, 675});
  draw();
  ASSERT_TRUE(settings_menu_open());
  click_at({900, 100});
  EXPECT_FALSE(settings_menu_open());

  // Outside on the plus button itself: it closes and stays closed.
  click_at({35, 675});
  draw();
  ASSERT_TRUE(settings_menu_open());
  // The press on the button also lies outside the menu. If the menu closed on the press and the
  // button then toggled it, it would open again at once.
  click_at({35, 675});
  draw();
  EXPECT_FALSE(settings_menu_open());

  click_at({35, 675});
  draw();
  click_at(centre_of("Model"));
  draw();
  ASSERT_EQ(settings_menu_page(), MenuPage::Model);
  // The row is looked up by the name as the list shows it, which may lack the name of its
  // provider.
  const std::string current = shown_model_name(chat.chosen_model().name, chat.chosen_model().id);
  click_at(centre_of(current));
  draw();
  EXPECT_TRUE(actions.empty());
  EXPECT_FALSE(settings_menu_open());
}

// The expected rows come from the same function that feeds the page, so this test checks the
// drawing: every heading and model has to be painted with its whole label.
TEST_F(Menu, TheModelPageShowsEveryLineUnderItsHeadingsAndPicks) {
  chat.models = cursor_models();
  chat.model_index = 3;  // gpt-9, high and fast
  click_at({35, 675});
  draw();
  click_at(centre_of("Model"));
  draw();
  ASSERT_EQ(settings_menu_page(), MenuPage::Model);
  const auto items = model_list_items(group_model_families(chat.models), chat.models, chat.model_index, false);
  // The starting values lie beyond the screen on the wrong side, so the first label replaces both.
  float top = 1e9f, bottom = 0;
  for (const ModelListItem& item : items) {
    const ui::PaintedText* t = find(item.label);
    ASSERT_TRUE(t) << item.label << " is drawn in full view";
    top = std::min(top, t->rect.min.y);
    bottom = std::max(bottom, t->rect.max.y);
  }
  EXPECT_LT(bottom, 660) << "the page stays above the plus button";
  EXPECT_GT(top, 0);
  // The chosen model is high and fast. Mini has a high id at index 6 but no fast one, so the
  // effort is carried over and the speed is dropped.
  click_at(centre_of("Mini"));
  EXPECT_EQ(actions, PanelActions{PanelAction::at(PanelTag::SelectModel, 6)}) << "high kept, no fast id there";
  draw();
  EXPECT_FALSE(settings_menu_open());
}

// ---- sign-in row ----

TEST(SignInRow, StatusTexts) {
  using St = SignInState::Stage;
  // The provider "other" is named like cursor-cli, so an unknown provider still gets a readable
  // text. The message of the failure stands at the end, after the colon.
  const struct {
    SignInState state;
    const char* text;
  } cases[] = {{{.provider = "claude-code", .stage = St::NeedsSignIn}, "Claude Code Is Not Signed In"},
               {{.provider = "cursor-cli", .stage = St::NeedsSignIn}, "Cursor CLI Is Not Signed In"},
               {{.provider = "other", .stage = St::Failed, .message = "no"}, "Cursor CLI Sign-In Failed: no"},
               {{.provider = "claude-code", .stage = St::Waiting}, "Waiting for the Browser"}};
  for (const auto& c : cases) EXPECT_EQ(sign_in_status_text(c.state), c.text);
}

// While waiting, the link can be opened again only if there is a url. The first two cases differ
// in just that.
TEST_F(Views, SignInButtonsByStage) {
  using St = SignInState::Stage;
  const struct {
    SignInState state;
    std::vector<std::pair<const char*, PanelAction>> buttons;
    const char* absent;
  } cases[] = {
      {{.provider = "claude-code", .stage = St::Waiting},
       {{"Cancel", PanelAction::plain(PanelTag::DismissSignIn)}},
       "Open the Link Again"},
      {{.provider = "claude-code", .url = "https://x.test/a", .stage = St::Waiting},
       {{"Open the Link Again", PanelAction::with_text(PanelTag::OpenLink, "https://x.test/a")},
        {"Cancel", PanelAction::plain(PanelTag::DismissSignIn)}},
       "Dismiss"},
      {{.provider = "claude-code", .stage = St::NeedsSignIn},
       {{"Sign In", PanelAction::plain(PanelTag::SignIn)}, {"Dismiss", PanelAction::plain(PanelTag::DismissSignIn)}},
       "Cancel"},
      {{.provider = "cursor-cli", .stage = St::Failed, .message = "timed out"},
       {{"Try Again", PanelAction::plain(PanelTag::SignIn)}, {"Dismiss", PanelAction::plain(PanelTag::DismissSignIn)}},
       "Sign In"},
  };
  for (const auto& c : cases) {
    chat.sign_in = c.state;
    auto body = [&] { draw_sign_in_row(theme, chat, actions, 360); };
    frame(body);
    // One label that belongs to another stage is checked for each case, because the buttons below
    // only prove what is present.
    EXPECT_FALSE(has(c.absent)) << c.absent;
    for (const auto& [label, action] : c.buttons) {
      actions.clear();
      const ui::PaintedText* b = find(label);
      ASSERT_TRUE(b) << label;
      click(b->rect.centre(), body);
      EXPECT_EQ(actions, PanelActions{action}) << label;
    }
  }
  // Without a sign-in under way the row draws nothing and moves the cursor by nothing, so it
  // leaves no gap in the panel.
  chat.sign_in.reset();
  float bottom = -1;
  frame([&] {
    draw_sign_in_row(theme, chat, actions, 360);
    bottom = ImGui::GetCursorScreenPos().y;
  });
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(bottom, 0);
}

TEST_F(Views, ALongFailureWrapsInsideTheBox) {
  // Draws the row with this failure text at a width of 300 and returns the height it took,
  // checking on the way that no text passes the right edge.
  auto height_for = [&](std::string message) {
    chat.sign_in = SignInState{.provider = "claude-code", .stage = SignInState::Stage::Failed, .message = message};
    float bottom = 0;
    frame([&] {
      draw_sign_in_row(theme, chat, actions, 300);
      bottom = ImGui::GetCursorScreenPos().y;
    });
    for (const ui::PaintedText& t : texts) EXPECT_LE(t.rect.max.x, 300.5f) << t.text;
    return bottom;
  };
  // The two runs of 60 letters are too wide for the box, so the message has to take more lines. A
  // margin of 20 pixels over the short message shows that it did.
  EXPECT_GT(height_for(std::string(60, 'w') + " " + std::string(60, 'w') + " and more words"), height_for("no") + 20);
}

// ---- header, subagent rows and page ----

TEST_F(Views, EscapeStopsATurnOncePerPressAndOnlyWhenFree) {
  // The key is held in three situations in turn: taken by a field or pop-up, free during a turn,
  // and free without a turn. It is released in between, since only a new press counts.
  chat.turn_running = true;
  auto body = [&] { draw_turn_header(theme, chat, actions, 360, now); };
  ui.key(ImGuiKey_Escape, true);
  set_escape_taken(true);
  frame(body);
  EXPECT_TRUE(actions.empty()) << "a field or pop-up holds Escape";
  ui.key(ImGuiKey_Escape, false);
  frame(body);
  set_escape_taken(false);
  ui.key(ImGuiKey_Escape, true);
  // Two passes with the key still down. The second must not add another stop, or a held key would
  // also stop the next turn.
  frame(body);
  frame(body);
  EXPECT_EQ(actions, PanelActions{PanelAction::plain(PanelTag::Stop)}) << "held down, it stops once";
  ui.key(ImGuiKey_Escape, false);
  frame(body);
  chat.turn_running = false;
  actions.clear();
  ui.key(ImGuiKey_Escape, true);
  // The flag is cleared by hand before the press, so the empty list is due to the missing turn and
  // not to a taken key.
  set_escape_taken(false);
  frame(body);
  EXPECT_TRUE(actions.empty()) << "no turn, nothing to stop";
  EXPECT_TRUE(has("Ready"));
  ui.key(ImGuiKey_Escape, false);
}

// Three of the five calls have started and two of them lie behind the current one, so the bar
// covers 2/5 of the 300 pixels, which is 120.
TEST_F(Views, ProgressLineWidthIsTheFraction) {
  chat.turn_running = true;
  batch({ToolCallState::Done, ToolCallState::Done, ToolCallState::Running, ToolCallState::Queued,
         ToolCallState::Queued});
  frame([&] { draw_turn_header(theme, chat, actions, 300, now); });
  // The bar has no text to search for and is found by its colour. That works because the test
  // theme gives its colours distinct values.
  const ImRect green = ui::test::drawn_bounds(ui::col32(theme.progress));
  EXPECT_NEAR(green.GetWidth(), 120, 0.5f);
  EXPECT_NEAR(green.GetHeight(), 2, 0.01f);
  EXPECT_TRUE(has("Call 3 of 5"));
  EXPECT_TRUE(has("Running"));
  EXPECT_FALSE(has("New Conversation"));
}

// The same rule as for summaries, with a limit of 300: 301 two-byte characters are 602 bytes, of
// which 600 are kept before the dots.
TEST(SubagentViews, TaskTooltipCutsAt300Characters) {
  EXPECT_EQ(task_tooltip(std::string(300, 'a')), std::string(300, 'a'));
  EXPECT_EQ(task_tooltip(std::string(301, 'a')), std::string(300, 'a') + "...");
  std::string wide;
  for (int i = 0; i < 301; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(task_tooltip(wide), wide.substr(0, 600) + "...") << "characters, not bytes";
}

class Subagents : public Views {
 protected:
  // The number is the place in the list at the time of adding, and it also picks the colour,
  // starting again after eight. The session shares the host of the main chat.
  Subagent& add_subagent(std::string name) {
    Subagent s;
    s.session = std::make_unique<ChatSession>(host);
    s.name = std::move(name);
    s.task = "Build the castle";
    s.number = chat.subagents.size();
    s.colour = kCollabColours[s.number % 8];
    chat.subagents.push_back(std::move(s));
    return chat.subagents.back();
  }
};

// Walks one subagent through its life. A failure wins over a waiting task and still shows a time,
// 0:00. While starting there is no time; a running turn counts from its start, 61 seconds here,
// and a finished one shows how long it took.
TEST_F(Subagents, StatusLabelsAndTimes) {
  Subagent& s = add_subagent("Ada");
  s.pending_task = "go";
  s.session->state = {HelperState::Kind::Failed, "crashed"};
  EXPECT_EQ(subagent_status_label(s.status()), "Failed");
  EXPECT_EQ(subagent_status_colour(theme, s.status()), theme.danger);
  EXPECT_EQ(clock_text(*subagent_time(s, now)), "0:00") << "failed while its task waits";
  s.session->state = {HelperState::Kind::Starting, ""};
  EXPECT_EQ(subagent_status_label(s.status()), "Starting");
  EXPECT_FALSE(subagent_time(s, now));
  s.pending_task.reset();
  s.session->turn_running = true;
  s.session->turn_started = now - 61s;
  EXPECT_EQ(subagent_status_label(s.status()), "Working");
  EXPECT_EQ(clock_text(*subagent_time(s, now)), "1:01");
  s.session->turn_running = false;
  s.session->last_turn_took = 59s;
  EXPECT_EQ(subagent_status_label(s.status()), "Done");
  EXPECT_EQ(clock_text(*subagent_time(s, now)), "0:59");
}

// The rows open a page by index, so Bo, added second, is 1. The page is then drawn for that same
// index.
TEST_F(Subagents, RowsOpenPagesAndThePageWrapsItsActions) {
  add_subagent("Ada");
  Subagent& bo = add_subagent("Bo");
  bo.session->turn_running = true;
  auto rows = [&] { draw_subagent_rows(theme, chat, actions, 360, now); };
  frame(rows);
  ASSERT_TRUE(has("Bo"));
  EXPECT_TRUE(has("Working"));
  click(find("Bo")->rect.centre(), rows);
  EXPECT_EQ(actions, PanelActions{PanelAction::at(PanelTag::ShowSubagent, 1)});

  actions.clear();
  auto page = [&] { draw_subagent_page(theme, chat, 1, actions, 360, 600, now); };
  frame(page);
  const ui::PaintedText* stop = find("Stop");
  ASSERT_TRUE(stop) << "a working subagent can be stopped";
  click(stop->rect.centre(), page);
  // The stop is wrapped with the index of the subagent. Queued bare, it would be the same action
  // that stops the main turn.
  EXPECT_EQ(actions, PanelActions{subagent_action(1, PanelAction::plain(PanelTag::Stop))});
  ASSERT_TRUE(actions[0].inner);
  EXPECT_EQ(actions[0].inner->tag, PanelTag::Stop);

  actions.clear();
  set_escape_taken(false);
  chat.turn_running = true;
  ui.key(ImGuiKey_Escape, true);
  // Both are drawn in one pass with Escape down and the main turn running. The page comes first
  // and takes the key, so the header finds it taken; the order of the two calls matters.
  // ShowSubagent without an index leads back to the main chat.
  frame([&] {
    draw_subagent_page(theme, chat, 1, actions, 360, 600, now);
    draw_turn_header(theme, chat, actions, 360, now);
  });
  ui.key(ImGuiKey_Escape, false);
  EXPECT_EQ(actions, PanelActions{PanelAction::plain(PanelTag::ShowSubagent)})
      << "Escape goes back and does not stop the main turn";

  bo.session->turn_running = false;
  actions.clear();
  frame(page);
  EXPECT_FALSE(has("Stop")) << "a finished subagent has nothing to stop";
}

// ---- skills view ----

TEST(SkillsView, FormCompletenessAndTitles) {
  // A field made only of spaces, tabs or newlines counts as empty, and all three have to be
  // filled. The title depends on whether a form is open and then on its editing flag.
  const struct {
    SkillForm form;
    bool complete;
  } cases[] = {{{"a", "b", "c"}, true},
               {{"a", "b", "   \n\t"}, false},
               {{" ", "b", "c"}, false},
               {{"a", "", "c"}, false}};
  for (const auto& c : cases) EXPECT_EQ(skill_form_complete(c.form), c.complete) << c.form.body;
  SkillsState state;
  EXPECT_EQ(skills_title(state), "Skills");
  state.form = SkillForm{};
  EXPECT_EQ(skills_title(state), "Add Skill");
  state.form->editing = true;
  EXPECT_EQ(skills_title(state), "Edit Skill");
}

class Skills : public Views {
 protected:
  Skills() {
    // The last value marks a built-in skill. The other two are the user's own and are the ones
    // whose edit and delete buttons are clicked below.
    state.skills = {{"terrain", "Use when shaping land", "body", true},
                    {"boss-fights", "Use when a game has bosses", "body", false},
                    {"puzzles", "Use when puzzles", "body", false}};
    // The pending confirmation is not part of the state object and would outlive a test, so each
    // one starts by clearing it.
    set_skill_delete_pending(std::nullopt);
  }
  void draw() { frame([&] { draw_skills_view(theme, state, actions, 380, 700); }); }
  void click_on(ImVec2 at) { click(at, [&] { draw_skills_view(theme, state, actions, 380, 700); }); }
  // The centre of the `glyph` button in the row of `name`.
  ImVec2 icon_in_row(std::string_view name, char32_t glyph) {
    // The same glyph appears in several rows. The right one is the button whose centre lies within
    // 6 pixels of the height of the skill's name.
    const ui::PaintedText* t = find(name);
    EXPECT_TRUE(t) << name;
    const std::string text = ui::icon_glyph(glyph);
    for (const ui::PaintedText& p : texts)
      if (t && p.text == text && std::abs(p.rect.centre().y - t->rect.centre().y) < 6) return p.rect.centre();
    ADD_FAILURE() << "no button in the row of " << name;
    return {};
  }
  SkillsState state;
};

// The first click on the delete icon only asks. Asking in another row moves the question there, so
// there is never more than one "Delete" button, and only that button queues the action.
TEST_F(Skills, BuiltInBadgesAndOneDeleteConfirmation) {
  draw();
  EXPECT_TRUE(has("Built In"));
  const ui::PaintedText* badge = find("Built In");
  ASSERT_TRUE(badge);
  EXPECT_NEAR(badge->rect.centre().y, find("terrain")->rect.centre().y, 3) << "the badge is in the built-in's row";
  EXPECT_EQ(std::ranges::count_if(texts, [](const ui::PaintedText& t) { return t.text == "Built In"; }), 1);
  click_on(icon_in_row("boss-fights", 0xE92E));
  draw();
  EXPECT_EQ(skill_delete_pending(), "boss-fights");
  EXPECT_TRUE(actions.empty());
  click_on(icon_in_row("puzzles", 0xE92E));
  draw();
  EXPECT_EQ(skill_delete_pending(), "puzzles") << "the confirmation moves to the second";
  EXPECT_EQ(std::ranges::count_if(texts, [](const ui::PaintedText& t) { return t.text == "Delete"; }), 1);
  const ui::PaintedText* del = find("Delete");
  ASSERT_TRUE(del);
  EXPECT_NEAR(del->rect.centre().y, find("puzzles")->rect.centre().y, 3);
  click_on(del->rect.centre());
  EXPECT_EQ(actions, PanelActions{PanelAction::with_text(PanelTag::DeleteSkill, "puzzles")});
  draw();
  // Confirming also clears the question; otherwise it would stay open on a skill that is about to
  // go.
  EXPECT_FALSE(skill_delete_pending());
  actions.clear();
  click_on(icon_in_row("boss-fights", 0xF097));
  EXPECT_EQ(actions, PanelActions{PanelAction::with_text(PanelTag::EditSkill, "boss-fights")});
  actions.clear();
  click_on(find("Add Skill")->rect.centre());
  click_on(find("Open Folder")->rect.centre());
  // Adding and editing share one tag. With a name it opens that skill, and without one it opens an
  // empty form.
  EXPECT_EQ(actions, (PanelActions{PanelAction::plain(PanelTag::EditSkill), PanelAction::plain(PanelTag::OpenSkillsFolder)}));
}

// The error text comes from the host and is shown in the danger colour above the fields, while the
// typed values stay in the form so that the user can correct them.
TEST_F(Skills, TheFormKeepsTheHostsErrorAndSavesOnlyWhenComplete) {
  state.form = SkillForm{"boss-fights", "Use when bosses", "   ", true};
  state.status = "the body is empty";
  draw();
  EXPECT_TRUE(has("Edit Skill"));
  EXPECT_TRUE(has("boss-fights")) << "an edited skill's name is a label";
  EXPECT_TRUE(has("the body is empty"));
  const ui::PaintedText* error = find("the body is empty");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->colour, theme.danger);
  EXPECT_LT(error->rect.max.y, find("Name")->rect.min.y) << "the error stands above the form";
  // The disabled button is still painted and found, so the click lands on it. The empty list then
  // shows that it was refused.
  click_on(find("Save Skill")->rect.centre());
  EXPECT_TRUE(actions.empty()) << "a body of spaces keeps Save Skill disabled";
  state.form->body = "# Bosses";
  draw();
  // Saving only queues the action. The form stays open until the host has answered, so the cancel
  // button is still there for the next click.
  click_on(find("Save Skill")->rect.centre());
  click_on(find("Cancel")->rect.centre());
  EXPECT_EQ(actions, (PanelActions{PanelAction::plain(PanelTag::SaveSkill), PanelAction::plain(PanelTag::CancelSkillEdit)}));
}

}  // namespace
}  // namespace hv::editor::agent_views_tests
