// The Agent panel's transcript drawn in headless passes: what each row
// shows and in which colour, where bubbles sit and how wide they are, the
// actions its buttons queue, the row cache, the change review and label
// text selected by a drag and copied with Ctrl+C.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "editor/agent_panel/change_review.h"
#include "editor/agent_panel/message_list.h"
#include "editor/agent_panel/panel_draw.h"
#include "editor/chat/chat_session.h"
#include "editor/tests/stub_agent_host.h"
#include "json/text/reader.h"
#include "ui/tests/headless_pass.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor::panel_draw_tests {
namespace {

using ui::test::HeadlessUi;

constexpr float kWidth = 384;

// Tests fill chat's transcript, run frame() and then read what the pass left behind: texts for
// painted strings, actions for queued button presses, and the drawn vertices by colour. Drawing
// only queues actions, so a test that wants their effect calls apply_panel_actions itself.
class PanelDraw : public ::testing::Test {
 protected:
  PanelDraw() : ui(ui::test::distinct_theme()) {
    host->reads_only = false;
    // The trace keeps this pointer across passes, so texts has to stay in place for as long as
    // tracing is on.
    ui::trace_painted_texts(&texts);
  }
  // Ends the trace before the members are destroyed, so nothing painted later is written to a dead
  // vector.
  ~PanelDraw() override { ui::trace_painted_texts(nullptr); }

  void add(EntryKind kind, std::string text) {
    ChatEntry e;
    e.kind = kind;
    e.text = std::move(text);
    chat.transcript.push_back(std::move(e));
  }
  // Sends the calls through the session's own line handler, so the session decides their states,
  // such as Asking for the first. tool() instead appends an entry in whatever state the test
  // names.
  void calls(std::string_view list) {
    chat.handle_helper_line(std::string(R"({"type":"tool_calls","calls":)") + std::string(list) + "}");
  }
  // Returns the entry's index in the transcript, which is what ChangeRecord::tool_index refers to.
  // The input must be valid JSON, as the parse result is dereferenced unchecked.
  std::size_t tool(std::string name, std::string_view input, ToolCallState state, std::string result = "") {
    ChatEntry e;
    e.kind = EntryKind::Tool;
    e.call.name = std::move(name);
    e.call.input = *json::parse(input);
    e.call.state = state;
    e.call.result = std::move(result);
    chat.transcript.push_back(std::move(e));
    return chat.transcript.size() - 1;
  }

  // One pass of the list (and the review when `review`) at the top left of
  // the screen, in a region `height` high scrolled to `scroll`.
  MessageListStats frame(bool review = false, float width = kWidth, float height = 700, float scroll = 0,
                         MessageListOptions options = {}) {
    // Both lists hold the latest pass only. Pointers from find() dangle after this, and an action
    // queued in one pass is gone once another runs.
    texts.clear();
    actions.clear();
    MessageListStats stats;
    ui.pass([&] {
      ImGui::SetCursorScreenPos({0, 0});
      ImGui::BeginChild("transcript", {width, height}, false, ImGuiWindowFlags_NoScrollbar);
      // The default of 0 pins the view to the top in every pass; a negative value leaves the
      // scroll where it was.
      if (scroll >= 0) ImGui::SetScrollY(scroll);
      // Moves x back to the screen's edge but keeps y, which already includes the scroll offset.
      // The origin taken next is thus the content's top left corner on screen, and it moves up as
      // the list scrolls.
      ImGui::SetCursorScreenPos({0, ImGui::GetCursorScreenPos().y});
      origin = ImGui::GetCursorScreenPos();
      stats = draw_message_list(theme, chat, actions, width, options);
      if (review && !chat.changes.empty()) {
        add_space(12);
        draw_change_review(theme, chat, actions, width);
      }
      // ImGui works this out from the content size of the pass before, so it is meaningful only
      // from the second pass of the same content.
      scroll_max = ImGui::GetScrollMaxY();
      ImGui::EndChild();
    });
    return stats;
  }

  // Matches a whole painted string, not a part of one, and returns the first in paint order.
  // "Keep" therefore does not match "Keep All". The pointer is good until the next frame().
  const ui::PaintedText* find(std::string_view text) const {
    for (const ui::PaintedText& t : texts)
      if (t.text == text) return &t;
    return nullptr;
  }
  bool has(std::string_view text) const { return find(text) != nullptr; }
  std::size_t count(std::string_view text) const {
    return std::count_if(texts.begin(), texts.end(), [&](const ui::PaintedText& t) { return t.text == text; });
  }
  // A missing text is recorded as a failure and gives a default colour, so the test goes on
  // instead of reading through null.
  ui::Rgba colour_of(std::string_view text) const {
    const ui::PaintedText* t = find(text);
    EXPECT_TRUE(t) << text;
    return t ? t->colour : ui::Rgba{};
  }

