// Data table files: declarations, row values and every error text.

#include "engine/tables/table_file.h"

#include <gtest/gtest.h>

namespace hv::engine {
namespace {

// Parses table files from literal text and checks either the stored result or the exact error. A
// file declares its fields and then gives rows, and each row value is checked against its field's
// declaration while parsing. The refusal tests follow those stages: the shape of the file, the
// declarations, the single values, then whole rows. They go through table_error_of, which turns a
// result into one string, so the wording, the label and the place in the file are all part of what
// is pinned. This label starts the expected messages.
constexpr const char* kLabel = "data/items.json";

// Gives "(read)" on success, so a case that parses by mistake shows up as a plain text difference.
std::string table_error_of(std::string_view text) {
  auto t = parse_table_file(kLabel, text);
  return t ? std::string("(read)") : t.error().text();
}

// One field of nearly every sort, in both the short form (a type string) and the object form. The
// row "arrow" does not exist in this text, yet the file parses: references are not followed at
// this stage.
TEST(TableFile, ReadsFieldsAndRowsInFileOrder) {
  auto t = parse_table_file(kLabel, R"({
    "fields": {
      "name": "string",
      "damage": {"type": "int", "min": 0, "max": 100},
      "weight": "number",
      "kind": {"type": "enum", "values": ["blade", "bow"]},
      "ammo": {"type": "ref:items", "optional": true},
      "tags": {"type": "list", "of": "string", "default": []},
      "icon": {"type": "image", "optional": true}
    },
    "rows": {
      "sword": {"name": "Sword", "damage": 12, "weight": 3, "kind": "blade", "icon": "icons/sword.png"},
      "bow": {"name": "Bow", "damage": 7, "weight": 1.5, "kind": "bow", "ammo": "arrow", "tags": ["ranged"],
              "name": "Long bow"}
    }
  })");
  ASSERT_TRUE(t) << t.error().text();
  EXPECT_EQ(t->label, kLabel);
  // Stops the test on a wrong count, because the lines below index up to 6.
  ASSERT_EQ(t->fields.size(), 7u);
  EXPECT_EQ(t->fields[0].first, "name");
  EXPECT_EQ(t->fields[6].first, "icon");
  EXPECT_EQ(t->fields[1].second.min, 0.0);
  EXPECT_EQ(t->fields[3].second.type.values, (std::vector<std::string>{"blade", "bow"}));
  // The part after "ref:" is kept as the name of the target table.
  EXPECT_EQ(t->fields[4].second.type.table, "items");
  ASSERT_EQ(t->rows.size(), 2u);
  // By name, bow would come before sword, so this shows that file order is kept.
  EXPECT_EQ(t->rows[0].id, "sword");
  EXPECT_EQ(t->rows[1].id, "bow");

