#include "engine/commands/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/agent/channel_commands.h"
#include "engine/core/engine.h"
#include "engine/sim/router_commands.h"
#include "engine/tests/command_sets.h"
#include "engine/tests/command_text.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

using testing::engine_rows_and;

// The simulation thread's, the router's and the channel's rows make one set
// without a name twice, each at its published place.
TEST(CommandTable, EngineRowsAreDistinctInPublishedOrder) {
  std::set<std::string_view> names;
  for (const EngineCommand& c : ENGINE_COMMANDS) names.insert(c.row.name);
  for (const CommandRow& row : ROUTER_COMMANDS) names.insert(row.name);
  for (const CommandRow& row : CHANNEL_COMMANDS) names.insert(row.name);
  const std::span<const CommandRow* const> rows = engine_commands().rows();
  EXPECT_EQ(names.size(), ENGINE_COMMANDS.size() + ROUTER_COMMANDS.size() + CHANNEL_COMMANDS.size());
  EXPECT_EQ(rows.size(), names.size());
  EXPECT_TRUE(engine_commands().check_order()) << engine_commands().check_order().error().message;
  EXPECT_EQ(rows.front()->name, "help");
  EXPECT_EQ(rows[14]->name, "screenshot");
  EXPECT_EQ(rows[15]->name, "record");
  EXPECT_EQ(rows[17]->name, "plan");
  EXPECT_EQ(rows[18]->name, "viewport");
  EXPECT_EQ(rows[19]->name, "agent_chat");
  EXPECT_EQ(rows[37]->name, "profile");
  EXPECT_EQ(rows[39]->name, "play");
  EXPECT_EQ(rows.back()->name, "quit");
  EXPECT_EQ(rows[3]->args, "id | name");
  EXPECT_EQ(rows[39]->about,
            "Play a loaded sound, flat or from a point, on a mixer bus (default sfx). With on, it follows that "
            "entity. Returns the voice.");
  std::vector<std::string_view> last;
  for (std::size_t i = rows.size() - 6; i < rows.size(); ++i) last.push_back(rows[i]->name);
  EXPECT_EQ(last, (std::vector<std::string_view>{"events", "batch", "wait", "drive", "debug", "quit"}));
}

// Each folder hands in its rows in its order; a row that says so is listed
// right before the row it names, wherever that row comes from.
TEST(CommandTable, RowsThatSaySoAreListedBeforeTheRowTheyName) {
  struct Case {
    std::string_view what;
    std::vector<std::pair<std::string_view, std::string_view>> rows;  // name, listed before
    std::vector<std::string_view> order;
    std::string_view problem;  // empty: none
  };
  const Case cases[] = {
      {"in the order given", {{"a", ""}, {"b", ""}, {"c", ""}}, {"a", "b", "c"}, ""},
      {"one placed", {{"a", ""}, {"b", ""}, {"c", ""}, {"x", "b"}}, {"a", "x", "b", "c"}, ""},
      {"two before one, in their order", {{"a", ""}, {"b", ""}, {"x", "b"}, {"y", "b"}}, {"a", "x", "y", "b"}, ""},
      {"before a row placed later", {{"a", ""}, {"q", ""}, {"y", "x"}, {"x", "q"}}, {"a", "y", "x", "q"}, ""},
      {"already in place", {{"x", "b"}, {"a", ""}, {"b", ""}}, {"a", "x", "b"}, ""},
      {"a name twice keeps the first", {{"a", ""}, {"b", ""}, {"a", "b"}}, {"a", "b"}, ""},
      {"before a row nobody has",
       {{"a", ""}, {"x", "zz"}, {"b", ""}},
       {"a", "b", "x"},
       "command rows out of place:\n  x is listed before zz, which no row of the set has"},
  };
  for (const Case& c : cases) {
    std::vector<CommandRow> rows;
    for (const auto& [name, before] : c.rows) rows.push_back({.name = name, .listed_before = before});
    std::vector<const CommandRow*> given;
    for (const CommandRow& row : rows) given.push_back(&row);
    const CommandSet set(std::move(given));
    std::vector<std::string_view> order;
    for (const CommandRow* row : set.rows()) order.push_back(row->name);
    EXPECT_EQ(order, c.order) << c.what;
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(set.find(order[i]), set.rows()[i]) << c.what;
    const Status checked = set.check_order();
    EXPECT_EQ(checked ? std::string() : checked.error().message, c.problem) << c.what;
  }
}