  // Runs its passes with frame()'s defaults: no review, full width, scrolled to the top. Tests
  // that check the queued action drive the mouse by hand, or a later pass could clear it.
  void click(ImVec2 at) {
    ui.click(at, [&] { frame(); });
  }

  HeadlessUi ui;
  // Shapes are told apart by colour alone, so the bounds tests depend on the theme roles they look
  // up not sharing a colour.
  const ui::Theme theme = ui::test::distinct_theme();
  // Declared before chat, whose initialiser takes it; members are built in declaration order.
  std::shared_ptr<editor::testing::StubAgentHost> host = std::make_shared<editor::testing::StubAgentHost>();
  ChatSession chat{host};
  PanelActions actions;
  std::vector<ui::PaintedText> texts;
  ImVec2 origin;
  float scroll_max = 0;
};

TEST_F(PanelDraw, AnEmptyTranscriptDrawsNothingEvenWhileATurnRuns) {
  // A running turn alone does not bring up the Writing line; with no rows the list paints nothing.
  chat.turn_running = true;
  const MessageListStats stats = frame();
  EXPECT_EQ(stats.rows, 0u);
  EXPECT_FALSE(stats.writing);
  EXPECT_TRUE(texts.empty());
}

TEST_F(PanelDraw, BubblesAreSizedToTheirTextAndUserBubblesSitAtTheRight) {
  add(EntryKind::User, "Make the box red");
  add(EntryKind::Reply, "Done.");
  add(EntryKind::Reply, "Here:\n\n```\ncode\n```");
  frame();
  const ImU32 user_fill = ui::col32(theme.control), reply_border = ui::col32(theme.border);
  ASSERT_TRUE(ui::test::drew_colour(user_fill));
  const ImRect user = ui::test::drawn_bounds(user_fill);
  const float text_width = ui::text_size("Make the box red", ui::kit_font(ui::FontFamily::Proportional, 13)).x;
  // The fill's vertices lie half a point inside the bubble, so a bubble flush with the right edge
  // at 384 ends at 383.5.
  EXPECT_NEAR(user.Max.x - origin.x, kWidth - 0.5f, 0.5f);
  // 26 is what a bubble adds to its text's width, and 1 comes off for the half point lost at each
  // side.
  EXPECT_NEAR(user.GetWidth(), text_width + 26 - 1, 0.5f);
  EXPECT_EQ(colour_of("Make the box red"), theme.text);
  // Two reply bubbles: "Done." measured, the code one as wide as a bubble
  // may be. Fills are measured by their opaque vertices, half a point in
  // from each edge; borders by their stroke, a point out.
  const float limit = std::ceil(bubble_content_limit(kWidth));
  EXPECT_FLOAT_EQ(bubble_content_limit(kWidth), 0.86f * kWidth - 24);
  // 0.86 * 50 - 24 would be 19, so a very narrow panel gets the floor of 40 instead.
  EXPECT_FLOAT_EQ(bubble_content_limit(50), 40);
  // The bounds take in both reply borders, so the width measured is that of the wider bubble, the
  // one with the code block.
  const ImRect replies = ui::test::drawn_bounds(reply_border);
  EXPECT_NEAR(replies.Min.x - origin.x, -1, 0.5f);
  // 307 of content, 26 around it and a point of stroke outside each side make 335.
  EXPECT_NEAR(replies.GetWidth(), limit + 26 + 2, 0.5f);
  // The code block's fill spans the bubble's content width.
  const ImRect code = ui::test::drawn_bounds(ui::col32(theme.field_bg));
  EXPECT_NEAR(code.GetWidth(), limit - 1, 0.5f);
}

TEST_F(PanelDraw, ALongUserMessageWrapsAtTheWidestABubbleMayBe) {
  add(EntryKind::User, std::string(60, 'w') + " " + std::string(60, 'w'));
  frame();
  const ImRect user = ui::test::drawn_bounds(ui::col32(theme.control));
  // The content may take 306.24 points, so the bubble stays within 332.24, with half a point to
  // spare for rounding.
  EXPECT_LE(user.GetWidth(), bubble_content_limit(kWidth) + 26 + 0.5f);
  EXPECT_GT(user.GetHeight(), 2 * 13.0f);
}

// A thinking entry is open under "Thinking" while it is the last one of a running turn. Once a
// reply follows, it folds under "Thought" and the Writing line appears. Clicks then toggle it.
TEST_F(PanelDraw, ThinkingIsOpenWhileItLastsThenFoldsOnClick) {
  add(EntryKind::User, "hi");
  add(EntryKind::Thinking, "Let me look at the scene first");
  chat.turn_running = true;
  MessageListStats stats = frame();
  EXPECT_TRUE(has("Thinking"));
  EXPECT_TRUE(has("Let me look at the scene first"));
  EXPECT_EQ(colour_of("Let me look at the scene first"), theme.muted);
  EXPECT_FALSE(stats.writing);
  EXPECT_FALSE(has("Writing"));

  add(EntryKind::Reply, "Here it is.");
  stats = frame();
  EXPECT_TRUE(has("Thought"));
  EXPECT_FALSE(has("Let me look at the scene first"));
  EXPECT_TRUE(stats.writing);
  EXPECT_EQ(colour_of("Writing"), theme.muted);

  // Copied by value, since the click runs passes that clear texts.
  const ui::Rect header = find("Thought")->rect;
  click(header.centre());
  EXPECT_TRUE(has("Let me look at the scene first"));
  // Looked up afresh because the first click repainted the list. The centre is worked out before
  // the click's own passes start.
  click(find("Thought")->rect.centre());
  EXPECT_FALSE(has("Let me look at the scene first"));
  chat.turn_running = false;
  EXPECT_FALSE(frame().writing);
}

TEST_F(PanelDraw, ToolRowsByState) {
  add(EntryKind::User, "go");
  tool("read_file", R"({"path":"a.luau"})", ToolCallState::Done);
  tool("read_file", R"({"path":"b.luau"})", ToolCallState::Done);
  tool("set", R"({"id":3,"position":[1,2,3]})", ToolCallState::Running);
  tool("write_file", R"({"path":"c.luau","text":"x"})", ToolCallState::Done);
  tool("remove", R"({"id":4})", ToolCallState::Denied);
  tool("spawn", R"({"name":"Tree"})", ToolCallState::Dropped);
  tool("get", R"({"id":5})", ToolCallState::Queued);
  tool("play", R"({})", ToolCallState::Failed, std::string(1000, 'e'));
  add(EntryKind::Note, "Older messages summarized.");
  add(EntryKind::Error, "the helper stopped");
  ChangeRecord written;
  written.kind = ChangeRecordKind::FileWritten;
  written.path = "c.luau";
  written.created = true;
  // This is a transcript index, not a count of calls: the user's entry is 0, so the write_file
  // entry is 4.
  written.tool_index = 4;
  chat.changes.push_back(written);
  const MessageListStats stats = frame();
  // Neighbouring tool entries share one row whatever their states, so entries 1 to 8 make a single
  // row.
  EXPECT_EQ(stats.rows, 4u);  // the user, one row of eight calls, the note, the error
  // Within the row, neighbouring finished calls fold into a group. The running call ends the group
  // of two reads, which leaves write_file as a group of one under its own title.
  EXPECT_EQ(colour_of("2 calls done"), theme.text);
  EXPECT_EQ(colour_of("read_file"), theme.faint);  // the tool names row: one name for two calls
  EXPECT_EQ(colour_of("set #3 position"), theme.text);
  EXPECT_EQ(colour_of("write_file c.luau"), theme.text);
  EXPECT_EQ(colour_of("A"), theme.agent_added);  // a group of one ends with its change's marker
  EXPECT_EQ(colour_of("remove #4, denied"), theme.faint);
  EXPECT_EQ(colour_of("spawn Tree, not run"), theme.faint);
  EXPECT_EQ(colour_of("get #5"), theme.faint);
  EXPECT_EQ(colour_of("play"), theme.text);
  // A failed call shows its result cut to 240 characters plus the dots, so the 1000 given here do
  // not fill the panel.
  EXPECT_EQ(colour_of(std::string(240, 'e') + "..."), theme.danger);
  EXPECT_EQ(colour_of("Older messages summarized."), theme.muted);
  EXPECT_EQ(colour_of("the helper stopped"), theme.danger);
  EXPECT_EQ(colour_of(ui::icon_glyph(0xE668)), theme.progress);
  EXPECT_EQ(colour_of(ui::icon_glyph(0xF8B6)), theme.danger);
  EXPECT_EQ(count(ui::icon_glyph(0xE836)), 3u);
  EXPECT_FALSE(has("read_file a.luau"));  // a group of two shows its count
}

TEST_F(PanelDraw, AGroupOfCallsListsItsChangesAndNames) {
  tool("set", R"({"id":1,"x":1})", ToolCallState::Done);
  tool("set", R"({"id":2,"x":1})", ToolCallState::Done);
  tool("spawn", R"({"name":"B"})", ToolCallState::Done);
  for (std::size_t i = 0; i < 2; ++i) {
    ChangeRecord r;
    r.kind = ChangeRecordKind::EntityChanged;
    r.name = "E" + std::to_string(i + 1);
    // There is no user entry in this transcript, so the calls sit at 0 to 2 and i is directly the
    // index of a set call.
    r.tool_index = i;
    chat.changes.push_back(r);
  }
  frame();
  EXPECT_TRUE(has("3 calls done"));
  EXPECT_TRUE(has("E1"));
  EXPECT_TRUE(has("E2"));
  EXPECT_EQ(count("M"), 2u);
  EXPECT_EQ(colour_of("M"), theme.agent_changed);
  // Names are listed once each in order of first use, so set, set, spawn reads as two names.
  EXPECT_TRUE(has("set, spawn"));
  EXPECT_LT(find("E1")->rect.min.y, find("E2")->rect.min.y);
}

TEST_F(PanelDraw, ThePermissionCardShowsForTheFirstAskingCallAndAllowQueuesOneAction) {
  add(EntryKind::User, "go");
  calls(R"([{"id":"c1","name":"set","input":{"id":3,"color":"#f00"}},{"id":"c2","name":"reset","input":{}}])");
  // Entry 0 is the user's message, so the two calls are entries 1 and 2. Only one asks at a time;
  // the second waits its turn.
  ASSERT_EQ(chat.transcript[1].call.state, ToolCallState::Asking);
  frame();
  EXPECT_EQ(count("Needs Your OK"), 1u);
  EXPECT_EQ(colour_of("set #3 color"), theme.muted);
  // The preview is printed from the parsed input, compact and with color ahead of id, not in the
  // order the call was sent.
  EXPECT_EQ(colour_of(R"({"color":"#f00","id":3})"), theme.muted);
  EXPECT_EQ(colour_of("reset, Waiting for OK"), theme.faint);
  EXPECT_EQ(colour_of(ui::icon_glyph(0xF083)), theme.warning);
  // The card's fill and border.
  const ImRect card = ui::test::drawn_bounds(ui::col32(theme.surface));
  EXPECT_NEAR(card.GetWidth(), kWidth - 1, 0.5f);
  EXPECT_TRUE(ui::test::drew_colour(ui::col32(theme.border_strong)));

  // This press has no lasting effect: its action is never applied, and each later pass starts with
  // an empty queue.
  click(find("Deny")->rect.centre());
  // Only the press's frame queued it; nothing changed while drawing.
  ui.mouse(0, 0);
  const ui::Rect deny = find("Deny")->rect;
  ui.mouse(deny.centre().x, deny.centre().y, true);
  frame();
  ui.mouse(deny.centre().x, deny.centre().y, false);
  frame();
  // frame() empties the queue first, so the one action found here was queued in the pass after the
  // release.
  ASSERT_EQ(actions.size(), 1u);
  // The action names the call by its transcript index, with false for deny and true for allow.
  EXPECT_EQ(actions[0], PanelAction::at(PanelTag::AnswerPermission, 1, false));
  EXPECT_EQ(chat.transcript[1].call.state, ToolCallState::Asking);
  // The answer reaches the session only here, outside the drawing, which is when the first call
  // becomes Denied and the second starts to ask.
  apply_panel_actions(chat, actions, {});
  EXPECT_EQ(chat.transcript[1].call.state, ToolCallState::Denied);
  // The second call now shows the card, whose input {} shows no preview.
  frame();
  EXPECT_TRUE(has("Needs Your OK"));
  EXPECT_TRUE(has("reset"));
  EXPECT_FALSE(has("{}"));
  EXPECT_TRUE(has("set #3 color, denied"));
  const ui::Rect allow = find("Allow")->rect;
  ui.mouse(allow.centre().x, allow.centre().y, true);
  frame();
  ui.mouse(allow.centre().x, allow.centre().y, false);
  frame();
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], PanelAction::at(PanelTag::AnswerPermission, 2, true));
}

TEST_F(PanelDraw, NoWritingLineWhileABatchIsInHand) {
  add(EntryKind::User, "go");
  chat.turn_running = true;
  calls(R"([{"id":"c1","name":"set","input":{"id":3}}])");
  // The turn is running, but a call is pending, so the list does not claim that text is being
  // written.
  EXPECT_FALSE(frame().writing);
}

TEST_F(PanelDraw, QueuedWinsOverNotSentAndChipsReadInOrderAtTheRight) {
  add(EntryKind::User, "first");
  add(EntryKind::User, "second");
  chat.transcript[1].labels = {"tree.glb", "Lamp"};
  chat.queued.push_back({1, 1, "second"});
  // The second message is both queued and listed as not sent. It shows only the Queued label,
  // which is why each label is counted once.
  chat.not_sent = {0, 1};
  frame();
  EXPECT_EQ(count("Queued"), 1u);
  EXPECT_EQ(count("Not Sent"), 1u);
  EXPECT_LT(find("Not Sent")->rect.min.y, find("Queued")->rect.min.y);
  EXPECT_EQ(colour_of("Queued"), theme.faint);
  // The label's right edge meets the panel's, in line with the user's bubbles.
  EXPECT_NEAR(find("Queued")->rect.max.x, kWidth, 0.5f);
  ASSERT_TRUE(has("tree.glb") && has("Lamp"));
  // Painted once for each of the two chips.
  EXPECT_EQ(count("selected"), 2u);
  EXPECT_LT(find("tree.glb")->rect.min.x, find("Lamp")->rect.min.x);
  EXPECT_GT(find("Lamp")->rect.max.x, kWidth - 90);
  // The first message has no space above it; the second 12 points.
  const float first_top = ui::test::drawn_bounds(ui::col32(theme.control)).Min.y;
  EXPECT_NEAR(first_top, origin.y, 0.5f);
}

TEST_F(PanelDraw, RowsFarOutOfViewArePassedAtTheirHeights) {
  for (int i = 0; i < 60; ++i) {
    add(EntryKind::User, "question " + std::to_string(i));
    add(EntryKind::Reply, "# Answer " + std::to_string(i) + "\n\n- one\n- two\n\nSome text.");
  }
  // The first frame measures every row; the next skips those far below.
  MessageListStats stats = frame(false, kWidth, 300);
  EXPECT_EQ(stats.drawn, 120u);
  stats = frame(false, kWidth, 300);
  // The row count still covers the whole transcript; skipped rows are passed by their stored
  // heights and not left out of the layout.
  EXPECT_EQ(stats.rows, 120u);
  EXPECT_LT(stats.drawn, 40u);
  EXPECT_EQ(stats.drawn + stats.skipped, 120u);
  // The last row is always drawn; those far below the view are not.
  EXPECT_FALSE(has("question 50"));
  // Scrolled to the end, rows are drawn where they would be without skipping.
  const float end = scroll_max;
  ASSERT_GT(end, 3000);
  // A scroll set in a pass takes effect in the next.
  frame(false, kWidth, 300, end, {.skip_far_rows = false});
  // The pass before set the scroll and this one is laid out with it, so positions are read only
  // now.
  frame(false, kWidth, 300, end, {.skip_far_rows = false});
  ASSERT_TRUE(has("question 59"));
  const float unskipped = find("question 59")->rect.min.y;
  frame(false, kWidth, 300, end);
  const MessageListStats again = frame(false, kWidth, 300, end);
  EXPECT_LT(again.drawn, 40u);
  ASSERT_TRUE(has("question 59"));
  // The stored heights have to add up to exactly what drawing every row gives, or the text would
  // jump as rows come into view.
  EXPECT_FLOAT_EQ(find("question 59")->rect.min.y, unskipped);
  EXPECT_FALSE(has("question 1"));
  // Without skipping every row is drawn.
  EXPECT_EQ(frame(false, kWidth, 300, 0, {.skip_far_rows = false}).drawn, 120u);
}

TEST_F(PanelDraw, WidthChangesAndResetsDecideWhatTheCacheKeeps) {
  for (int i = 0; i < 40; ++i) add(EntryKind::Reply, "reply " + std::to_string(i) + "\n\nmore text here");
  frame(false, kWidth, 200);
  EXPECT_LT(frame(false, kWidth, 200).drawn, 40u);
  // A quarter point wider keeps the heights; a point wider measures again.
  EXPECT_LT(frame(false, kWidth + 0.25f, 200).drawn, 40u);
  // The heights were measured at 384, so 385.25 is far enough off to discard them and draw all 40
  // rows again. The next pass at that width skips once more.
  EXPECT_EQ(frame(false, kWidth + 1.25f, 200).drawn, 40u);
  EXPECT_LT(frame(false, kWidth + 1.25f, 200).drawn, 40u);
  // A shorter transcript (a reset) rebuilds.
  chat.transcript.resize(30);
  // All 30 remaining rows are measured anew, although those rows themselves did not change.
  EXPECT_EQ(frame(false, kWidth + 1.25f, 200).drawn, 30u);
  // A changed row is drawn in the frame of its change, seen or not.
  const std::size_t steady = frame(false, kWidth + 1.25f, 200).drawn;
  chat.transcript[20].text += " grew";
  // Row 20 is out of view, so it adds one to the usual count: its longer text changes its digest
  // and its height has to be measured again. The next pass is back to the usual number.
  EXPECT_EQ(frame(false, kWidth + 1.25f, 200).drawn, steady + 1);
  EXPECT_EQ(frame(false, kWidth + 1.25f, 200).drawn, steady);
}

// The digest tells the row cache when to measure again. It reads lengths instead of whole texts,
// so a replacement of equal length goes unnoticed while an appended character is seen.
TEST_F(PanelDraw, DigestsReadLengthsStatesAndFlagsOnly) {
  add(EntryKind::Reply, "abc");
  tool("set", R"({"id":1})", ToolCallState::Done);
  ChangeRecord r;
  r.tool_index = 1;
  chat.changes.push_back(r);
  const std::uint64_t reply = row_digest(chat, 0, 0), tools = row_digest(chat, 1, 1);
  chat.transcript[0].text = "xyz";
  EXPECT_EQ(row_digest(chat, 0, 0), reply);
  chat.transcript[0].text = "abcd";
  EXPECT_NE(row_digest(chat, 0, 0), reply);
  chat.changes[0].state = ReviewState::Kept;
  EXPECT_NE(row_digest(chat, 1, 1), tools);
  chat.changes[0].state = ReviewState::Pending;
  // Going back to the earlier state gives the earlier digest: it depends on the current contents,
  // not on how many times they changed.
  EXPECT_EQ(row_digest(chat, 1, 1), tools);
  chat.transcript[1].call.state = ToolCallState::Failed;
  EXPECT_NE(row_digest(chat, 1, 1), tools);
}

class ReviewDraw : public PanelDraw {
 protected:
  // The reference points into chat.changes and is good only until the next record is added. Every
  // record belongs to entry 0. Without undo the record has no command to take it back, which the
  // review shows as "No Revert".
  ChangeRecord& change(ChangeRecordKind kind, bool undo, ReviewState state = ReviewState::Pending) {
    ChangeRecord r;
    r.kind = kind;
    r.name = "Box";
    r.path = "scripts/a.luau";
    r.call.command = "play";
    r.state = state;
    r.tool_index = 0;
    if (undo) r.undo = UndoCommand{"set", *json::parse(R"({"id":1})")};
    chat.changes.push_back(std::move(r));
    return chat.changes.back();
  }
  // The width of the tooltip shown after the pointer rests at `at`; 0 when none shows.
  float tooltip_width_over(const ImVec2& at) {
    ui.mouse(at.x, at.y, false);
    // The pointer has to rest for a while before a tooltip shows, so the passes repeat to let that
    // delay run out.
    for (int i = 0; i < 45; ++i) frame(true);
    // This is the name ImGui gives its first tooltip window. The window outlives its use, so
    // Active tells whether it is showing now.
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    return tip && tip->Active ? tip->Size.x : 0;
  }
  // Presses and releases with the review drawn, then stops, so actions holds just what the
  // release's pass queued. A missing label ends this helper but not the test that called it.
  void clicks(std::string_view label) {
    const ui::PaintedText* t = find(label);
    ASSERT_TRUE(t) << label;
    const ImVec2 at = t->rect.centre();
    ui.mouse(at.x, at.y, true);
    frame(true);
    ui.mouse(at.x, at.y, false);
    frame(true);
  }
};

TEST_F(ReviewDraw, CountsButtonsAndRevertByState) {
  // The change records point at this call, whose text feeds the preview. The newline at the end
  // does not count as a seventh line: four lines are shown and two are summed up.
  tool("write_file", R"({"path":"scripts/a.luau","text":"1\n2\n3\n4\n5\n6\n"})", ToolCallState::Done);
  change(ChangeRecordKind::EntityChanged, true);                       // 0
  change(ChangeRecordKind::FileWritten, false).created = false;        // 1
  change(ChangeRecordKind::EntityAdded, false);                        // 2
  change(ChangeRecordKind::EntityChanged, true, ReviewState::Reverting);  // 3
  change(ChangeRecordKind::EntityChanged, true, ReviewState::Failed);  // 4
  change(ChangeRecordKind::CommandRun, false, ReviewState::Kept);      // 5
  chat.changes[4].revert_error = "the revert failed";
  frame(true);
  EXPECT_EQ(colour_of("Changes"), theme.text);
  // Pending and failed records wait for an answer: 0, 1, 2 and 4. Record 3 is being reverted and 5
  // is already kept.
  EXPECT_TRUE(has("4 to review"));
  EXPECT_TRUE(has("Keep All"));
  EXPECT_TRUE(has("Revert All"));
  EXPECT_EQ(count("Keep"), 4u);
  // Of the four waiting records, 0 and 4 carry an undo command and get Revert; 1 and 2 have none
  // and get "No Revert".
  EXPECT_EQ(count("Revert"), 2u);
  EXPECT_EQ(count("No Revert"), 2u);
  EXPECT_EQ(colour_of("No Revert"), theme.faint);
  EXPECT_EQ(colour_of("Reverting"), theme.muted);
  EXPECT_EQ(colour_of("Revert failed: the revert failed"), theme.danger);
  EXPECT_EQ(colour_of("scripts/a.luau"), theme.text);
  EXPECT_EQ(colour_of("written, 6 lines"), theme.faint);
  for (const char* line : {"+ 1", "+ 2", "+ 3", "+ 4"}) EXPECT_EQ(colour_of(line), theme.agent_added) << line;
  EXPECT_FALSE(has("+ 5"));
  EXPECT_EQ(colour_of("2 More Lines"), theme.faint);
  EXPECT_TRUE(ui::test::drew_colour(ui::col32(theme.field_bg)));
  EXPECT_EQ(colour_of("new entity"), theme.faint);
  EXPECT_EQ(colour_of("A"), theme.agent_added);
  // Two changed entities, an overwritten file, the failed one, and the done
  // row of the call that made them all, which ends with the first's marker.
  EXPECT_EQ(count("M"), 5u);
  EXPECT_TRUE(has("1 kept"));
  EXPECT_FALSE(has("ran"));  // the kept command is not listed

  // While a turn runs: no Revert All, muted Revert, Keep still works.
  chat.turn_running = true;
  frame(true);
  EXPECT_FALSE(has("Revert All"));
  EXPECT_EQ(count("Revert"), 2u);
  EXPECT_EQ(colour_of("Revert"), theme.faint);
  clicks("Keep All");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].tag, PanelTag::KeepAllChanges);

