/*
 * Checks how ChatSession carries out the tool calls an agent program asks for, from the tool_calls
 * line to the results sent back and the changes kept for undo. A call enters the transcript
 * through handle_helper_line, may wait for the user's answer, and is then moved along by repeated
 * run_tool_calls passes: a pass takes in replies that have arrived and sends requests that may
 * start. The tests play the game's side, so nothing gets an answer unless a test gives one, and a
 * further pass is needed before that answer shows. Some tests feed the session lines directly,
 * others start a scripted helper and poll.
 */
#include "play/commands/game_table.h"
#include "play/tests/chat_fixture.h"

namespace hv::play::testing {

using namespace hv::editor;
namespace {

using namespace std::chrono_literals;

// A session in a turn, without a helper: the tool_results it would send
// are seen through its pending state and the transcript.
class ToolCallTest : public ChatTest {
 protected:
  // The array text is spliced into the line unescaped, so it must be valid JSON. Setting
  // turn_running by hand stands in for send_user, which leaves no user message in the transcript:
  // call 0 is entry 0 here.
  std::unique_ptr<ChatSession> turn(const std::string& calls) {
    auto s = session();
    s->turn_running = true;
    s->handle_helper_line(R"({"type":"tool_calls","calls":)" + calls + "}");
    return s;
  }
  // The index is that of the transcript entry, not of the call. After send_user the message takes
  // entry 0, so the first call is then entry 1.
  static ToolCallState state_of(ChatSession& s, std::size_t i) { return s.transcript[i].call.state; }
  std::vector<std::string> request_names() {
    std::vector<std::string> names;
    while (auto r = next_request()) {
      names.push_back(r->name);
      // A request destroyed without a reply fails its call, so each one is kept alive here until
      // the test answers it.
      held.push_back(std::move(*r));
    }
    return names;
  }
  // Tests clear this after answering; otherwise held[0] would still be an older request, already
  // answered, when the next one is looked up.
  std::vector<engine::AgentRequest> held;
};

TEST_F(ToolCallTest, StartingStates) {
  auto s = turn(R"([{"id":"1","name":"get","input":{"id":1}},{"id":"2","name":"set"},)"
                R"({"id":"3","name":"subagent"},{"id":"4","name":"subagent_wait"},{"id":"5"}])");
  // Reads and the two subagent calls start without a question, while set has to ask.
  EXPECT_EQ(state_of(*s, 0), ToolCallState::Queued);
  EXPECT_EQ(state_of(*s, 1), ToolCallState::Asking);
  EXPECT_EQ(state_of(*s, 2), ToolCallState::Queued);
  EXPECT_EQ(state_of(*s, 3), ToolCallState::Queued);
  // A call that carries no name is not taken for a read: it asks.
  EXPECT_EQ(state_of(*s, 4), ToolCallState::Asking);
  // Call 2 came without an input, which is stored as an empty object rather than null.
  EXPECT_EQ(s->transcript[1].call.input, json::Value::object());
  // Writing the field affects calls that arrive later, so the new set is queued while entry 1 goes
  // on asking until set_allow_all runs below.
  s->allow_all = true;
  s->handle_helper_line(R"({"type":"tool_calls","calls":[{"id":"6","name":"set"}]})");
  EXPECT_EQ(state_of(*s, 5), ToolCallState::Queued);
  s->cancelling = true;
  s->handle_helper_line(R"({"type":"tool_calls","calls":[{"id":"7","name":"get"}]})");
  // Cancelling wins over everything else: even a read, with allow-all on, is dropped on arrival.
  EXPECT_EQ(state_of(*s, 6), ToolCallState::Dropped);
  // allow-all answers the waiting questions too.
  s->set_allow_all(true);
  EXPECT_EQ(state_of(*s, 1), ToolCallState::Queued);
}

TEST_F(ToolCallTest, ReadOnlyCallsRunTogetherAChangingOneAlone) {
  std::string calls = "[";
  // Entries 0 to 9 are reads, entry 10 is the spawn and entry 11 the list behind it.
  for (int i = 0; i < 10; ++i) calls += R"({"id":"r)" + std::to_string(i) + R"(","name":"get","input":{}},)";
  calls += R"({"id":"c","name":"spawn","input":{}},{"id":"r10","name":"list","input":{}}])";
  auto s = turn(calls);
  // Puts the spawn past its permission question, which would otherwise hold back the list as well.
  s->transcript[10].call.state = ToolCallState::Queued;
  s->run_tool_calls(context_);
  // Eight reads may be out at once, so two of the ten stay queued.
  EXPECT_EQ(request_names().size(), 8u);
  s->run_tool_calls(context_);
  // All eight are still unanswered, so another pass has no free place to fill.
  EXPECT_TRUE(request_names().empty());
  for (auto& r : held) answer(r, "1");
  held.clear();
  s->run_tool_calls(context_);
  // The last two reads start; the changing call waits for them.
  EXPECT_EQ(request_names(), (std::vector<std::string>{"get", "get"}));
  s->run_tool_calls(context_);
  // Two running reads leave room under the limit of eight, yet the spawn stays back because it
  // must run with nothing else out.
  EXPECT_TRUE(request_names().empty());
  for (auto& r : held) answer(r, "2");
  held.clear();
  s->run_tool_calls(context_);
  EXPECT_EQ(request_names(), std::vector<std::string>{"spawn"});
  s->run_tool_calls(context_);
  // The read after the changing call waits for its reply.
  EXPECT_TRUE(request_names().empty());
  answer(held[0], R"({"id":4})");
  held.clear();
  s->run_tool_calls(context_);
  EXPECT_EQ(request_names(), std::vector<std::string>{"list"});
  answer(held[0], "[]");
  s->run_tool_calls(context_);
  // Ten gets, the spawn and the list make 12; of these the spawn alone leaves a change record.
  EXPECT_EQ(s->finished_calls, 12u);
  ASSERT_EQ(s->changes.size(), 1u);
  EXPECT_EQ(s->changes[0].kind, ChangeRecordKind::EntityAdded);
}

TEST_F(ToolCallTest, APermissionQuestionHoldsBackLaterCalls) {
  auto s = turn(R"([{"id":"a","name":"set","input":{"x":1}},{"id":"b","name":"get","input":{}}])");
  s->run_tool_calls(context_);
  // The get needs no permission, but running it ahead of the undecided set would break the order
  // the agent asked for.
  EXPECT_TRUE(request_names().empty());
  s->answer_tool_call(0, false);
  s->answer_tool_call(0, true);  // no longer asking: ignored
  EXPECT_EQ(state_of(*s, 0), ToolCallState::Denied);
  // The transcript shows this short text; the agent program is sent a longer one that tells the
  // model not to try again.
  EXPECT_EQ(s->transcript[0].call.result, "Denied.");
  s->run_tool_calls(context_);
  // A denial settles the call, so the queue moves on just as it would after a reply.
  EXPECT_EQ(request_names(), std::vector<std::string>{"get"});
}

// One set call makes two requests. The entity is read first because its old values, needed for the
// undo, are gone once the set has run.
TEST_F(ToolCallTest, SetFetchesTheEntityFirst) {
  auto s = turn(R"([{"id":"a","name":"set","input":{"id":7,"color":"red"}}])");
  s->answer_tool_call(0, true);
  s->run_tool_calls(context_);
  auto get = next_request();
  ASSERT_TRUE(get);
  EXPECT_EQ(get->name, "get");
  EXPECT_EQ(get->args, parse_json(R"({"cmd":"get","id":7})"));
  s->run_tool_calls(context_);
  // The set must not go out before the get is answered, or there would be nothing to build the
  // undo from.
  EXPECT_FALSE(next_request());
  answer(*get, R"({"id":7,"name":"Box","color":"blue"})");
  s->run_tool_calls(context_);
  auto set = next_request();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->name, "set");
  // The call stays Running across both requests; the reply to the get does not finish it.
  EXPECT_EQ(state_of(*s, 0), ToolCallState::Running);
  answer(*set, "null");
  s->run_tool_calls(context_);
  ASSERT_EQ(s->changes.size(), 1u);
  // The input gives no name, so "Box" can come only from the fetched entity.
  EXPECT_EQ(s->changes[0].name, "Box");
  ASSERT_TRUE(s->changes[0].undo);
  // The undo holds the keys the call changed, with their old values, plus the id: color goes back
  // to blue, and name is left out because the call did not touch it.
  EXPECT_EQ(s->changes[0].undo->args, parse_json(R"({"color":"blue","id":7})"));
  EXPECT_EQ(state_of(*s, 0), ToolCallState::Done);
}

// A command waits as long as its row says for its arguments, and never less
// than the chat's 120 s; the failure states the limit it was given.
TEST_F(ToolCallTest, DroppedAndUnansweredCommands) {
  auto s = turn(R"([{"id":"a","name":"get","input":{}},{"id":"b","name":"wait","input":{"seconds":200}},)"
                R"({"id":"c","name":"list","input":{}},{"id":"d","name":"record","input":{}},)"
                R"({"id":"e","name":"wait","input":{"ticks":1}}])");
  // "wait" goes to a thread of its own; the test's channel sees its queries.
  s->run_tool_calls(context_);
  // Takes just the get from the channel. The list and record requests stay in it unread, so they
  // count as unanswered, not as dropped.
  auto first = next_request();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "get");
  { auto dropped = std::move(*first); }
  // The get's request was destroyed at the end of the block above, and this pass finds that no
  // reply can come any more. No time has to go by for that.
  s->run_tool_calls(context_);
  EXPECT_EQ(state_of(*s, 0), ToolCallState::Failed);
  EXPECT_EQ(s->transcript[0].call.result, "the game dropped the command");
  // One millisecond past 120 s, which ends the calls that have the shortest limit.
  advance(120001ms);
  s->run_tool_calls(context_);
  EXPECT_EQ(state_of(*s, 2), ToolCallState::Failed);
  EXPECT_EQ(s->transcript[2].call.result, "the game did not answer list in 120 s");
  // A wait of one tick would need far less, but the limit does not go below 120 s.
  EXPECT_EQ(s->transcript[4].call.result, "the game did not answer wait in 120 s");
  EXPECT_EQ(state_of(*s, 1), ToolCallState::Running);
  EXPECT_EQ(state_of(*s, 3), ToolCallState::Running);
  // The clock now stands at 180.001 s: past the 180 s of record, short of the 230 s of the long
  // wait.
  advance(60000ms);
  s->run_tool_calls(context_);
  EXPECT_EQ(s->transcript[3].call.result, "the game did not answer record in 180 s");
  EXPECT_EQ(state_of(*s, 1), ToolCallState::Running);
  // 200 s of waiting and its last look at the events.
  advance(50000ms);
  // At 230.001 s the long wait is over its limit too: the 200 s it asked for and 30 s on top.
  s->run_tool_calls(context_);
  EXPECT_EQ(s->transcript[1].call.result, "the game did not answer wait in 230 s");
}

