/*
 * Checks the event log and the events command that pages through it. Records enter the log by
 * push, or by collect from the lists of a tick, and are numbered from 1. The command checks its
 * arguments, collects what is queued and then reads the records after `since`; its `next` is the
 * value to send as the following `since`. Once 10000 records are held the oldest make room for new
 * ones, and `dropped` tells a reader how many it missed.
 */
#include <gtest/gtest.h>

#include "engine/events/event_log.h"
#include "engine/commands/events_command.h"
#include "engine/core/engine.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Takes only well-formed JSON, since the result is dereferenced without a check.
json::Value args(std::string_view text) { return *json::parse(text); }

// The sequence numbers alone show which records a page took and in what order.
std::vector<uint64_t> seqs(const json::Value& reply) {
  std::vector<uint64_t> out;
  for (const json::Value& e : reply.find("events")->items()) out.push_back(e.find("seq")->number().u);
  return out;
}

TEST(EventLog, NumbersRecordsFromOneAndDropsTheOldestWhenFull) {
  EngineEventLog log;
  EXPECT_EQ(log.newest_seq(), 0u);
  log.push(PrintEvent{"a"}, 7);
  EXPECT_EQ(log.ring.front().seq, 1u);
  EXPECT_EQ(log.ring.front().tick, 7u);
  // With "a" already in, these make 10001 records for 10000 places, so record 1 falls out.
  for (int i = 0; i < 10000; ++i) log.push(PrintEvent{"b"}, 8);
  EXPECT_EQ(log.ring.size(), 10000u);
  EXPECT_EQ(log.oldest_seq(), 2u);
  EXPECT_EQ(log.newest_seq(), 10001u);
  // A reader at 0 expects record 1 next but finds 2 as the oldest, so it has missed one.
  const EventPage page = log.read(0, 5, kAllEventKinds);
  EXPECT_EQ(page.dropped, 1u) << "record 1 was lost";
  EXPECT_EQ(page.records.front()->seq, 2u);
}

TEST(EventLog, CollectCopiesOnlyWhatIsNewAndRestartsAListThatShrank) {
  EngineEventLog log;
  TickEventLists lists;
  lists.stat.push_back({1, "hp", kStatMin});
  lists.sky.push_back({3, ""});
  lists.nav.push_back({2, false});
  log.collect(lists, 1);
  ASSERT_EQ(log.ring.size(), 3u);
  // Gathered by list: stat, then nav, then sky.
  EXPECT_EQ(log.ring[0].event.index(), 0u);
  // index() is the event's place among the variant's alternatives, so reordering those in
  // EngineEvent changes the numbers expected here.
  EXPECT_EQ(log.ring[1].event.index(), 1u);
  EXPECT_EQ(log.ring[2].event.index(), 4u);
  // The lists still hold their entries after a collect. What was already copied is known only by a
  // cursor for each list, without which all three would be logged again.
  log.collect(lists, 2);
  EXPECT_EQ(log.ring.size(), 3u) << "nothing new";
  lists.stat.push_back({1, "hp", kStatMax});
  log.collect(lists, 3);
  ASSERT_EQ(log.ring.size(), 4u);
  EXPECT_EQ(std::get<StatEvent>(log.ring[3].event).event, kStatMax);
  // Emptied and refilled with fewer entries than the cursor: from the start.
  lists.stat = {{5, "mana", kStatExpired}};
  // Two stat entries had been copied and the list now holds one, so copying starts again at its
  // first entry.
  log.collect(lists, 4);
  ASSERT_EQ(log.ring.size(), 5u);
  EXPECT_EQ(std::get<StatEvent>(log.ring[4].event).entity, 5u);
  EXPECT_EQ(log.ring[4].tick, 4u);
}

TEST(EventsCommand, AFreshWorldAnswersAnEmptyPage) {
  Engine e;
  e.tick = 42;
  // With no records `next` is 0, the same as the default `since`, so a client can poll with it
  // straight away.
  const Result<json::Value> r = run_events_command(e, json::Value::object());
  ASSERT_TRUE(r);
  EXPECT_EQ(json::to_text(*r),
            R"({"capacity":10000,"dropped":0,"events":[],"more":false,"next":0,"seq":0,"tick":42})");
}

