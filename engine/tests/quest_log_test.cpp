// The quest log's operations over the wolves quest: every transition with
// its return value and events, the counts held to their targets, one stage
// per call, errors that leave the log alone, and the two JSON forms.

#include <gtest/gtest.h>

#include "engine/quests/quest_log.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Drives a small two-quest log through its calls and checks the return value, the queued events
// and the stored runs after each step. Each test begins from wolves_log(), where no quest has been
// started, and most read events through take(), which empties the queue so that an expectation
// covers just the calls since the last one. The hunt stage needs three kills and leads to report;
// talk gives no count and is met by one, and report has no next stage, so meeting it ends the
// quest.
constexpr const char* kWolvesQuest = R"({ "title": "@q.wolves", "start": "hunt", "stages": {
  "hunt": { "text": "@q.hunt", "objectives": { "kill": { "text": "@q.kill", "count": 3 } }, "next": "report" },
  "report": { "text": "Tell Ann.", "objectives": { "talk": { "text": "Talk to Ann" } } } } })";

// Returns a new log by value, so no run or event passes from one test to another. The stage of
// intro has neither objectives nor a next stage, so that quest changes state here only through
// start, finish and set_stage.
Quests wolves_log() {
  Quests log;
  auto wolves = read_quest_defs("quests/wolves.json", kWolvesQuest);
  auto intro = read_quest_defs("quests/intro.json", R"({"title": "Intro", "start": "a", "stages": {"a": {}}})");
  EXPECT_TRUE(wolves && intro);
  // The ids come from these pairs, not from the paths given to the reader. Wolves stands first
  // here, yet listings and error texts name intro first: they go by id.
  log.replace_definitions({{"wolves", *wolves}, {"intro", *intro}});
  return log;
}

// Swaps in an empty list and returns the old one; a plain copy would leave old events to turn up
// in the next comparison.
std::vector<QuestLogEvent> take(Quests& log) { return std::exchange(log.pending_events, {}); }

TEST(QuestLog, TheWolvesQuestFromStartToDone) {
  Quests log = wolves_log();
  EXPECT_EQ(log.start("wolves"), true);
  EXPECT_EQ(take(log), (std::vector<QuestLogEvent>{{"wolves", "hunt", "started"}}));
  // Starting an active quest is not an error: the result holds false, and no event is queued.
  EXPECT_EQ(log.start("wolves"), false);
  EXPECT_TRUE(take(log).empty());

  // The return value is the new count, not the amount added.
  EXPECT_EQ(log.progress("wolves", "kill", 2), 2u);
  EXPECT_EQ(log.count("wolves", "kill"), 2u);
  // An objective of another stage counts nothing and changes nothing.
  EXPECT_EQ(log.progress("wolves", "talk", 1), 0u);
  EXPECT_EQ(log.count("wolves", "talk"), 0u);
  EXPECT_TRUE(take(log).empty());
  // Held to the target; the met stage moves on by one stage only.
  EXPECT_EQ(log.progress("wolves", "kill", 5), 3u);
  // 2 + 5 would be 7, but the call returns the target, 3, and the event names the stage entered,
  // not the one left.
  EXPECT_EQ(take(log), (std::vector<QuestLogEvent>{{"wolves", "report", "stage"}}));
  EXPECT_EQ(log.stage("wolves"), "report");
  // The call above returned 3, yet kill now reads 0 because it belongs to a stage the quest has
  // left.
  EXPECT_EQ(log.count("wolves", "kill"), 0u);
  EXPECT_TRUE(log.runs.at("wolves").counts.empty());

  EXPECT_EQ(log.progress("wolves", "talk", 1), 1u);
  EXPECT_EQ(take(log), (std::vector<QuestLogEvent>{{"wolves", "report", "done"}}));
  EXPECT_EQ(log.state("wolves"), QuestState::Done);
  // A done quest reads as having no stage, though its run still keeps the last one, as the final
  // check shows.
  EXPECT_EQ(log.stage("wolves"), "");
  EXPECT_EQ(log.start("wolves"), false);
  EXPECT_EQ(log.progress("wolves", "talk", 1), 0u);
  EXPECT_EQ(log.runs.at("wolves").stage, "report");
}