TEST_F(ToolCallTest, ResultsAreCutAndSentInCallOrder) {
  script(0, "out {\"type\":\"ready\",\"version\":5}\nexpect config\nexpect user\n"
            "out {\"type\":\"tool_calls\",\"calls\":[{\"id\":\"a\",\"name\":\"get\",\"input\":{}},"
            "{\"id\":\"b\",\"name\":\"long\"},{\"id\":\"c\",\"name\":\"set\",\"input\":{\"x\":1}}]}\n"
            "expect tool_results\nout {\"type\":\"done\",\"stop\":\"end_turn\"}\n");
  auto s = session();
  s->start_agent_helper();
  ASSERT_TRUE(poll_until(*s, [&] { return s->state.kind == HelperState::Kind::Ready; }));
  s->composer = "go";
  s->send_user({});
  // Four entries are the user's message and the three calls, so the set is entry 3.
  ASSERT_TRUE(poll_until(*s, [&] { return s->transcript.size() == 4; }));
  // The last call is settled before the first is answered, so results sent in order of completion
  // would come out wrong below.
  s->answer_tool_call(3, false);
  // Kept outside the polling lambda, which runs many times: the request must outlive each run, and
  // once found it must not be replaced by a later one.
  std::optional<engine::AgentRequest> get;
  ASSERT_TRUE(poll_until(*s, [&] {
    if (!get) get = next_request();
    return get.has_value();
  }));
  answer(*get, R"("seen")");
  ASSERT_TRUE(poll_until(*s, [&] { return !s->turn_running; }));
  auto lines = read_lines(0);
  // The helper read config, user and one tool_results line: the three results go out together,
  // after the last call has ended.
  ASSERT_EQ(lines.size(), 3u);
  json::Value results = *parse_json(lines[2]).find("results");
  ASSERT_EQ(results.size(), 3u);
  // The text is the reply written as JSON, so a string result keeps its quotes.
  EXPECT_EQ(results[0], parse_json(R"({"id":"a","text":"\"seen\""})"));
  // The result is 70000 characters long: 60000 are sent and the note counts the other 10000.
  EXPECT_EQ(results[1].find("text")->as_string(), std::string(60000, 'y') + "\n[cut: 10000 more characters]");
  EXPECT_EQ(results[2], parse_json(R"({"id":"c","is_error":true,"text":"The user denied this call. Do not try it )"
                                   R"(another way; ask what they want instead."})"));
  // The transcript cuts the same result much shorter, 400 + 69600 = 70000, so what the user sees
  // is not what the model gets.
  EXPECT_EQ(s->transcript[2].call.result, std::string(400, 'y') + "\n[cut: 69600 more characters]");
  // The denied call never ran and is not counted.
  EXPECT_EQ(s->finished_calls, 2u);
}