TEST(EventsCommand, PagesBySinceAndLimit) {
  Engine e;
  for (int i = 0; i < 5; ++i) e.event_log.push(CellEvent{i, -i, true, 3}, 9);
  json::Value r = *run_events_command(e, args(R"({"limit": 2})"));
  EXPECT_EQ(seqs(r), (std::vector<uint64_t>{1, 2}));
  EXPECT_TRUE(r.find("more")->as_bool());
  EXPECT_EQ(r.find("next")->number().u, 2u);
  // `since` is exclusive: it names the last record already seen, so 2 starts the page at 3, and
  // passing `next` back neither repeats nor skips a record.
  r = *run_events_command(e, args(R"({"limit": 2, "since": 2})"));
  EXPECT_EQ(seqs(r), (std::vector<uint64_t>{3, 4}));
  r = *run_events_command(e, args(R"({"since": 4})"));
  EXPECT_EQ(seqs(r), (std::vector<uint64_t>{5}));
  EXPECT_FALSE(r.find("more")->as_bool());
  EXPECT_EQ(r.find("next")->number().u, 5u);
  // With a limit of 0 `next` must stay at 1; moving it to the newest would make the reader skip
  // records 2 to 5.
  r = *run_events_command(e, args(R"({"limit": 0, "since": 1})"));
  EXPECT_TRUE(r.find("events")->empty());
  EXPECT_TRUE(r.find("more")->as_bool());
  EXPECT_EQ(r.find("next")->number().u, 1u) << "since itself when nothing was taken";
  r = *run_events_command(e, args(R"({"limit": 1})"));
  EXPECT_EQ(json::to_text(*r.find("events")),
            R"([{"entities":3,"kind":"cell","loaded":true,"seq":1,"tick":9,"x":0,"z":0}])");
}

TEST(EventsCommand, FiltersByKindButNextCoversEveryKind) {
  Engine e;
  e.event_log.push(PrintEvent{"p"}, 1);
  e.event_log.push(CellEvent{1, 2, false, 0}, 1);
  e.event_log.push(ErrorEvent{"boom"}, 1);
  e.event_log.push(UiEvent{"menu", "play", std::nullopt}, 1);
  json::Value r = *run_events_command(e, args(R"({"kinds": "cell"})"));
  EXPECT_EQ(seqs(r), (std::vector<uint64_t>{2}));
  // The only match is record 2, but all four were looked at, so `next` moves past them and the
  // following call does not go over them again.
  EXPECT_EQ(r.find("next")->number().u, 4u);
  r = *run_events_command(e, args(R"({"kinds": ["ui", "error"]})"));
  EXPECT_EQ(seqs(r), (std::vector<uint64_t>{3, 4}));
  EXPECT_TRUE(r.find("events")->items()[1].find("index")->is_null()) << "a click outside a list";
  // An empty list selects no kind at all, unlike leaving `kinds` out, which selects all of them.
  r = *run_events_command(e, args(R"({"kinds": []})"));
  EXPECT_TRUE(r.find("events")->empty());
}

TEST(EventsCommand, RefusesBadArgumentsBeforeTouchingTheLog) {
  Engine e;
  // This entry is queued but not yet collected, so a refused call that collected too early would
  // leave it in the log.
  e.tick_events.stat.push_back({1, "hp", kStatMin});
  // Messages are compared in full, so a new kind or another order of kinds also changes the last
  // text.
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {R"({"since": -1})", "since must be a whole number, 0 or more"},
      {R"({"since": 1.5})", "since must be a whole number, 0 or more"},
      {R"({"limit": "3"})", "limit must be a whole number, 0 or more"},
      {R"({"kinds": 5})", "kinds must be a kind name or a list of them"},
      {R"({"kinds": ["cell", 5]})", "kinds must be a kind name or a list of them"},
      {R"({"kinds": ["cell", "wether"]})",
       "unknown kind \"wether\"; kinds: stat, nav, ai, anim, sky, quest, inventory, cell, ui, print, error, debug"},
  };
  for (const auto& c : cases) {
    const Result<json::Value> r = run_events_command(e, args(c.args));
    ASSERT_FALSE(r) << c.args;
    EXPECT_EQ(r.error().message, c.error);
  }
  EXPECT_TRUE(e.event_log.ring.empty());
  // A good call collects what the systems queued first.
  EXPECT_EQ(seqs(*run_events_command(e, json::Value::object())), (std::vector<uint64_t>{1}));
}

