/*
 * Asks the engine's command set for the schema of an argument and compares it as JSON text, which
 * works because the writer puts object keys in sorted order. Other tests feed the shape notation
 * straight to parse_arg_shape, both words it knows and words it must refuse. The rest walk the
 * real tables, so a new row with a misspelt shape or an argument without a schema fails here.
 * Lookups return pointers, and one test relies on comparing those addresses.
 */
#include "engine/commands/arg_schema.h"

#include <gtest/gtest.h>

#include "engine/commands/command_table.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// A null lookup becomes "none", which keeps a missing schema apart from an empty one, written as
// "{}".
std::string schema_text(std::string_view command, std::string_view arg) {
  const json::Value* s = engine_commands().arg_schema(command, arg);
  return s ? json::to_text(*s) : "none";
}

TEST(ArgSchema, LayersAnswerInOrder) {
  struct Case {
    std::string_view command, arg;
    std::string text;
  };
  // The rows cover the different sources of an answer. look takes no mode, so the lookup gives
  // none, while net host gets a bare description with no type. A fixed-size list has equal
  // minItems and maxItems, 3 for a position and 2 for joint limits; viewport frame sets only a
  // minimum of 1. set answers mass with a schema of its own although, as a later test shows, the
  // row is spawn's.
  const Case cases[] = {
      {"nav", "from", R"({"items":{"type":"number"},"maxItems":3,"minItems":3,"type":"array"})"},
      {"camera", "position",
       R"({"description":"Meters","items":{"type":"number"},"maxItems":3,"minItems":3,"type":"array"})"},
      {"net", "host", R"({"description":"See the usage line"})"},
      {"screenshot", "id", R"({"description":"Entity id","type":"integer"})"},
      {"get", "id", R"({"description":"Entity id","type":"integer"})"},
      {"look", "mode", "none"},
      {"set", "set", "none"},
      {"set", "mass", R"({"description":"Kilograms; 0 works it out from the size","type":"number"})"},
      {"material", "save", R"j({"description":"Write the file (default true)","type":"boolean"})j"},
      {"editor", "gizmo", R"({"enum":["move","rotate","scale"],"type":"string"})"},
      {"viewport", "frame",
       R"({"anyOf":[{"type":"integer"},{"items":{"type":"integer"},"minItems":1,"type":"array"}]})"},
      {"viewport", "cursor",
       R"({"anyOf":[{"items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},)"
       R"({"properties":{"world":{"items":{"type":"number"},"maxItems":3,"minItems":3,"type":"array"}},)"
       R"("type":"object"},{"const":false}]})"},
      {"debug", "break",
       R"({"items":{"properties":{"file":{"type":"string"},"line":{"type":"integer"}},"type":"object"},)"
       R"("type":"array"})"},
      {"lighting", "wind",
       R"({"properties":{"direction":{"description":"Degrees clockwise from north it blows toward",)"
       R"("type":"number"},"speed":{"description":"Meters per second","type":"number"}},"type":"object"})"},
      {"spawn", "effects", R"({"items":{"description":"{ name, left?, stacks? }","type":"object"},"type":"array"})"},
      {"joint", "limits",
       R"({"description":"[min, max]: degrees for hinge and ball, meters for slider","items":{"type":"number"},)"
       R"("maxItems":2,"minItems":2,"type":"array"})"},
      {"texture", "colors",
       R"({"items":{"anyOf":[{"description":"\"#rrggbb\"","type":"string"},{"description":"sRGB 0 to 1",)"
       R"("items":{"type":"number"},"maxItems":3,"minItems":3,"type":"array"}]},"type":"array"})"},
      {"sculpt", "mode", R"({"description":"Default raise","enum":["raise","lower","smooth","flatten"],"type":"string"})"},
      {"play", "position",
       R"({"description":"Meters","items":{"type":"number"},"maxItems":3,"minItems":3,"type":"array"})"},
      {"remove", "ids", R"({"description":"Entity ids","items":{"type":"integer"},"type":"array"})"},
      {"list", "terra", R"({"description":"false hides what Terra made; true shows only that","type":"boolean"})"},
      {"anim", "fire", R"({"anyOf":[{"type":"string"},{"items":{"type":"string"},"type":"array"}]})"},
      {"spawn", "scale",
       R"({"anyOf":[{"type":"number"},{"items":{"type":"number"},"maxItems":3,"minItems":3,"type":"array"}],)"
       R"("description":"One number or [x, y, z]"})"},
      {"set", "id", R"({"description":"Entity id","type":"integer"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(schema_text(c.command, c.arg), c.text) << c.command << " " << c.arg;
}