// The agent program ends while a call of its turn runs in the game: the
// session fails with its last words, the turn ends with its calls dropped,
// the message sent meanwhile comes back to the composer, and nothing more is
// written toward the gone program.
TEST_F(ToolCallTest, AHelperThatExitsMidTurnDropsItsCalls) {
  script(0, "out {\"type\":\"ready\",\"version\":5,\"key\":\"env\",\"cursor_key\":\"none\"}\nexpect config\nexpect user\n"
            "out {\"type\":\"tool_calls\",\"calls\":[{\"id\":\"a\",\"name\":\"get\",\"input\":{}},"
            "{\"id\":\"b\",\"name\":\"set\",\"input\":{}}]}\n"
            "expect user\nerr gone\nexit 1\n");
  auto s = session();
  s->start_agent_helper();
  ASSERT_TRUE(poll_until(*s, [&] { return s->state.kind == HelperState::Kind::Ready; }));
  s->composer = "go";
  s->send_user({});
  std::optional<engine::AgentRequest> get;
  // The get has to be out in the game before the helper goes. The script ensures it, as the helper
  // exits only after reading a second user message, sent below.
  ASSERT_TRUE(poll_until(*s, [&] {
    if (!get) get = next_request();
    return get.has_value();
  }));
  s->composer = "more";
  s->send_user({});
  ASSERT_TRUE(poll_until(*s, [&] { return s->state.kind == HelperState::Kind::Failed; }));
  EXPECT_EQ(s->state.message, "the helper stopped: gone");
  EXPECT_FALSE(s->turn_running);
  EXPECT_EQ(state_of(*s, 1), ToolCallState::Dropped);
  // Entry 2 was still asking for permission; it is dropped along with the running get.
  EXPECT_EQ(state_of(*s, 2), ToolCallState::Dropped);
  EXPECT_EQ(s->composer, "more");
  // The game's late answer goes nowhere.
  answer(*get, R"("late")");
  s->run_tool_calls(context_);
  s->poll_helper(context_);
  // Both user messages had been written before the exit, but no tool_results line follows,
  // although the get was answered later.
  EXPECT_EQ(read_types(0), (std::vector<std::string>{"config", "user", "user"}));
}

