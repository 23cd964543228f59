// The wait command: its argument checks in order, the three ways of
// waiting over a scripted event source, the time-out, and the chat's
// request-based source.

#include <gtest/gtest.h>

#include "engine/agent/wait_command.h"
#include "engine/tests/agent_support.h"

// In the helpers' namespace: a using-directive would reach the files built after this one.
namespace hv::engine::testing {
namespace {

// Answers every events query with `answer(number of the query, args)`.
struct ScriptedEvents : EventSource {
  // The query number starts at 1, because query stores the arguments before it calls this.
  std::function<Forwarded(int, const json::Value&)> answer;
  std::vector<json::Value> asked;
  // Keeps a copy of each query's arguments, so a test can check afterwards both how many queries
  // the wait sent and what was in them. The script must set `answer` first: calling an empty
  // std::function throws.
  Forwarded query(json::Value args) override {
    asked.push_back(args);
    return answer(static_cast<int>(asked.size()), asked.back());
  }
};

// Builds a successful reply in the shape of the events command. A `next` of 0 stands for "same as
// seq", so counters(4, 120) reports next 4, while counters(42, 8, events, 41) reports a cursor
// that lags behind the newest event.
json::Value counters(uint64_t seq, uint64_t tick, json::Value events = json::Value::array(), uint64_t next = 0) {
  json::Value r = json::Value::object();
  r.set("seq", seq);
  r.set("tick", tick);
  r.set("next", next ? next : seq);
  r.set("events", std::move(events));
  return ok_reply(std::move(r));
}

// Joins status and body so that one comparison covers both. The expected texts list object keys in
// alphabetical order, whatever order they were set in.
std::string answer_text(const AgentAnswer& a) { return a.status + " " + compact(a.body); }

// Several cases hold two faults at once, and the expected message shows which check runs first:
// with timeout 0 and ticks -1, the answer is about timeout. Reordering the checks in the command
// changes these answers.
TEST(AgentWait, ArgumentsAreCheckedInOrder) {
  const std::string kinds = "stat, nav, ai, anim, sky, quest, inventory, cell, ui, print, error, debug";
  // A null ticks counts as not given and ends in "give exactly one", but a null expr is still
  // refused, since there the key alone is enough. The number 5.0 is no whole number for ticks,
  // although its value is. An array has no named arguments, so [1] is answered like an empty
  // command.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"cmd": "wait", "foo": 1, "ticks": 1})",
       "unknown argument \"foo\" for wait; known: ticks, seconds, event, timeout, since"},
      {R"({"a\"b": 1})", "unknown argument \"a\\\"b\" for wait; known: ticks, seconds, event, timeout, since"},
      {R"({"expr": "x", "zzz": 1})", "unknown argument \"zzz\" for wait; known: ticks, seconds, event, timeout, since"},
      {R"({"expr": null, "ticks": 1})",
       "expr is not supported: the engine has no read-only evaluator. Wait for ticks or an event."},
      {R"({"timeout": 0, "ticks": -1})", "timeout must be seconds above 0 and at most 300"},
      {R"({"timeout": 300.5, "ticks": 1})", "timeout must be seconds above 0 and at most 300"},
      {R"({"timeout": "5", "ticks": 1})", "timeout must be seconds above 0 and at most 300"},
      {R"({"ticks": -1})", "ticks must be a whole number, 0 or more"},
      {R"({"ticks": 1.5})", "ticks must be a whole number, 0 or more"},
      {R"({"ticks": 5.0})", "ticks must be a whole number, 0 or more"},
      {R"({"seconds": 0})", "seconds must be above 0 and at most 300"},
      {R"({"seconds": 300.5})", "seconds must be above 0 and at most 300"},
      {R"({"event": 5})", "event must be an object like {\"kind\": \"nav\"}"},
      {R"({"event": {"kind": "nav"}, "since": -1})", "since must be a whole number, 0 or more"},
      {R"({"event": {}})", "event needs a \"kind\" string"},
      {R"({"event": {"kind": 3}})", "event needs a \"kind\" string"},
      {R"({"event": {"kind": "boom"}})", "unknown event kind \"boom\"; kinds: " + kinds},
      {R"({"event": {"kind": "nav", "speed": 1}})", "unknown event field \"speed\" for nav; fields: entity, event"},
      {R"({"ticks": 10, "seconds": 1})", "give exactly one of ticks, seconds or event"},
      {R"({"cmd": "wait"})", "give exactly one of ticks, seconds or event"},
      {R"([1])", "give exactly one of ticks, seconds or event"},
      {R"({"ticks": null})", "give exactly one of ticks, seconds or event"},
      {R"({"since": 3, "ticks": 1})", "since only goes with event"},
      {R"({"seconds": 1, "timeout": 5})", "timeout goes with ticks or event; seconds already says how long to wait"},
  };
  for (const auto& [args, message] : cases) {
    // A fresh source for each case, so that `asked` tells about this case alone.
    ScriptedEvents source;
    source.answer = [](int, const json::Value&) -> Forwarded { return counters(0, 0); };
    const AgentAnswer a = run_wait_command(J(args), source);
    // A refused command is still answered with 200 OK; the failure is told by the body.
    EXPECT_EQ(a.status, "200 OK") << args;
    EXPECT_EQ(compact(a.body), compact(failure_reply(message).body)) << args;
    // The arguments must be refused before the first query reaches the source.
    EXPECT_TRUE(source.asked.empty()) << args;
  }
}