TEST(ArgSchema, ColourShapeWritesSortedKeys) {
  // The label describes the whole choice, so it stands beside anyOf and leaves the descriptions
  // inside each alternative as they were.
  EXPECT_EQ(json::to_text(color_schema("Tint")),
            R"({"anyOf":[{"description":"\"#rrggbb\"","type":"string"},{"description":"sRGB 0 to 1",)"
            R"("items":{"type":"number"},"maxItems":3,"minItems":3,"type":"array"}],"description":"Tint"})");
  EXPECT_EQ(schema_text("spawn", "color"), json::to_text(color_schema()));
}

TEST(ArgSchema, NestedDescriptionsReachMembersAndItems) {
  const json::Value* light = engine_commands().arg_schema("set", "light");
  ASSERT_TRUE(light);
  // The object form is the second alternative of light, so this index depends on the order in
  // which the shape lists them.
  const json::Value& obj = (*light->find("anyOf"))[1];
  EXPECT_EQ(obj.find("properties")->find("angle")->find("description")->as_string(), "Spot cone, degrees");
  EXPECT_EQ(json::to_text(*obj.find("properties")->find("type")),
            R"({"enum":["point","spot"],"type":"string"})");
  const json::Value* record_path = engine_commands().arg_schema("record", "path");
  // Stops the test on a null schema, which the next line would otherwise follow.
  ASSERT_TRUE(record_path);
  EXPECT_TRUE(record_path->find("items")->find("description"));
}

TEST(ArgSchema, EveryRowOfTheTablesReads) {
  const Status read = engine_commands().check_schemas();
  // The message is streamed only when the expectation fails, so error() is not called on a good
  // status.
  EXPECT_TRUE(read) << read.error().message;
}

TEST(ArgSchema, AShapeWordOutsideTheNotationIsRefused) {
  struct Case {
    std::string_view shape, error;
  };
  // Each error names the smallest piece that is wrong: "num | vec" blames only vec, and a bad
  // member type inside obj{...} is reported by its own word. Refusing matters because a misspelt
  // word that was ignored would leave an argument with a looser schema and no sign of it.
  const Case cases[] = {
      {"number", R"(unknown shape "number")"},
      {"num | vec", R"(unknown shape "vec")"},
      {"list of ints", R"(unknown shape "ints")"},
      {"obj{a num, b strng}", R"(unknown shape "strng")"},
      {"obj{a}", R"(member "a" has no shape)"},
      {"obj{a num", R"("obj{a num" has no closing })"},
      {"obj{a num} requird a", R"(unknown words "requird a" after an object shape)"},
      {"", R"(unknown shape "")"},
  };
  for (const Case& c : cases) {
    const Result<json::Value> schema = parse_arg_shape(c.shape);
    // An assertion, since error() below may be read only when the parse has failed.
    ASSERT_FALSE(schema) << c.shape;
    EXPECT_EQ(schema.error().message, c.error) << c.shape;
  }
  // The empty schema puts no limit on a value, so it is a valid result and must not be confused
  // with the refusal of an empty shape.
  EXPECT_EQ(json::to_text(*parse_arg_shape("any")), "{}") << "any is a word of the notation";
  EXPECT_EQ(json::to_text(*parse_arg_shape("obj{a num} required a")),
            R"({"properties":{"a":{"type":"number"}},"required":["a"],"type":"object"})");
}

TEST(ArgSchema, LookupsShareOneTable) {
  const CommandSet& commands = engine_commands();
  // Compares addresses, not contents: an equal copy would fail. Both commands must reach the same
  // stored schema, and a repeated lookup must not build a new one.
  EXPECT_EQ(commands.arg_schema("spawn", "mass"), commands.arg_schema("set", "mass")) << "set reads spawn's rows";
  EXPECT_EQ(commands.arg_schema("get", "id"), commands.arg_schema("get", "id"));
}

TEST(ArgSchema, EveryEngineCommandArgumentHasASchema) {
  for (const CommandRow* row : engine_commands().rows()) {
    // A row that reads its arguments itself and gives no shapes says nothing of them (agent_chat).
    if (row->own_arg_check && row->shapes.empty()) continue;
    // The names come from the row's own args text, so adding an argument there without giving it a
    // shape fails here with the command and the argument named.
    for (const std::string& arg : parse_arg_names(row->args)) {
      EXPECT_TRUE(engine_commands().arg_schema(row->name, arg)) << row->name << " " << arg;
    }
  }
}

}  // namespace
}  // namespace hv::engine