TEST_F(ToolCallTest, ACancelledTurnStillRecordsItsChange) {
  auto s = turn(R"([{"id":"a","name":"spawn","input":{"name":"Box"}},{"id":"b","name":"get","input":{}}])");
  s->answer_tool_call(0, true);
  s->run_tool_calls(context_);
  auto spawn = next_request();
  ASSERT_TRUE(spawn);
  // Ends the turn while the spawn is out in the game and the get is queued behind it.
  s->abandon_turn();
  EXPECT_EQ(state_of(*s, 0), ToolCallState::Dropped);
  EXPECT_EQ(state_of(*s, 1), ToolCallState::Dropped);
  answer(*spawn, R"({"id":3})");
  s->run_tool_calls(context_);
  // The reply moves the call from Dropped to Done, because the entity now exists and its change
  // must be there to undo.
  EXPECT_EQ(state_of(*s, 0), ToolCallState::Done);
  ASSERT_EQ(s->changes.size(), 1u);
  // The reply carries only an id, so the name is taken from the call's input.
  EXPECT_EQ(s->changes[0].name, "Box");
  EXPECT_FALSE(next_request());
}

// A changing call that failed may still have changed the game part way
// (code that ran until its error, a batch that stopped at a command): its
// change waits for review as a successful one's would, marked as failed. A
// call refused before it ran (its arguments, the breakpoint) or never
// answered leaves none.
TEST_F(ToolCallTest, AFailedCallThatMayHaveChangedTheGameIsStillReviewed) {
  // The js delimiter is needed because the Lua text contains a parenthesis followed by a quote,
  // which would end a plain raw string early.
  const std::string spawn_then_fail =
      R"js({"code":"spawn({name=\"Half\", mesh=\"cube\"}) error(\"boom after spawn\")"})js";
  // The outer ok is true although the second of three commands failed; all_ok and first_error are
  // what tell that the batch stopped.
  const std::string part_way_batch = R"({"ok":true,"result":{"ran":2,"total":3,"all_ok":false,"first_error":1,)"
                                     R"("results":[{"cmd":"spawn","ok":true,"result":{"id":5}},)"
                                     R"({"cmd":"set","ok":false,"error":"no entity 9"}]}})";
  const std::string whole_batch = R"({"ok":true,"result":{"ran":1,"total":1,"all_ok":true,"first_error":null,)"
                                  R"("results":[{"cmd":"spawn","ok":true,"result":{"id":5}}]}})";
  const std::string batch_input = R"({"commands":[{"cmd":"spawn"},{"cmd":"set","id":9},{"cmd":"spawn"}]})";
  const struct {
    const char* what;
    std::string name, input;
    std::string reply;  // empty: the game drops the command
    bool stopped_first;  // the user stops the turn while the call runs
    // recorded says whether one change is kept, failed whether that change is marked call_failed.
    // failed means nothing when recorded is false.
    bool recorded, failed;
  } cases[] = {
      {"eval that failed after a spawn", "eval", spawn_then_fail,
       R"({"ok":false,"error":"eval:1: boom after spawn"})", false, true, true},
      {"eval stopped by the operation limit", "eval", R"({"code":"spawn({}) while true do end"})",
       R"({"ok":false,"error":"too many operations"})", false, true, true},
      {"eval that ran", "eval", R"({"code":"1"})", R"({"ok":true,"result":1})", false, true, false},
      {"eval without code", "eval", "{}", R"({"ok":false,"error":"give \"code\""})", false, false, false},
      {"eval with code that is not text", "eval", R"({"code":5})", R"({"ok":false,"error":"give \"code\""})",
       false, false, false},
      // The chat's calls are sent unchecked: the code runs all the same.
      {"eval with a further argument", "eval", R"js({"code":"error(\"x\")","lang":"lua"})js",
       R"({"ok":false,"error":"eval:1: x"})", false, true, true},
      {"eval while a script is stopped", "eval", R"({"code":"1"})",
       R"({"ok":false,"error":"the game is paused at a breakpoint","paused":true})", false, false, false},
      {"eval the game dropped", "eval", R"({"code":"1"})", "", false, false, false},
      {"spawn that failed", "spawn", R"({"mesh":"nope"})", R"({"ok":false,"error":"no mesh named nope"})", false,
       false, false},
      {"batch that stopped part way", "batch", batch_input, part_way_batch, false, true, true},
      {"batch that ran whole", "batch", batch_input, whole_batch, false, true, false},
      {"eval that failed after its turn was stopped", "eval", spawn_then_fail,
       R"({"ok":false,"error":"eval:1: boom after spawn"})", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = turn(R"([{"id":"a","name":")" + c.name + R"(","input":)" + c.input + "}]");
    s->answer_tool_call(0, true);
    s->run_tool_calls(context_);
    auto request = next_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->name, c.name);
    if (c.stopped_first) s->abandon_turn();
    if (c.reply.empty()) {
      auto dropped = std::move(*request);
    } else {
      // These replies bring their own ok field and error, so they are sent as they stand; answer()
      // is given a bare result elsewhere.
      request->reply.send(parse_json(c.reply));
    }
    s->run_tool_calls(context_);
    if (!c.stopped_first) {
      // The batch that stopped part way contains "ok":true, so its call counts as Done; its
      // failure shows only in call_failed below.
      const bool ok = c.reply.find(R"("ok":true)") != std::string::npos;
      EXPECT_EQ(state_of(*s, 0), ok ? ToolCallState::Done : ToolCallState::Failed);
    }
    if (!c.recorded) {
      EXPECT_TRUE(s->changes.empty());
      continue;
    }
    ASSERT_EQ(s->changes.size(), 1u);
    const ChangeRecord& change = s->changes[0];
    EXPECT_EQ(change.kind, ChangeRecordKind::CommandRun);
    EXPECT_EQ(change.call.command, c.name);
    EXPECT_EQ(change.tool_index, 0u);
    EXPECT_EQ(change.state, ReviewState::Pending);
    // Neither eval nor batch tells how to put things back, so the change can be looked at but has
    // no undo.
    EXPECT_FALSE(change.undo);
    EXPECT_EQ(change.call_failed, c.failed);
  }
}