// With 0 ticks the target equals the starting tick, so the first reply already meets it. The
// arguments also show that a timeout of exactly 300 is accepted and that a null seconds does not
// count as a second way of waiting.
TEST(AgentWait, TicksZeroAnswersAfterTheFirstQuery) {
  ScriptedEvents source;
  source.answer = [](int, const json::Value&) -> Forwarded {
    json::Value r = counters(4, 120);
    // The wait has to carry this field over into its own answer, where it stands beside the tick
    // counts.
    r["result"].set("paused", "edit mode");
    return r;
  };
  const AgentAnswer a = run_wait_command(J(R"({"cmd": "wait", "ticks": 0, "timeout": 300, "seconds": null})"), source);
  EXPECT_EQ(answer_text(a), R"(200 OK {"ok":true,"result":{"paused":"edit mode","started":120,"tick":120,"ticks":0}})");
  ASSERT_EQ(source.asked.size(), 1u);
  // The first query has no `since`, as no cursor is known yet, and limit 0 because a tick wait
  // needs the counters and no events.
  EXPECT_EQ(compact(source.asked[0]), R"({"cmd":"events","limit":0})");
}

TEST(AgentWait, TicksPollTheCountersUntilTheTarget) {
  ScriptedEvents source;
  // Query n reports tick 100 + 2n, so the replies read 102, 104, 106 and 108. The target is 102 +
  // 5 = 107, which no reply hits exactly; the fourth is the first one past it. The answer repeats
  // the 5 ticks asked for, not the 6 that went by.
  source.answer = [](int n, const json::Value&) -> Forwarded { return counters(9, 100 + 2 * n, {}, 9); };
  const AgentAnswer a = run_wait_command(J(R"({"ticks": 5})"), source);
  EXPECT_EQ(answer_text(a), R"(200 OK {"ok":true,"result":{"started":102,"tick":108,"ticks":5}})");
  ASSERT_EQ(source.asked.size(), 4u);
  EXPECT_EQ(compact(source.asked[1]), R"({"cmd":"events","limit":0,"since":9})");
}

// This wait runs on the real clock, so the lower bound is exact and the upper one is loose.
TEST(AgentWait, SecondsWaitTheirTimeAndCountTheTicks) {
  ScriptedEvents source;
  source.answer = [](int n, const json::Value&) -> Forwarded { return counters(0, 10 + n); };
  const auto begin = AgentClock::now();
  const AgentAnswer a = run_wait_command(J(R"({"seconds": 2})"), source);
  const auto took = AgentClock::now() - begin;
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 10s);
  const json::Value& r = *a.body.find("result");
  // The argument was the whole number 2, but the answer gives seconds as a floating-point number.
  EXPECT_EQ(compact(*r.find("seconds")), "2.0");
  // The first query reports tick 11, and that is where counting starts. How many queries fit into
  // the time does not matter: a last tick of 14 has to give 3 ticks.
  EXPECT_EQ(r.find("ticks")->number().u, r.find("tick")->number().u - 11);
}