TEST(CommandTable, HelpListsEngineRowsThenGameRows) {
  const CommandRow game[] = {{.name = "log", .args = "lines?", .about = "Recent log lines."}};
  json::Value help = command_help(*engine_rows_and(game));
  ASSERT_TRUE(help.find("commands"));
  const json::Value& list = *help.find("commands");
  ASSERT_EQ(list.size(), engine_commands().rows().size() + 1);
  EXPECT_EQ(json::to_text(list[0]), R"({"about":"This list.","args":"","cmd":"help"})");
  EXPECT_EQ(json::to_text(list[list.size() - 1]), R"({"about":"Recent log lines.","args":"lines?","cmd":"log"})");
  EXPECT_EQ(help.find("send")->as_string(),
            "POST http://127.0.0.1:<port>/ with Content-Type: application/json and a body like {\"cmd\":\"list\"}");
}

// Agents read these texts through help; quotes, bars and brackets in them
// reach the reply unchanged, and each row sits at its published place.
TEST(CommandTable, HelpEntriesCarryTheRowTextsExactly) {
  struct Case {
    std::size_t row;
    std::string_view entry;
  };
  const Case cases[] = {
      {7, R"j({"about":"Delete every entity.","args":"","cmd":"clear"})j"},
      {13, R"j({"about":"Press or release a mouse button, or move the mouse by dx, dy pixels for one tick (what mouse_motion() reads). x and y place the pointer in the view, as fractions of a screenshot's width and height, for scripts' mouse_ray() and mouse_position(); with a button they click there.","args":"button (left, right, middle), down or tap; or dx, dy; x?, y? (0 to 1 from the top left)","cmd":"mouse"})j"},
      {16, R"j({"about":"Open or close the F2 editor, pick its Scene, Workshop (code and the plan) or Docs view, open a file in the Workshop or a page in the Docs view, run or pause the game, select entities, pick the gizmo, how the view draws and the right dock's tab. Needs a window.","args":"open? (bool), view? (\"scene\", \"workshop\" or \"docs\"), file? (project path), play? (bool), select? (entity id, list of ids, or false to clear), gizmo? (\"move\", \"rotate\" or \"scale\"), shading? (\"lit\", \"lighting\", \"wireframe\" or \"collision\"), tab? (\"inspector\", \"world\", \"project\" or \"agent\"), page? (Docs page title)","cmd":"editor"})j"},
      {22, R"j({"about":"Every AI entity: def, state, time in state, target, what it senses, last transition and reason, and ray use. With set_state and id or name, forces that state.","args":"id? | name? (the entity, with set_state), set_state? (a state name)","cmd":"ai"})j"},
      {45, R"j({"about":"Play an animation of the entity's model, or stop it. Returns what plays and the names it has.","args":"id | name, animation?, speed?, loop?, fade?, start?, stop?","cmd":"animate"})j"},
      {48, R"j({"about":"Hold the request until n ticks passed, seconds of real time passed, or until an event with those field values arrives. The game keeps running. On timeout it answers with error_kind \"timeout\" and what it last saw. expr is not supported: no read-only evaluator exists.","args":"ticks? | seconds? | event? ({ kind, field: value, ... }), timeout? (seconds, default 10, at most 300), since? (a sequence number, for event)","cmd":"wait"})j"},
  };
  const json::Value help = command_help(engine_commands());
  const json::Value& list = *help.find("commands");
  ASSERT_EQ(list.size(), engine_commands().rows().size());
  for (const Case& c : cases) EXPECT_EQ(json::to_text(list[c.row]), c.entry) << c.row;
}

TEST(CommandTable, InfoListEntryCarriesUsageAndArgNames) {
  json::Value list = command_names(engine_commands());
  ASSERT_EQ(list.size(), engine_commands().rows().size());
  EXPECT_EQ(json::to_text(list[3]), R"({"args":["id","name"],"cmd":"get","usage":"id | name"})");
}

TEST(CommandTable, ArgNamesFromArgsTexts) {
  struct Case {
    std::string_view text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"key, down (true, false) or tap: true", {"key", "down", "tap"}},
      {"button (pad:south, pad:lb, ...), down or tap; or axis (pad:left_x, ...), value (-1 to 1)",
       {"button", "down", "tap", "axis", "value"}},
      {engine_commands().rows()[17]->args, {"steps", "title", "add", "done", "step", "status", "note", "clear"}},
      {"action? (list, add, edit or remove), path?, snippet?, line?, end_line?, text?, id? (with edit or remove), "
       "author?",
       {"action", "path", "snippet", "line", "end_line", "text", "id", "author"}},
      {"none", {}},
      {"", {}},
      // "then" ends the piece: the spawn fields are added by whoever lists them.
      {"id | name, then any spawn field", {"id", "name"}},
      {"time? (hours), weather? (a weather name), seconds? (blend time), paused? bool",
       {"time", "weather", "seconds", "paused"}},
      // Unmatched closers never drive the depth below zero.
      {"a), b", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_arg_names(c.text), c.names) << c.text;
}

TEST(CommandTable, UnknownNamesGetTheClosestSuggestion) {
  const CommandRow game[] = {{.name = "log", .args = "lines?"}, {.name = "files"}};
  const std::unique_ptr<CommandSet> commands = engine_rows_and(game);
  struct Case {
    std::string_view name;
    std::string text;
  };
  const Case cases[] = {
      {"spwan", R"(unknown command "spwan"; did you mean "spawn"? Send {"cmd":"help"} for the list)"},
      // plan (row 17) comes before play (row 38) at the same distance.
      {"plai", R"(unknown command "plai"; did you mean "plan"? Send {"cmd":"help"} for the list)"},
      {"lod", R"(unknown command "lod"; did you mean "log"? Send {"cmd":"help"} for the list)"},
      {"helpme", R"(unknown command "helpme"; did you mean "help"? Send {"cmd":"help"} for the list)"},
      {"lightning", R"(unknown command "lightning"; did you mean "lighting"? Send {"cmd":"help"} for the list)"},
      {"SPAWN", R"(unknown command "SPAWN"; send {"cmd":"help"} for the list)"},
      {"Spawn", R"(unknown command "Spawn"; did you mean "spawn"? Send {"cmd":"help"} for the list)"},
      {"", R"(unknown command ""; send {"cmd":"help"} for the list)"},
      {"x\"y\\z\n", R"(unknown command "x\"y\\z\n"; send {"cmd":"help"} for the list)"},
  };
  for (const Case& c : cases) EXPECT_EQ(closest_command(c.name, *commands), c.text) << c.name;
}

// Lengths count characters, not bytes, wherever a candidate is passed over
// for being too long or too short to qualify; a name far longer than every
// command is answered without a suggestion (and without a table of its
// length for every command).
TEST(CommandTable, SuggestionsCountCharactersAndLongNamesFindNone) {
  EXPECT_EQ(closest_command("spaw\xc3\xb1", engine_commands()),
            "unknown command \"spaw\xc3\xb1\"; did you mean \"spawn\"? Send {\"cmd\":\"help\"} for the list");
  EXPECT_EQ(closest_command("\xc3\xa9\xc3\xa9lp", engine_commands()),
            "unknown command \"\xc3\xa9\xc3\xa9lp\"; send {\"cmd\":\"help\"} for the list");
  const std::string long_name(100000, 'x');
  EXPECT_EQ(closest_command(long_name, engine_commands()),
            "unknown command \"" + long_name + "\"; send {\"cmd\":\"help\"} for the list");
}


// Every row the simulation thread runs has a handler here or answers, as
// the router gives it, that it is not available in this build yet; rows
// answered elsewhere have no handler to bypass them.
TEST(CommandTable, EveryRowHasAHandlerOrSaysItIsNotAvailable) {
  for (const EngineCommand& c : ENGINE_COMMANDS) {
    const CommandRow& row = c.row;
    if (row.thread != CommandThread::Sim) {
      EXPECT_EQ(c.run, nullptr) << row.name << " is answered elsewhere";
      continue;
    }
    if (c.run) continue;
    Engine engine;
    const json::Value reply = answer_command(engine, FrameInfo{}, *json::parse(R"({"cmd":")" + std::string(row.name) + "\"}"));
    EXPECT_EQ(json::to_text(reply),
              R"({"error":")" + std::string(row.name) + R"( is not available in this build yet","ok":false})");
  }
}