  chat.turn_running = false;
  frame(true);
  // The Keep All press was only queued, never applied, so the records are still waiting and Revert
  // All returns once the turn ends.
  clicks("Revert All");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].tag, PanelTag::RevertAllChanges);
}

TEST_F(ReviewDraw, RevertAndKeepQueueTheRecordsIndex) {
  change(ChangeRecordKind::EntityChanged, true);
  frame(true);
  clicks("Revert");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], PanelAction::at(PanelTag::RevertChange, 0));
  // The queued revert was not applied, so the record is still pending and its Keep button is still
  // there.
  clicks("Keep");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], PanelAction::at(PanelTag::KeepChange, 0));
  apply_panel_actions(chat, actions, {});
  frame(true);
  EXPECT_TRUE(has("Changes"));
  EXPECT_FALSE(has("Keep"));
  EXPECT_FALSE(has("to review"));
  EXPECT_TRUE(has("1 kept"));
}

TEST_F(ReviewDraw, SummariesOfKeptAndReverted) {
  change(ChangeRecordKind::EntityChanged, true, ReviewState::Kept);
  change(ChangeRecordKind::EntityChanged, true, ReviewState::Kept);
  change(ChangeRecordKind::EntityChanged, true, ReviewState::Reverted);
  frame(true);
  EXPECT_TRUE(has("2 kept, 1 reverted"));
  // With no record waiting, the buttons for all of them go and only the summary is left.
  EXPECT_FALSE(has("Keep All"));
  // Leaves a single kept record, so the reverted part drops out of the summary instead of reading
  // as zero.
  chat.changes.resize(1);
  frame(true);
  EXPECT_TRUE(has("1 kept"));
  chat.changes[0].state = ReviewState::Reverted;
  frame(true);
  EXPECT_TRUE(has("1 reverted"));
  // Revert All needs a waiting record that can be undone.
  change(ChangeRecordKind::EntityChanged, false);
  frame(true);
  EXPECT_TRUE(has("1 to review"));
  EXPECT_FALSE(has("Revert All"));
}