// The tick falls from 500 to 3 during the wait, as after a restart. The counters are unsigned, so
// a plain 3 - 500 would wrap round to a huge number; the answer must be 0.
TEST(AgentWait, ACounterThatStartedAgainCountsNoTicks) {
  ScriptedEvents source;
  source.answer = [](int n, const json::Value&) -> Forwarded { return counters(0, n == 1 ? 500 : 3); };
  const AgentAnswer a = run_wait_command(J(R"({"seconds": 0.05})"), source);
  EXPECT_EQ(answer_text(a), R"(200 OK {"ok":true,"result":{"seconds":0.05,"tick":3,"ticks":0}})");
}

// The filter asks for entity 7 and the events carry 7.0, so numbers have to match by value, not by
// their JSON type. The event with seq 41 fails on "started", the one with seq 42 on its entity,
// and seq 43 fits both fields.
TEST(AgentWait, AnEventMatchesByValueAndTheCursorFollowsNext) {
  ScriptedEvents source;
  source.answer = [](int n, const json::Value&) -> Forwarded {
    if (n == 1) return counters(40, 7);
    // Here seq is 42 but next is 41. A cursor taken from seq would skip event 42, so the third
    // query must ask since 41.
    if (n == 2) return counters(42, 8, J(R"([{"kind": "nav", "entity": 7.0, "event": "started", "seq": 41}])"), 41);
    return counters(43, 9, J(R"([{"kind": "nav", "entity": 6, "event": "arrived", "seq": 42},
                                 {"kind": "nav", "entity": 7.0, "event": "arrived", "seq": 43, "tick": 9}])"));
  };
  const AgentAnswer a =
      run_wait_command(J(R"({"event": {"kind": "nav", "entity": 7, "event": "arrived"}, "timeout": 5})"), source);
  EXPECT_EQ(answer_text(a),
            R"(200 OK {"ok":true,"result":{"event":{"entity":7.0,"event":"arrived","kind":"nav","seq":43,"tick":9},"tick":9}})");
  ASSERT_EQ(source.asked.size(), 3u);
  EXPECT_EQ(compact(source.asked[1]), R"({"cmd":"events","kinds":["nav"],"limit":1000,"since":40})");
  EXPECT_EQ(compact(source.asked[2]), R"({"cmd":"events","kinds":["nav"],"limit":1000,"since":41})");
}

// The given since of 2 takes the place of the cursor 5 that the first reply would have set. The
// event is of the right kind but has the wrong text, so it never ends the wait, yet it is reported
// as the last one of its kind.
TEST(AgentWait, ATimeOutSaysWhatWasSeen) {
  ScriptedEvents source;
  source.answer = [](int n, const json::Value&) -> Forwarded {
    if (n == 1) return counters(5, 50);
    return counters(6, 50 + n, J(R"([{"kind": "print", "text": "hi", "seq": 6}])"));
  };
  const AgentAnswer a = run_wait_command(J(R"({"event": {"kind": "print", "text": "bye"}, "since": 2, "timeout": 0.05})"), source);
  // How many polls fit into 0.05 s varies, so the expected numbers come from the queries really
  // sent. The first one only sets the start, and each later one brings one event. With 3 queries,
  // 2 events were checked and the last tick is 50 + 3 = 53.
  const int checked = static_cast<int>(source.asked.size()) - 1;
  EXPECT_EQ(answer_text(a),
            R"(200 OK {"error":"wait timed out after 0.05 s","error_kind":"timeout","last_seen":{"events_checked":)" +
                std::to_string(checked) + R"(,"last_event_of_kind":{"kind":"print","seq":6,"text":"hi"},"seq":6,"started_tick":50,"tick":)" +
                std::to_string(50 + checked + 1) + R"(},"ok":false,"timeout":0.05})");
  EXPECT_EQ(compact(source.asked[1]), R"({"cmd":"events","kinds":["print"],"limit":1000,"since":2})");

  ScriptedEvents idle;
  idle.answer = [](int, const json::Value&) -> Forwarded { return counters(1, 1); };
  // A tick wait times out with the same kind of answer, but it looks at no events, so the last
  // event is null.
  const AgentAnswer ticks = run_wait_command(J(R"({"ticks": 100000, "timeout": 0.02})"), idle);
  EXPECT_EQ(compact(*ticks.body.find("error")), R"("wait timed out after 0.02 s")");
  EXPECT_EQ(compact(*ticks.body.find("last_seen")->find("last_event_of_kind")), "null");
}