// Stop while a turn's calls are out: the agent program first hears what
// each call came to, so that the model is not told that a call which ran, or
// which was changing the game when stopped, never ran.
TEST_F(ToolCallTest, StoppingATurnAnswersWhatEachCallCameTo) {
  script(0, "out {\"type\":\"ready\",\"version\":5}\nexpect config\nexpect user\n"
            "out {\"type\":\"tool_calls\",\"calls\":[{\"id\":\"a\",\"name\":\"get\",\"input\":{}},"
            "{\"id\":\"b\",\"name\":\"spawn\",\"input\":{\"name\":\"Box\"}},"
            "{\"id\":\"c\",\"name\":\"get\",\"input\":{}},{\"id\":\"d\",\"name\":\"set\",\"input\":{}}]}\n"
            "expect tool_results\nexpect cancel\nout {\"type\":\"done\",\"stop\":\"cancelled\"}\n");
  auto s = session();
  s->start_agent_helper();
  ASSERT_TRUE(poll_until(*s, [&] { return s->state.kind == HelperState::Kind::Ready; }));
  s->composer = "go";
  s->send_user({});
  // The user's message and four calls; entry 2 is the spawn, which needs permission.
  ASSERT_TRUE(poll_until(*s, [&] { return s->transcript.size() == 5; }));
  s->answer_tool_call(2, true);
  std::optional<engine::AgentRequest> get, spawn;
  ASSERT_TRUE(poll_until(*s, [&] {
    if (!get) get = next_request();
    return get.has_value();
  }));
  answer(*get, R"("seen")");
  // The spawn appears only after the get's reply has been taken in, since a changing call waits
  // for the reads ahead of it.
  ASSERT_TRUE(poll_until(*s, [&] {
    if (!spawn) spawn = next_request();
    return spawn.has_value();
  }));
  EXPECT_EQ(spawn->name, "spawn");
  ASSERT_EQ(state_of(*s, 2), ToolCallState::Running);
  // At this point each call is in a different state: a is done, b is running, c is queued behind b
  // and d is still asking.
  s->send_cancel();
  ASSERT_TRUE(poll_until(*s, [&] { return !s->turn_running; }));
  auto lines = read_lines(0);
  ASSERT_EQ(lines.size(), 4u);
  // Each call gets one result, in call order. Only b is told that its change may have been made; c
  // and d never reached the game.
  EXPECT_EQ(parse_json(lines[2]),
            parse_json(R"({"type":"tool_results","results":[)"
                       R"({"id":"a","text":"\"seen\""},)"
                       R"({"id":"b","is_error":true,"text":"stopped while it ran: the user cancelled the turn, )"
                       R"(and its change may have been made"},)"
                       R"({"id":"c","is_error":true,"text":"not run: the user cancelled the turn"},)"
                       R"({"id":"d","is_error":true,"text":"not run: the user cancelled the turn"}]})"));
  // The cancel comes after the results, in the order the script expects them.
  EXPECT_EQ(lines[3], R"({"type":"cancel"})");
  // The spawn that was under way still lands, and is the user's to undo.
  answer(*spawn, R"({"id":3})");
  s->run_tool_calls(context_);
  ASSERT_EQ(s->changes.size(), 1u);
  EXPECT_EQ(s->changes[0].name, "Box");
}