TEST(QuestLog, CountsStayBetweenZeroAndTheTarget) {
  Quests log = wolves_log();
  ASSERT_TRUE(log.start("wolves"));
  struct Step {
    int64_t amount;
    uint32_t count;
  };
  // The count carries over from row to row: 0 + 2 = 2, 2 - 10 is held at 0, 0 + 1 = 1, the
  // smallest amount is held at 0, and the last row leaves 2. No row reaches 3, which would move
  // the stage and make kill read 0.
  const Step steps[] = {{2, 2}, {-10, 0}, {1, 1}, {INT64_MIN, 0}, {0, 0}, {2, 2}};
  for (const Step& s : steps) {
    EXPECT_EQ(log.progress("wolves", "kill", s.amount), s.count) << s.amount;
    EXPECT_EQ(log.count("wolves", "kill"), s.count);
  }
  EXPECT_EQ(log.stage("wolves"), "hunt");
  // The largest amount neither wraps nor skips the stage after next.
  EXPECT_EQ(log.progress("wolves", "kill", INT64_MAX), 3u);
  EXPECT_EQ(log.stage("wolves"), "report");
}

TEST(QuestLog, FailRestartAndFinishFromAnyState) {
  Quests log = wolves_log();
  ASSERT_TRUE(log.start("wolves"));
  ASSERT_TRUE(log.progress("wolves", "kill", 1));
  take(log);
  ASSERT_TRUE(log.finish("wolves", QuestState::Failed));
  EXPECT_EQ(take(log), (std::vector<QuestLogEvent>{{"wolves", "hunt", "failed"}}));
  EXPECT_EQ(log.state("wolves"), QuestState::Failed);
  // A failed quest can be started again, unlike a done one; it returns to the start stage with its
  // counts at zero.
  EXPECT_EQ(log.start("wolves"), true);
  EXPECT_EQ(take(log), (std::vector<QuestLogEvent>{{"wolves", "hunt", "started"}}));
  EXPECT_EQ(log.count("wolves", "kill"), 0u);

  // Never started, then done: an empty stage.
  ASSERT_TRUE(log.finish("intro", QuestState::Done));
  EXPECT_EQ(take(log), (std::vector<QuestLogEvent>{{"intro", "", "done"}}));
  EXPECT_EQ(log.stage("intro"), "");
  // A done quest can be failed, and set to a stage again.
  ASSERT_TRUE(log.finish("intro", QuestState::Failed));
  // Setting a stage makes the failed quest active without a call to start, and its event is
  // "stage", not "started".
  ASSERT_TRUE(log.set_stage("intro", "a"));
  EXPECT_EQ(take(log), (std::vector<QuestLogEvent>{{"intro", "", "failed"}, {"intro", "a", "stage"}}));
  EXPECT_EQ(log.state("intro"), QuestState::Active);
  // Setting the stage it is at empties its counts.
  ASSERT_TRUE(log.progress("wolves", "kill", 2));
  ASSERT_TRUE(log.set_stage("wolves", "hunt"));
  EXPECT_EQ(log.count("wolves", "kill"), 0u);
}