// A source can fail in two ways, and both end the wait: with an error that has its own HTTP
// status, here in the middle of the wait, or with a delivered reply whose ok is false.
TEST(AgentWait, FailuresOfTheSourceEndTheWaitUnchanged) {
  ScriptedEvents source;
  source.answer = [](int n, const json::Value&) -> Forwarded {
    if (n == 1) return counters(0, 0);
    return std::unexpected(error_response(kStatusGatewayTimeout, "engine did not answer"));
  };
  EXPECT_EQ(answer_text(run_wait_command(J(R"({"ticks": 10})"), source)),
            R"(504 Gateway Timeout {"error":"engine did not answer","ok":false})");
  ScriptedEvents refusing;
  refusing.answer = [](int, const json::Value&) -> Forwarded { return error_reply("kinds must be a kind name"); };
  EXPECT_EQ(answer_text(run_wait_command(J(R"({"ticks": 10})"), refusing)),
            R"(200 OK {"error":"kinds must be a kind name","ok":false})");
}

TEST(AgentWait, TheChatsSourceGivesUpAtOnceOnADroppedRequest) {
  // The handler destroys the request without answering it. The query must notice that and return,
  // not sit out a long time-out.
  RequestEventSource dropping([](AgentRequest) {});
  const auto begin = AgentClock::now();
  const Forwarded dropped = dropping.query(J(R"({"limit": 0})"));
  EXPECT_LT(AgentClock::now() - begin, 5s);
  ASSERT_FALSE(dropped);
  EXPECT_EQ(answer_text(dropped.error()), R"(504 Gateway Timeout {"error":"the game did not answer","ok":false})");

  // Echoing the arguments shows what the handler receives: the query was given only a limit, and
  // the request also carries cmd "events".
  RequestEventSource answering([](AgentRequest r) { std::move(r).reply_ok(r.args); });
  const Forwarded answered = answering.query(J(R"({"limit": 0})"));
  ASSERT_TRUE(answered);
  EXPECT_EQ(compact(*answered), R"({"ok":true,"result":{"cmd":"events","limit":0}})");

  // Nothing can be delivered through a closed channel, so the query must come back with a failure.
  // The lambda shares ownership of the channel, which keeps it alive as long as the source may
  // send.
  auto app = std::make_shared<hv::Channel<AppMessage>>();
  app->close();
  RequestEventSource closed([app](AgentRequest r) { send_request_via_app_channel(*app, std::move(r)); });
  EXPECT_FALSE(closed.query(json::Value::object()));
}

// The simulation keeps running between polls, so it may pass the target before the wait sees it;
// the last tick is therefore only bounded from below. The api number stands at the top of the
// reply, outside result.
TEST(AgentWait, WaitsForTicksOfARealSimulation) {
  RunningChannel run;
  const json::Value answer = post(run.port(), R"({"cmd": "wait", "ticks": 3})");
  const json::Value& r = *answer.find("result");
  EXPECT_EQ(r.find("ticks")->number().u, 3u);
  EXPECT_GE(r.find("tick")->number().u, r.find("started")->number().u + 3);
  EXPECT_EQ(answer.find("api")->number().u, 2u);
}

}  // namespace
}  // namespace hv::engine::testing