TEST_F(ReviewDraw, NoRevertAndAWaitingRevertSayWhyOnHover) {
  change(ChangeRecordKind::FileWritten, false);
  change(ChangeRecordKind::EntityChanged, false);
  change(ChangeRecordKind::EntityChanged, true);
  chat.turn_running = true;
  frame(true);
  // The points are copied out first, because the tooltip passes below clear texts.
  std::vector<ImVec2> no_revert, revert;
  for (const ui::PaintedText& p : texts) {
    if (p.text == "No Revert") no_revert.push_back(p.rect.centre());
    if (p.text == "Revert") revert.push_back(p.rect.centre());
  }
  ASSERT_EQ(no_revert.size(), 2u);
  ASSERT_EQ(revert.size(), 1u);
  const float pad = 2 * ui::kTooltipMargin;
  auto width_of = [&](const char* text) {
    // A tooltip is as wide as its text plus a margin at each side, so the window's width stands in
    // for which message it shows.
    return ui::text_size(text, ui::text_style_font(ui::TextStyle::Body)).x + pad;
  };
  // Texts come in paint order, which follows the records: the first "No Revert" is the written
  // file's and the second the entity's, and each has its own reason.
  EXPECT_NEAR(tooltip_width_over(no_revert[0]), width_of("Restore From Backups"), 1.5f);
  EXPECT_NEAR(tooltip_width_over(no_revert[1]), width_of("No Old Value"), 1.5f);
  EXPECT_NEAR(tooltip_width_over(revert[0]), width_of("Waits for the Turn to End"), 1.5f);
}