TEST(CommandTable, RowsReadAsSchemasAndKeepTheirRules) {
  EXPECT_TRUE(engine_commands().check_schemas()) << engine_commands().check_schemas().error().message;
  for (const CommandRow* row : engine_commands().rows()) {
    // A command a batch cannot hold, or one the main thread answers, is never
    // run by a handler on the simulation thread inside a batch.
    if (row->thread == CommandThread::Main) {
      EXPECT_FALSE(row->batchable) << row->name;
    }
    // The main thread's commands name what runs them there, and only they.
    EXPECT_EQ(row->window != nullptr, row->thread == CommandThread::Main) << row->name;
    // What a live room shares is an edit of a known form; one that acts on
    // entities names the arguments that name them.
    if (row->live_shared) {
      EXPECT_NE(row->edit, EditForm::None) << row->name;
      EXPECT_FALSE(row->read_only) << row->name;
    }
    if (row->edit == EditForm::Entities) {
      EXPECT_TRUE(row->entity_args.id || row->entity_args.ids) << row->name;
    }
    // No command both only reads and may lose work.
    EXPECT_FALSE(row->read_only && row->destructive) << row->name;
    EXPECT_GT(row->time_limit_s, 0) << row->name;
  }
}

}  // namespace
}  // namespace hv::engine