TEST_F(ToolCallTest, RevertsRunBetweenTurns) {
  auto s = session();
  // Builds the record of a spawn that returned this id; its undo is a remove of the same id.
  auto change = [](std::string_view id) {
    return make_change_record(0, "spawn", game_commands().find("spawn"), json::Value::object(),
                              parse_json(R"({"id":)" + std::string(id) + "}"), nullptr);
  };
  s->changes = {
      change("1"),
      make_change_record(0, "tick", game_commands().find("tick"), json::Value::object(), json::Value(), nullptr),
      change("2"), change("3")};
  // Makes entry 3 one that needs no further revert, so it must stay out of the queue.
  s->changes[3].state = ReviewState::Reverted;
  s->turn_running = true;
  s->revert_all();
  // A revert during a turn could mix with the agent's own calls, so nothing is queued while one
  // runs.
  EXPECT_TRUE(s->revert_queue.empty());
  s->turn_running = false;
  s->revert_all();
  // Newest first, so that later changes are undone before those they may build on. The tick (1)
  // and the reverted spawn (3) are left out.
  EXPECT_EQ(s->revert_queue, (std::deque<std::size_t>{2, 0}));
  s->run_tool_calls(context_);
  auto first = next_request();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->args, parse_json(R"({"cmd":"remove","id":2})"));
  s->run_tool_calls(context_);
  // Reverts go out one at a time: entry 0 waits until entry 2 is answered.
  EXPECT_FALSE(next_request());
  std::move(*first).reply_error("no entity 2");
  // One pass both records the failure and sends the next revert; a failure does not stop the
  // queue.
  s->run_tool_calls(context_);
  EXPECT_EQ(s->changes[2].state, ReviewState::Failed);
  EXPECT_EQ(s->changes[2].revert_error, "no entity 2");
  auto second = next_request();
  ASSERT_TRUE(second);
  second->reply.send(parse_json(R"({"ok":false})"));
  s->run_tool_calls(context_);
  // A refusal that gives no error text gets this general one.
  EXPECT_EQ(s->changes[0].revert_error, "the revert failed");
  // A failed revert can be asked for again.
  s->revert_all();
  EXPECT_EQ(s->revert_queue, (std::deque<std::size_t>{2, 0}));
  s->run_tool_calls(context_);
  auto third = next_request();
  ASSERT_TRUE(third);
  answer(*third, "null");
  s->run_tool_calls(context_);
  EXPECT_EQ(s->changes[2].state, ReviewState::Reverted);
  // Reverts count as finished calls whether they work or not: two failures and one success. Entry
  // 0's second try is still unanswered.
  EXPECT_EQ(s->finished_calls, 3u);
}

