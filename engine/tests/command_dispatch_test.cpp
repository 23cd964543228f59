/*
 * Sends JSON commands through a SimFixture and checks the replies and what the commands leave
 * behind. A request is answered at once, handed to the main thread through the exchange, or kept
 * among pending_replies until its answerer sends or goes away. A batch runs its entries in order
 * inside one reply and therefore refuses entries that answer later. Other tests queue requests on
 * the agent channel, where run_queued_commands runs them and their effects are held for the tick's
 * updates. Fixtures are local to their tests, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include "engine/commands/arg_check.h"
#include "engine/tests/sim_fixture.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

using testing::SimFixture;

// An empty optional means the command was not answered on the spot; it gets a text of its own so
// that a mismatch reads clearly.
std::string text(const std::optional<json::Value>& v) { return v ? json::to_text(*v) : "(no reply)"; }

// extra goes in after the list as raw JSON, so it must start with a comma.
std::string batch(const std::string& commands, const std::string& extra = "") {
  return R"({"cmd": "batch", "commands": )" + commands + extra + "}";
}

TEST(Batch, RepliesMatchExactly) {
  // The outer ok is true even when a command fails; it turns false when the batch itself is
  // malformed. By default the run stops at the first failure: of echo, boom, echo two are run, so
  // ran is 2, total is 3 and first_error is 1, an index from 0. With stop_on_error false all three
  // run. A null stop_on_error is accepted, while text is refused.
  const struct {
    std::string request;
    std::string reply;
  } cases[] = {
      {batch("[]"),
       R"({"ok":true,"result":{"all_ok":true,"first_error":null,"ran":0,"results":[],"tick":7,"total":0}})"},
      {batch(R"([{"cmd": "echo", "v": 1}, {"cmd": "boom"}, {"cmd": "echo", "v": 3}])"),
       R"({"ok":true,"result":{"all_ok":false,"first_error":1,"ran":2,"results":[)"
       R"({"cmd":"echo","ok":true,"result":1},{"cmd":"boom","error":"boom failed","ok":false}],"tick":7,"total":3}})"},
      {batch(R"([{"cmd": "echo", "v": 1}, {"cmd": "boom"}, {"cmd": "echo", "v": 3}])", R"(, "stop_on_error": false)"),
       R"({"ok":true,"result":{"all_ok":false,"first_error":1,"ran":3,"results":[)"
       R"({"cmd":"echo","ok":true,"result":1},{"cmd":"boom","error":"boom failed","ok":false},)"
       R"({"cmd":"echo","ok":true,"result":3}],"tick":7,"total":3}})"},
      {batch(R"([{"cmd": "wait"}])"),
       R"({"ok":true,"result":{"all_ok":false,"first_error":0,"ran":1,"results":[)"
       R"({"cmd":"wait","error":"\"wait\" cannot run inside a batch; send it on its own","ok":false}],"tick":7,"total":1}})"},
      {batch(R"([{"v": 2}])"),
       R"({"ok":true,"result":{"all_ok":false,"first_error":0,"ran":1,"results":[)"
       R"({"cmd":null,"error":"commands[0] needs a \"cmd\" string","ok":false}],"tick":7,"total":1}})"},
      {batch(R"([{"cmd": 5}])", R"(, "stop_on_error": null)"),
       R"({"ok":true,"result":{"all_ok":false,"first_error":0,"ran":1,"results":[)"
       R"({"cmd":5,"error":"commands[0] needs a \"cmd\" string","ok":false}],"tick":7,"total":1}})"},
      {batch(R"([{"cmd": "later"}])"),
       R"({"ok":true,"result":{"all_ok":false,"first_error":0,"ran":1,"results":[)"
       R"({"cmd":"later","error":"later cannot run inside a batch; send it on its own","ok":false}],"tick":7,"total":1}})"},
      {batch(R"([{"cmd": "echo"}])", R"(, "stop_on_error": "yes")"),
       R"({"error":"stop_on_error must be true or false","ok":false})"},
      {R"({"cmd": "batch"})", R"({"error":"batch needs \"commands\", a list of command objects","ok":false})"},
      {batch(R"({"cmd": "echo"})"), R"({"error":"batch needs \"commands\", a list of command objects","ok":false})"},
  };
  for (const auto& c : cases) {
    SimFixture f;
    // A tick other than 0 shows that the reply carries the engine's own count.
    f.sim.engine.tick = 7;
    EXPECT_EQ(text(f.ask(c.request)), c.reply) << c.request;
    // send returns false when its receiver is gone, which proves that the batch let go of the late
    // answer.
    for (OneShotSender<Result<json::Value>>& later : f.game->later)
      EXPECT_FALSE(later.send(json::Value(1))) << "an answer due later inside a batch is dropped";
    EXPECT_TRUE(f.sim.pending_replies.empty());
  }
}

// A command whose row says it answers later is refused before its handler
// runs: what it would start could not be part of the batch's reply. One
// whose row does not say so is found out by its answer, and that answer is
// dropped.
TEST(Batch, ACommandThatAnswersLaterIsRefusedBeforeItStarts) {
  SimFixture f;
  EXPECT_EQ(text(f.ask(batch(R"([{"cmd": "later_said"}])"))),
            R"({"ok":true,"result":{"all_ok":false,"first_error":0,"ran":1,"results":[)"
            R"({"cmd":"later_said","error":"later_said cannot run inside a batch; send it on its own","ok":false}],)"
            R"("tick":0,"total":1}})");
  EXPECT_TRUE(f.game->later.empty()) << "the handler never ran";
  f.ask(batch(R"([{"cmd": "later"}])"));
  EXPECT_EQ(f.game->later.size(), 1u) << "an unmarked handler runs before its answer is found to come later";
  EXPECT_TRUE(f.sim.pending_replies.empty());
}

TEST(Batch, HoldsAtMost500Commands) {
  auto list_of = [](int n) {
    std::string list = "[";
    for (int i = 0; i < n; ++i) list += std::string(i ? "," : "") + R"({"cmd": "echo"})";
    return list + "]";
  };
  SimFixture f;
  // 501 gets one error for the whole batch and 500 runs in full, so the limit is inclusive.
  EXPECT_EQ(text(f.ask(batch(list_of(501)))), R"({"error":"a batch holds at most 500 commands, got 501","ok":false})");
  const std::optional<json::Value> full = f.ask(batch(list_of(500)));
  ASSERT_TRUE(full);
  const json::Value* result = full->find("result");
  ASSERT_TRUE(result) << text(full);
  EXPECT_EQ(*result->find("ran"), json::Value(500));
  EXPECT_EQ(*result->find("all_ok"), json::Value(true));
}

TEST(Batch, EntriesAreCheckedAgainstTheirSchemaOnlyWithTheMark) {
  SimFixture f;
  const json::Value entry = *json::parse(R"({"cmd": "get", "bogus": 1})");
  // The expected error is taken from the checker itself, so the test holds when the wording
  // changes. Passing true to ask is the mark that requests this check.
  const Status checked = check_command_args(f.game->commands(), "get", entry);
  ASSERT_FALSE(checked) << "the schema knows get's arguments";
  const std::optional<json::Value> reply = f.ask(batch(R"([{"cmd": "get", "bogus": 1}])"), true);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply->find("result")->find("results")->items()[0].find("error"), json::Value(checked.error().message));
}

TEST(Dispatch, WaitIsAnsweredAndUnknownNamesGetTheNearestOne) {
  SimFixture f;
  // wait has its own refusal on this path even when it comes alone.
  EXPECT_EQ(text(f.ask(R"({"cmd": "wait"})")),
            R"({"error":"wait holds the call until it ends, so it cannot run inside a batch; send it on its own","ok":false})");
  const std::optional<json::Value> r = f.ask(R"({"cmd": "ecko"})");
  ASSERT_TRUE(r);
  // The expected text comes from closest_command, which ties the reply to that function and not to
  // a particular suggestion.
  EXPECT_EQ(*r->find("error"), json::Value(closest_command("ecko", f.game->commands())));
}

// drive is a row of the vocabulary that the agent channel answers; reaching
// the simulation thread it is not offered to the sender as its own "did you
// mean", alone or inside a batch.
TEST(Dispatch, AVocabularyRowNoHandlerRanIsNotAnUnknownName) {
  SimFixture f;
  EXPECT_EQ(text(f.ask(R"({"cmd": "drive"})")), R"({"error":"drive is not available in this build yet","ok":false})");
  const std::optional<json::Value> r = f.ask(R"({"cmd": "batch", "commands": [{"cmd": "drive"}]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(json::to_text(*r->find("result")->find("results")),
            R"([{"cmd":"drive","error":"drive is not available in this build yet","ok":false}])");
}

TEST(Dispatch, ADeferredAnswerArrivesLaterOrTellsThatItsAnswererWentAway) {
  SimFixture f;
  // make returns the request with the receiver for its reply. The request is moved into the
  // dispatcher, and the receiver stays here to be polled.
  auto [first, first_reply] = CommandRequest::make("later", json::Value::object());
  dispatch_agent_command(f.sim, std::move(first));
  auto [second, second_reply] = CommandRequest::make("later", json::Value::object());
  dispatch_agent_command(f.sim, std::move(second));
  ASSERT_EQ(f.sim.pending_replies.size(), 2u);
  std::optional<json::Value> out;
  EXPECT_EQ(first_reply.poll(out), OneShotReceiver<json::Value>::State::Waiting);

  // With no answer sent yet this pass must keep both requests; the replies come only from the
  // later pass.
  answer_pending_requests(f.sim);
  EXPECT_EQ(f.sim.pending_replies.size(), 2u) << "nothing answered yet";
  f.game->later[0].send(json::Value("done"));
  // later holds the senders in dispatch order, so the last one belongs to the second request.
  // Destroying it unsent ends the wait with an error reply instead of leaving the caller waiting.
  f.game->later.pop_back();  // the second answerer goes away
  answer_pending_requests(f.sim);
  EXPECT_TRUE(f.sim.pending_replies.empty());
  ASSERT_EQ(first_reply.poll(out), OneShotReceiver<json::Value>::State::Ready);
  EXPECT_EQ(json::to_text(*out), R"({"ok":true,"result":"done"})");
  ASSERT_EQ(second_reply.poll(out), OneShotReceiver<json::Value>::State::Ready);
  EXPECT_EQ(json::to_text(*out), R"({"error":"later stopped before it answered","ok":false})");
}

TEST(Dispatch, TheEditModeNoteGoesOnlyOnSuccessfulReadsOfThoseNames) {
  const CommandSet& commands = engine_commands();
  // A row made by hand with the notice switched on, used for this name in place of a lookup in
  // engine_commands.
  const CommandRow write_file{.name = "write_file", .edit_mode_notice = true};
  // The lambda has the name of the function it wraps, so the engine:: prefix is needed to reach
  // the function.
  auto add_edit_mode_notice = [&](json::Value& result, std::string_view name, bool paused) {
    engine::add_edit_mode_notice(result, name == "write_file" ? &write_file : commands.find(name), paused);
  };
  json::Value ok = json::Value::object();
  add_edit_mode_notice(ok, "events", true);
  EXPECT_EQ(*ok.find("paused"),
            json::Value("The editor is in edit mode, so game scripts do not run start() or update(). Send editor "
                        "{\"play\": true} to run the game."));
  for (const char* name : {"write_file"}) {
    json::Value r = json::Value::object();
    add_edit_mode_notice(r, name, true);
    EXPECT_TRUE(r.contains("paused")) << name;
  }
  json::Value list = json::Value::object();
  add_edit_mode_notice(list, "list", true);
  EXPECT_FALSE(list.contains("paused"));
  json::Value playing = json::Value::object();
  add_edit_mode_notice(playing, "events", false);
  EXPECT_FALSE(playing.contains("paused"));
  // A result that is no object has nowhere to put the note and must come back unchanged.
  json::Value not_object(3);
  add_edit_mode_notice(not_object, "events", true);
  EXPECT_EQ(not_object, json::Value(3));
}

TEST(Dispatch, InfoCarriesTheApiAndTheCommandNames) {
  SimFixture f;
  const std::optional<json::Value> r = f.ask(R"({"cmd": "info"})");
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->find("ok")->as_bool()) << text(r);
  EXPECT_EQ(*r->find("result")->find("api"), json::Value(2));
  EXPECT_EQ(*r->find("result")->find("commands"), command_names(f.game->commands()));
}

// Commands read the main thread's frame statistics with the settings' title,
// however the statistics arrived, alone and inside a batch.
TEST(Dispatch, CommandsSeeTheFrameStatisticsWithTheSettingsTitle) {
  SimFixture f;
  f.sim.settings.title = "Harbour";
  FrameInfo stats;
  stats.title = "from the window";
  stats.gpu = "lavapipe";
  stats.hardware = json::Value::object();
  stats.hardware.set("cores", 8);
  // The statistics arrive with a title of their own, yet replies show the one in settings; gpu and
  // hardware pass through as sent.
  handle_app_message(f.sim, app::RenderStats{std::move(stats)});
  for (const char* command : {R"({"cmd": "info"})", R"({"cmd": "batch", "commands": [{"cmd": "info"}]})"}) {
    const std::optional<json::Value> r = f.ask(command);
    ASSERT_TRUE(r && r->find("ok")->as_bool()) << text(r);
    const json::Value* info = r->find("result");
    // A batch wraps the answer one level deeper, so the first entry's result is taken out and the
    // same checks serve both forms.
    if (const json::Value* results = info->find("results")) info = (*results)[0].find("result");
    EXPECT_EQ(*info->find("title"), json::Value("Harbour")) << command;
    EXPECT_EQ(*info->find("gpu"), json::Value("lavapipe")) << command;
    EXPECT_EQ(json::to_text(*info->find("hardware")), R"({"cores":8})") << command;
  }
}

TEST(Dispatch, CommandsThatChangeThingsAreNotedWithoutTheirSecrets) {
  SimFixture f;
  f.ask(R"({"cmd": "echo", "v": 1, "api_key": "sk-123", "token": "t"})");
  f.ask(R"({"cmd": "help"})");
  ASSERT_EQ(f.game->noted.size(), 1u) << "help only reads";
  // The secret's value must not appear, while ordinary arguments such as v stay. The last check
  // uses rfind from 0 as a prefix test.
  EXPECT_EQ(f.game->noted[0].find("sk-123"), std::string::npos);
  EXPECT_NE(f.game->noted[0].find("\"v\":1"), std::string::npos);
  EXPECT_EQ(f.game->noted[0].rfind("command: ", 0), 0u);
}

TEST(Dispatch, CheckedRequestsAreRefusedByTheSchemaBeforeRunning) {
  SimFixture f;
  const json::Value args = *json::parse(R"({"cmd": "get", "bogus": 1})");
  const Status checked = check_command_args(f.game->commands(), "get", args);
  ASSERT_FALSE(checked);
  const std::optional<json::Value> r = f.ask(R"({"cmd": "get", "bogus": 1})", true);
  EXPECT_EQ(*r->find("error"), json::Value(checked.error().message));
}

TEST(Dispatch, ScreenshotsAndWindowRequestsGoToTheMainThread) {
  SimFixture f;
  EXPECT_FALSE(f.ask(R"({"cmd": "screenshot", "path": "shots/a.png"})")) << "answered by the main thread";
  ASSERT_EQ(f.sim.exchange.screenshot_requests.size(), 1u);
  EXPECT_NE(f.sim.exchange.screenshot_requests[0].path.find("a.png"), std::string::npos);
  // The refusal comes back at once and nothing is queued, so the request count stays at 1.
  const std::optional<json::Value> bad = f.ask(R"({"cmd": "screenshot", "path": "a.jpg"})");
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->find("ok")->as_bool());
  EXPECT_EQ(f.sim.exchange.screenshot_requests.size(), 1u);
  // Every row the main thread answers goes there, and nothing else does.
  std::vector<std::string_view> main_rows;
  // The rows are read from the command table, so a new main-thread command makes the list below
  // fail until it is added there.
  for (const CommandRow* row : f.game->commands().rows())
    if (row->thread == CommandThread::Main) main_rows.push_back(row->name);
  EXPECT_EQ(main_rows, (std::vector<std::string_view>{"editor", "plan", "viewport", "agent_chat"}));
  for (std::string_view cmd : main_rows)
    EXPECT_FALSE(f.ask(std::string(R"({"cmd": ")") + std::string(cmd) + R"("})")) << cmd;
  // One request for each of the four rows. The arguments still hold cmd, by which the receiving
  // side can tell them apart.
  EXPECT_EQ(f.sim.exchange.app_requests.size(), 4u);
  EXPECT_EQ(*f.sim.exchange.app_requests[0].args.find("cmd"), json::Value("editor"));
}

TEST(Dispatch, CommandsOfPartsNotInThisBuildSaySo) {
  SimFixture f;
  for (const char* name : {"drive"})
    EXPECT_EQ(text(f.ask(std::string(R"({"cmd": ")") + name + R"("})")),
              std::string(R"({"error":")") + name + R"( is not available in this build yet","ok":false})")
        << name;
}

TEST(Dispatch, QueuedAgentRequestsRunOncePerCallInOrder) {
  SimFixture f;
  // run_queued_commands reads from this link, so it has to be set before anything is sent.
  f.sim.agent = AgentLink{std::make_shared<Channel<AgentRequest>>(), "127.0.0.1:1"};
  std::vector<OneShotReceiver<json::Value>> replies;
  for (int i = 0; i < 3; ++i) {
    auto [request, reply] = CommandRequest::make("echo", *json::parse("{\"v\": " + std::to_string(i) + "}"));
    f.sim.agent->requests->send(std::move(request));
    replies.push_back(std::move(reply));
  }
  // One call drains the channel: all three requests are answered, and each receiver gets the value
  // of its own request.
  run_queued_commands(f.sim);
  for (int i = 0; i < 3; ++i) {
    std::optional<json::Value> out;
    ASSERT_EQ(replies[i].poll(out), OneShotReceiver<json::Value>::State::Ready);
    EXPECT_EQ(*out->find("result"), json::Value(i));
  }
  EXPECT_EQ(f.sim.agent->requests->size(), 0u);
}

// A main thread waiting on its channel is woken once per tick for the
// effects of the commands run since, not once per command; without ticks
// the notes leave once enough wait.
TEST(Dispatch, AgentCommandEffectsLeaveWithTheTicksUpdates) {
  SimFixture f;
  f.sim.agent = AgentLink{std::make_shared<Channel<AgentRequest>>(), "127.0.0.1:1"};
  std::vector<OneShotReceiver<json::Value>> replies;
  const auto queue = [&](size_t n) {
    for (size_t i = 0; i < n; ++i) {
      auto [request, reply] = CommandRequest::make("echo", *json::parse("{\"v\": 1}"));
      f.sim.agent->requests->send(std::move(request));
      replies.push_back(std::move(reply));
    }
  };
  // Takes every waiting message off the channel and counts the effects among them, so each call
  // reports only what was sent since the one before.
  const auto effects_sent = [&] {
    size_t n = 0;
    while (std::optional<SimMessage> m = f.sim.sim->try_recv()) n += std::holds_alternative<sim::CommandEffect>(*m);
    return n;
  };
  queue(3);
  // Running the three commands sends no effects yet; they are held until the tick's updates go
  // out.
  run_queued_commands(f.sim);
  EXPECT_EQ(effects_sent(), 0u);
  publish_tick_updates(f.sim);
  EXPECT_EQ(effects_sent(), 3u);
  // Reaching kMostHeldCommandEffects makes the effects leave without a tick, so the store stays
  // bounded when no ticks come.
  queue(kMostHeldCommandEffects);
  run_queued_commands(f.sim);
  EXPECT_EQ(effects_sent(), kMostHeldCommandEffects);
  EXPECT_TRUE(f.sim.command_effects.empty());
}

// Requests from the agent channel and play-tests take every body kind the
// engine has, character among them, in spawn and set, alone and in a batch.
TEST(Dispatch, CheckedSpawnAndSetTakeEveryBodyKind) {
  SimFixture f;
  std::string id;
  for (const char* body : {"none", "static", "dynamic", "kinematic", "character"}) {
    const std::string kind = std::string("\"") + body + "\"";
    // Passing true has each request checked against the command schema, so a body kind known to
    // the engine but absent from the schema would fail here.
    const std::optional<json::Value> made =
        f.ask(R"({"cmd": "spawn", "name": "b", "mesh": "capsule", "body": )" + kind + "}", true);
    ASSERT_TRUE(made && made->find("ok")->as_bool()) << body << ": " << text(made);
    // The id is kept as JSON text, ready to be placed into the next request.
    id = text(*made->find("result")->find("id"));
    const std::optional<json::Value> set = f.ask(R"({"cmd": "set", "id": )" + id + R"(, "body": )" + kind + "}", true);
    ASSERT_TRUE(set && set->find("ok")->as_bool()) << body << ": " << text(set);
    const std::optional<json::Value> batch =
        f.ask(R"({"cmd": "batch", "commands": [{"cmd": "set", "id": )" + id + R"(, "body": )" + kind + "}]}", true);
    ASSERT_TRUE(batch) << body;
    EXPECT_TRUE(batch->find("result")->find("all_ok")->as_bool()) << body << ": " << text(batch);
  }
  // id still names the entity from the last turn of the loop, whose body is character.
  const std::optional<json::Value> got = f.ask(R"({"cmd": "get", "id": )" + id + "}", true);
  ASSERT_TRUE(got);
  EXPECT_EQ(text(*got->find("result")->find("body")), "\"character\"");
}

}  // namespace
}  // namespace hv::engine