TEST(EventsCommand, TellsHowManyTheRingLostAndCapsTheLimit) {
  Engine e;
  // Of 10005 records the first five are lost, so the oldest one left is 6.
  for (int i = 0; i < 10005; ++i) e.event_log.push(PrintEvent{"x"}, 1);
  // A limit above the capacity is lowered to it, not refused.
  json::Value r = *run_events_command(e, args(R"({"limit": 20000})"));
  EXPECT_EQ(r.find("dropped")->number().u, 5u);
  EXPECT_EQ(r.find("events")->size(), 10000u) << "at most the capacity";
  EXPECT_EQ(seqs(r).front(), 6u);
  EXPECT_FALSE(r.find("more")->as_bool());
  // The five lost records lie before 10003, so this reader missed nothing and `dropped` is 0.
  r = *run_events_command(e, args(R"({"since": 10003})"));
  EXPECT_EQ(r.find("dropped")->number().u, 0u);
  EXPECT_EQ(seqs(r), (std::vector<uint64_t>{10004, 10005}));
}

TEST(EventsCommand, WritesEachKindWithItsFields) {
  // `kind` follows from the event's type, `event` from its values: a NavEvent holding false is
  // written as "unreachable". A SkyEvent with an hour reports that hour, and one without it
  // reports the end of the named weather.
  const struct {
    EngineEvent event;
    const char* json;
  } cases[] = {
      {StatEvent{4, "hp", kStatExpired}, R"({"entity":4,"event":"expired","kind":"stat","name":"hp","seq":1,"tick":2})"},
      {NavEvent{4, false}, R"({"entity":4,"event":"unreachable","kind":"nav","seq":1,"tick":2})"},
      {AiEvent{4, "idle", "chase", "sees"},
       R"({"entity":4,"from":"idle","kind":"ai","reason":"sees","seq":1,"tick":2,"to":"chase"})"},
      {AnimEvent{4, "step", "walk"}, R"({"clip":"walk","entity":4,"event":"step","kind":"anim","seq":1,"tick":2})"},
      {SkyEvent{7, ""}, R"({"event":"hour","hour":7,"kind":"sky","seq":1,"tick":2})"},
      {SkyEvent{std::nullopt, "rain"}, R"({"event":"weather_end","kind":"sky","seq":1,"tick":2,"weather":"rain"})"},
      {QuestEvent{"q", "stage", "s2"}, R"({"event":"stage","kind":"quest","quest":"q","seq":1,"stage":"s2","tick":2})"},
      {InventoryEvent{"bag", "apple", "added", 3},
       R"({"container":"bag","count":3,"event":"added","item":"apple","kind":"inventory","seq":1,"tick":2})"},
      {CellEvent{-1, 2, false, 9}, R"({"entities":9,"kind":"cell","loaded":false,"seq":1,"tick":2,"x":-1,"z":2})"},
      {UiEvent{"shop", "buy", 3}, R"({"id":"buy","index":3,"kind":"ui","screen":"shop","seq":1,"tick":2})"},
      {PrintEvent{"hi"}, R"({"kind":"print","seq":1,"text":"hi","tick":2})"},
      {ErrorEvent{"bad"}, R"({"kind":"error","message":"bad","seq":1,"tick":2})"},
      {DebugEvent{"paused", "scripts/a.luau", 12},
       R"({"event":"paused","file":"scripts/a.luau","kind":"debug","line":12,"seq":1,"tick":2})"},
  };
  // Each record is put together by hand as event, seq 1 and tick 2, so the texts depend on
  // event_to_json alone and not on the log's numbering.
  for (const auto& c : cases) EXPECT_EQ(json::to_text(event_to_json({c.event, 1, 2})), c.json);
}

}  // namespace
}  // namespace hv::engine