TEST(QuestLog, ErrorsNameWhatExistsAndChangeNothing) {
  Quests log = wolves_log();
  ASSERT_TRUE(log.start("wolves"));
  ASSERT_TRUE(log.progress("wolves", "kill", 1));
  take(log);
  // The copy holds one kill, so a failed call that touched the run would show in the comparison at
  // the end.
  const Quests before = log;
  struct Case {
    QuestResult<void> result;
    const char* text;
  };
  // Drops the value and keeps the error, so that results of different types fit in one array.
  auto v = [](auto r) -> QuestResult<void> {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  // The calls run while this array is filled, before the loop looks at any result. The objectives
  // named are those of all stages: talk is listed although the quest is at hunt.
  const Case cases[] = {
      {v(log.start("nope")), "no quest \"nope\"; quests: intro, wolves"},
      {v(log.state("nope")), "no quest \"nope\"; quests: intro, wolves"},
      {v(log.stage("nope")), "no quest \"nope\"; quests: intro, wolves"},
      {v(log.finish("nope", QuestState::Done)), "no quest \"nope\"; quests: intro, wolves"},
      {v(log.progress("nope", "kill", 1)), "no quest \"nope\"; quests: intro, wolves"},
      {v(log.set_stage("wolves", "Hunt")), "quest \"wolves\" has no stage \"Hunt\"; stages: hunt, report"},
      {v(log.progress("wolves", "fish", 1)), "quest \"wolves\" has no objective \"fish\"; objectives: kill, talk"},
      {v(log.count("wolves", "fish")), "quest \"wolves\" has no objective \"fish\"; objectives: kill, talk"},
      {v(log.count("intro", "x")), "quest \"intro\" has no objective \"x\"; there are no objectives"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result) << c.text;
    EXPECT_EQ(error_text(c.result.error()), c.text);
  }
  EXPECT_EQ(log.runs, before.runs);
  EXPECT_TRUE(log.pending_events.empty());
}

TEST(QuestLog, ListingAndSaveForms) {
  Quests log = wolves_log();
  EXPECT_EQ(json::to_text(log.to_json()),
            R"([{"counts":{},"quest":"intro","stage":null,"stages":["a"],"state":"inactive","title":"Intro"},)"
            R"({"counts":{},"quest":"wolves","stage":null,"stages":["hunt","report"],"state":"inactive","title":"@q.wolves"}])");
  // The save form holds only quests that have a run, while the listing above shows every
  // definition.
  EXPECT_TRUE(log.save_json().empty());
  ASSERT_TRUE(log.start("wolves"));
  ASSERT_TRUE(log.progress("wolves", "kill", 2));
  ASSERT_TRUE(log.finish("intro", QuestState::Done));
  EXPECT_EQ(json::to_text(log.to_json()[1]),
            R"({"counts":{"kill":2},"quest":"wolves","stage":"hunt","stages":["hunt","report"],"state":"active","title":"@q.wolves"})");
  // The finished quest has a null stage in the listing, but an empty string in the save form
  // below.
  EXPECT_EQ(json::to_text(log.to_json()[0]["stage"]), "null");

  json::Value saved = json::Value::object();
  for (auto& [id, entry] : log.save_json()) saved.set(id, std::move(entry));
  EXPECT_EQ(json::to_text(saved), R"({"intro":{"counts":{},"stage":"","state":"done"},)"
                                  R"("wolves":{"counts":{"kill":2},"stage":"hunt","state":"active"}})");

  // Back into a fresh log: the same runs, no events; a quest that is gone is reported.
  Quests back = wolves_log();
  // This id has no definition in the fresh log: its entry is skipped with a report, and the others
  // are still restored.
  saved.set("gone", json::Value::object());
  auto reports = back.restore_runs(saved, "slot1");
  ASSERT_TRUE(reports) << error_text(reports.error());
  EXPECT_EQ(*reports, (std::vector<std::string>{"slot1: quest \"gone\" no longer exists"}));
  EXPECT_EQ(back.runs, log.runs);
  EXPECT_TRUE(back.pending_events.empty());
}

TEST(QuestLog, SavedRunsThatDoNotReadChangeNothing) {
  struct Case {
    const char* saved;
    const char* text;
  };
  const Case cases[] = {
      {R"({"wolves": {"state": "running", "stage": "hunt"}})",
       "saved quests: \"wolves\": \"state\" is inactive, active, done or failed"},
      {R"({"wolves": {"state": "active", "stage": "gone"}})", "saved quests: \"wolves\": stage \"gone\" no longer exists"},
      {R"({"wolves": {"state": "active", "stage": "hunt", "counts": {"kill": -1}}})",
       "saved quests: \"wolves\": counts: invalid value: integer `-1`, expected u32"},
      {R"({"wolves": {"state": "active", "stage": "hunt", "counts": [1]}})",
       "saved quests: \"wolves\": counts: invalid type: sequence, expected a map"},
      // The first problem wins, and the quest that is gone before it is not reported.
      {R"({"gone": {}, "wolves": {"state": 1}})", "saved quests: \"wolves\": \"state\" is inactive, active, done or failed"},
  };
  for (const Case& c : cases) {
    Quests log = wolves_log();
    // Gives the log a run to lose. With no runs, a restore that cleared them before failing would
    // look as if it had changed nothing.
    ASSERT_TRUE(log.start("intro"));
    const auto runs = log.runs;
    auto saved = json::parse(c.saved);
    ASSERT_TRUE(saved);
    auto r = log.restore_runs(*saved, "s");
    ASSERT_FALSE(r) << c.saved;
    EXPECT_EQ(error_text(r.error()), c.text);
    EXPECT_EQ(log.runs, runs);
  }
}

}  // namespace
}  // namespace hv::engine