// A batch that puts back several removed entities is answered ok even when
// one of them failed: the revert fails with that command's error, and asking
// again runs only what had not been done.
TEST_F(ToolCallTest, ARevertOfSeveralFailsOnTheFirstThatFailed) {
  auto s = session();
  // What the entities looked like before the remove; the undo is built from these, as the remove's
  // own reply holds just a count.
  const json::Value kept = parse_json(R"({"results":[{"ok":true,"result":{"id":3,"name":"a"}},)"
                                      R"({"ok":true,"result":{"id":4,"name":"b"}}]})");
  s->changes = {make_change_record(0, "remove", game_commands().find("remove"), parse_json(R"({"ids":[3,4]})"),
                                   parse_json(R"({"removed":2})"), &kept)};
  ASSERT_TRUE(s->changes[0].undo);
  s->revert_all();
  s->run_tool_calls(context_);
  auto first = next_request();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "batch");
  // first_error is 1, so the message is taken from the second result, while the first command has
  // done its work.
  answer(*first, R"({"ran":2,"total":2,"all_ok":false,"first_error":1,"results":[{"cmd":"spawn","ok":true,)"
                 R"("result":{"id":9}},{"cmd":"spawn","ok":false,"error":"no mesh named b"}]})");
  s->run_tool_calls(context_);
  EXPECT_EQ(s->changes[0].state, ReviewState::Failed);
  EXPECT_EQ(s->changes[0].revert_error, "no mesh named b");
  s->revert_all();
  s->run_tool_calls(context_);
  auto second = next_request();
  ASSERT_TRUE(second);
  // The spawn of a is gone from the undo, since running it again would add a second a. The command
  // does not carry the old id 4, so b comes back under a new one.
  EXPECT_EQ(*second->args.find("commands"), parse_json(R"([{"cmd":"spawn","name":"b"}])"));
  answer(*second, R"({"ran":1,"total":1,"all_ok":true,"first_error":null,"results":[]})");
  s->run_tool_calls(context_);
  EXPECT_EQ(s->changes[0].state, ReviewState::Reverted);
}

}  // namespace
}  // namespace hv::play::testing