  const RowValues* sword = t->row("sword");
  ASSERT_TRUE(sword);
  EXPECT_EQ(sword->at("weight"), json::Value(3.0));  // numbers are stored as floats
  // The kind is checked on its own: the file says 3, and a number field must hold a Float,
  // whatever the comparison above makes of 3 and 3.0. The int field damage keeps its integer.
  EXPECT_EQ(sword->at("weight").kind(), json::Kind::Float);
  EXPECT_EQ(sword->at("damage"), json::Value(12));
  EXPECT_EQ(sword->at("tags"), json::Value::array());             // the default
  EXPECT_FALSE(sword->contains("ammo"));                          // optional, left out: absent
  EXPECT_EQ(t->row("bow")->at("name"), json::Value("Long bow"));  // a repeated key keeps the last
  // An unknown id gives a null pointer, not an error, so callers have to test it before use.
  EXPECT_EQ(t->row("nope"), nullptr);
}

TEST(TableFile, SmallAndPositionalForms) {
  // "rows" may be left out, but "fields" may not, even when it is empty.
  auto empty = parse_table_file(kLabel, R"({"fields": {}})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->fields.empty());
  EXPECT_TRUE(empty->rows.empty());
  // A row with no values is valid when no field requires one.
  auto one_row = parse_table_file(kLabel, R"({"fields": {}, "rows": {"a": {}}})");
  ASSERT_TRUE(one_row);
  EXPECT_EQ(one_row->rows.size(), 1u);
  // In the array form the fields come first and the rows second.
  auto positional = parse_table_file(kLabel, R"([{"hp": "int"}, {"orc": {"hp": 5}}])");
  ASSERT_TRUE(positional) << positional.error().text();
  EXPECT_EQ(positional->row("orc")->at("hp"), json::Value(5));
  auto both = parse_table_file(kLabel, R"({"fields": {"a": {"type": "int", "default": 2, "optional": true}},
                                           "rows": {"r": {}}})");
  ASSERT_TRUE(both);
  // With both a default and optional set, the default wins: the row gets 2 and the field is not
  // absent.
  EXPECT_EQ(both->row("r")->at("a"), json::Value(2));
}

// A repeated field name or row id is refused, whereas a repeated value key inside a row keeps its
// last value.
TEST(TableFile, RefusesTheFileShapeWithThePlace) {
  // Columns count from 1 and point to where the reader noticed the problem. In the first case that
  // is the closing brace, column 12, since only there is it certain that "fields" will not come.
  // For an unknown or repeated key it is the key's closing quote: "columns" fills columns 16 to
  // 24.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"rows": {}})", "data/items.json: missing field `fields` at line 1 column 12"},
      {R"({"fields": {}, "columns": 1})",
       "data/items.json: unknown field `columns`, expected `fields` or `rows` at line 1 column 24"},
      {R"({"fields": {}, "fields": {}})", "data/items.json: duplicate field `fields` at line 1 column 23"},
      {R"({"fields": 3})", "data/items.json: invalid type: integer `3`, expected an object at line 1 column 12"},
      {R"({"fields": {}, "rows": []})",
       "data/items.json: invalid type: sequence, expected an object at line 1 column 23"},
      {R"("table")", "data/items.json: invalid type: string \"table\", expected struct TableFile at line 1 column 7"},
      {R"({"fields": {"a": "int", "a": "int"}})", "data/items.json: duplicate key \"a\" at line 1 column 27"},
      {"{\"fields\": {}, \"rows\": {\"sword\": {},\n  \"sword\": {}}}",
       "data/items.json: duplicate key \"sword\" at line 2 column 9"},
      {R"({"fields": {}} [])", "data/items.json: trailing characters at line 1 column 16"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(table_error_of(text), message) << text;
}

TEST(TableFile, RefusesDeclarations) {
  // Of two unknown keys the one first by name is reported, alpha and not step. Type names are
  // case-sensitive. Each level of list adds one "of: " to the message, so a fault two lists deep
  // starts with "of: of: ". A default has to pass the same range and enum checks as a row value.
  const std::pair<const char*, const char*> cases[] = {
      {"3", "a field is a type string or an object with \"type\""},
      {R"({"type": "int", "step": 1, "alpha": 2})",
       "unknown key \"alpha\"; a field has type, min, max, values, of, default, optional"},
      {R"({"min": 1})", "a field object needs a \"type\" string"},
      {R"({"type": 5})", "a field object needs a \"type\" string"},
      {R"("integer")",
       "unknown type \"integer\"; use string, int, number, bool, enum, ref:<table>, list, image, model, sound or text"},
      {R"("ref:")",
       "unknown type \"ref:\"; use string, int, number, bool, enum, ref:<table>, list, image, model, sound or text"},
      {R"("Int")",
       "unknown type \"Int\"; use string, int, number, bool, enum, ref:<table>, list, image, model, sound or text"},
      {R"("enum")", "enum needs \"values\""},
      {R"({"type": "enum", "values": "a"})", "\"values\" is an array of strings"},
      {R"({"type": "enum", "values": ["a", 1]})", "\"values\" is an array of strings"},
      {R"({"type": "enum", "values": []})", "enum needs at least one value"},
      {R"("list")", "list needs \"of\""},
      {R"({"type": "list", "of": "float"})",
       "of: unknown type \"float\"; use string, int, number, bool, enum, ref:<table>, list, image, model, sound or "
       "text"},
      {R"({"type": "list", "of": {"type": "int", "optional": true}})",
       "of: list items cannot be optional or have a default"},
      {R"({"type": "list", "of": {"type": "list", "of": {"type": "int", "default": 1}}})",
       "of: of: list items cannot be optional or have a default"},
      {R"({"type": "string", "values": ["a"]})", "\"values\" only applies to enum"},
      {R"({"type": "int", "of": "int"})", "\"of\" only applies to list"},
      {R"({"type": "string", "min": 1})", "\"min\" only applies to int, number and list"},
      {R"({"type": "bool", "max": 1})", "\"max\" only applies to int, number and list"},
      {R"({"type": "int", "min": "1"})", "\"min\" is a number"},
      {R"({"type": "int", "min": 5, "max": 1})", "min 5 is above max 1"},
      {R"({"type": "number", "min": 0.5, "max": 0.25})", "min 0.5 is above max 0.25"},
      {R"({"type": "int", "optional": 1})", "\"optional\" is true or false"},
      {R"({"type": "int", "min": 1, "default": 0})", "default: value 0 is below the minimum 1"},
      {R"({"type": "enum", "values": ["a"], "default": "b"})", "default: \"b\" is not one of: a"},
  };
  for (const auto& [decl, message] : cases) {
    // The file has no rows, so any error comes from the declaration itself. A bad default is
    // therefore found even when no row would take it.
    std::string text = std::string(R"({"fields": {"f": )") + decl + "}}";
    EXPECT_EQ(table_error_of(text), std::string("data/items.json: field \"f\": ") + message) << decl;
  }
  // Equal bounds are allowed.
  EXPECT_EQ(table_error_of(R"({"fields": {"f": {"type": "int", "min": 2, "max": 2}}})"), "(read)");
}

TEST(TableFile, RefusesRowValues) {
  // The declaration and the value are both raw JSON text, which is why a string type carries its
  // own quotes.
  struct RowCase {
    const char* decl;
    const char* value;
    const char* message;
  };
  // An int must be written as one: 3.0 and 1e3 are refused although they are whole.
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold. For lists, min
  // and max limit the length. Items count from 0, and nested lists give each level, so the 0 in
  // [[], [], [true, 0]] is "item 2: item 1".
  const RowCase cases[] = {
      {"\"int\"", "3.0", "expected an int, got number 3.0"},
      {"\"int\"", "1e3", "expected an int, got number 1000.0"},
      {"\"int\"", "9223372036854775808", "expected an int, got number 9223372036854775808"},
      {"\"int\"", "\"12\"", "expected an int, got string \"12\""},
      {"\"int\"", "true", "expected an int, got bool true"},
      {"\"int\"", "null", "expected an int, got null"},
      {"\"string\"", "[]", "expected a string, got an array"},
      {"\"bool\"", "{}", "expected true or false, got an object"},
      {"\"number\"", "\"x\"", "expected a number, got string \"x\""},
      {R"({"type": "number", "max": 1.5})", "2", "value 2 is above the maximum 1.5"},
      {R"({"type": "int", "min": -3})", "-4", "value -4 is below the minimum -3"},
      {R"({"type": "list", "of": "int", "min": 1})", "[]", "length 0 is below the minimum 1"},
      {R"({"type": "list", "of": "int", "max": 1})", "[1, 2]", "length 2 is above the maximum 1"},
      {R"({"type": "list", "of": "int"})", "[1, 2, \"3\"]", "item 2: expected an int, got string \"3\""},
      {R"({"type": "list", "of": {"type": "list", "of": "bool"}})", "[[], [], [true, 0]]",
       "item 2: item 1: expected true or false, got number 0"},
      {R"({"type": "enum", "values": ["a", "b"]})", "\"c\"", "\"c\" is not one of: a, b"},
      {"\"ref:items\"", "\"\"", "expected a name, got an empty string"},
      {"\"model\"", "3", "expected a string, got number 3"},
      {"\"sound\"", "\"\"", "expected a name, got an empty string"},
      // Image paths are opened later and must stay inside the project.
      {"\"image\"", "\"../secret.png\"", "\"../secret.png\" must be a path inside the project folder"},
      {"\"image\"", "\"/etc/passwd\"", "\"/etc/passwd\" must be a path inside the project folder"},
      {"\"image\"", "\"icons/../../x.png\"", "\"icons/../../x.png\" must be a path inside the project folder"},
      {"\"image\"", "\"icons/x.png\\u0000.txt\"", "\"icons/x.png\\0.txt\" must be a path inside the project folder"},
      {"\"image\"", "\"icons/nul.png\"", "\"icons/nul.png\": nul.png is a device name on Windows, not a file"},
  };
  for (const auto& c : cases) {
    // One field f and one row r, so the start of the message is the same for each case.
    std::string text = std::string(R"({"fields": {"f": )") + c.decl + R"(}, "rows": {"r": {"f": )" + c.value + "}}}";
    EXPECT_EQ(table_error_of(text), std::string("data/items.json: row \"r\", field \"f\": ") + c.message) << c.decl;
  }
}

TEST(TableFile, RefusesRows) {
  // Unknown fields are reported before missing ones: the row with zeta and alpha also lacks hp and
  // mp. Among unknown fields the first by name is given, not the first in the file. Faults of the
  // row as a whole leave the field name empty. With no fields declared, the list after "the table
  // has " is empty. A null is a value of the wrong type, not a way to leave out an optional field.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"fields": {}, "rows": {"a": {"x": 1}}})",
       "data/items.json: row \"a\", field \"x\": unknown field; the table has "},
      {R"({"fields": {"hp": "int", "mp": "int"}, "rows": {"a": {"zeta": 1, "alpha": 2}}})",
       "data/items.json: row \"a\", field \"alpha\": unknown field; the table has hp, mp"},
      {R"({"fields": {}, "rows": {"": {}}})", "data/items.json: row \"\", field \"\": a row id cannot be empty"},
      {R"({"fields": {}, "rows": {"a": [1]}})",
       "data/items.json: row \"a\", field \"\": a row is an object of field values"},
      {R"({"fields": {"hp": "int"}, "rows": {"a": {}}})",
       "data/items.json: row \"a\", field \"hp\": missing, and the field has no default and is not optional"},
      {R"({"fields": {"hp": {"type": "int", "optional": true}}, "rows": {"a": {"hp": null}}})",
       "data/items.json: row \"a\", field \"hp\": expected an int, got null"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(table_error_of(text), message) << text;
}

}  // namespace
}  // namespace hv::engine