TEST_F(PanelDraw, ReplyTextIsSelectedByADragAndCopiedWithCtrlC) {
  // The user's bubble and the reply's blocks alike.
  for (const EntryKind kind : {EntryKind::User, EntryKind::Reply}) {
    SCOPED_TRACE(kind == EntryKind::User ? "user" : "reply");
    chat.transcript.clear();
    add(kind, "Select some of this text");
    frame();
    const ui::PaintedText* painted = find("Select some of this text");
    ASSERT_TRUE(painted);
    const ui::Rect text = painted->rect;
    const float y = text.centre().y;
    // Points just after a character's left edge stand for the place before it.
    const float start = text.min.x + ui::text_size("Sel", ui::kit_font(ui::FontFamily::Proportional, 13)).x + 1;
    const float end = text.min.x + ui::text_size("Select some", ui::kit_font(ui::FontFamily::Proportional, 13)).x + 1;
    // Emptied in each round, so the text copied from the user's bubble cannot pass for the
    // reply's.
    ImGui::SetClipboardText("");
    ui.mouse(start, y, true);
    frame();
    // A stop halfway with the button held makes this a drag over several passes, with the
    // selection growing as it goes.
    ui.mouse((start + end) / 2, y, true);
    frame();
    ui.mouse(end, y, true);
    frame();
    ui.mouse(end, y, false);
    frame();
    const ui::LabelSelection* selection = ui::label_selection();
    ASSERT_TRUE(selection);
    // "Sel" is 3 characters and "Select some" is 11, so the selection covers 3 to 11, which is
    // "ect some". Taking the min and max keeps the check free of the drag's direction.
    EXPECT_EQ(std::min(selection->anchor, selection->head), 3u);
    EXPECT_EQ(std::max(selection->anchor, selection->head), 11u);
    EXPECT_TRUE(ui::test::drew_colour(ui::col32(theme.accent_soft)));
    ImGui::GetIO().KeyCtrl = true;
    ui.key(ImGuiKey_C, true);
    frame();
    ui.key(ImGuiKey_C, false);
    // Released before the next pass, so the modifier does not carry over into the presses that
    // follow.
    ImGui::GetIO().KeyCtrl = false;
    frame();
    ASSERT_TRUE(ImGui::GetClipboardText());
    EXPECT_STREQ(ImGui::GetClipboardText(), "ect some");
    // A press elsewhere drops the selection.
    ui.mouse(5, 600, true);
    frame();
    ui.mouse(5, 600, false);
    frame();
    // The soft accent is the selection's highlight here, so its absence shows that the selection
    // is gone.
    EXPECT_FALSE(ui::test::drew_colour(ui::col32(theme.accent_soft)));
  }
}

}  // namespace
}  // namespace hv::editor::panel_draw_tests
