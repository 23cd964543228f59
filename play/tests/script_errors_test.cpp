/*
 * Checks the texts shown when a script call fails and the table of script names behind them.
 * script_error_text adds a script location to failures raised inside host functions, and
 * improve_script_error appends one hint, which may name a close match of the sort closest_api_name
 * finds. The suggestions come from the rows of api_reference, so the later tests pin that table's
 * counts, order, kinds and coverage of the registered globals.
 */
#include "play/script/script_errors.h"

#include <gtest/gtest.h>

#include <set>
#include <span>

#include "play/script/api_reference.h"
#include "play/tests/registered_globals.h"

namespace hv::play {
namespace {

const std::string kApi = "the api command lists every script function, method and property";
const std::string kNil =
    " (a variable or this field that was never set is nil: give it a starting value in start(), or test it with "
    "`x == nil` first)";
const std::string kBudget =
    " (one call may run about 5000000 operations or 2 seconds; spread the work over several frames)";

TEST(ScriptErrors, ImproveAddsOneHint) {
  const std::string at = "[string \"scripts/game.luau\"]:3: ";
  // A nil value outranks an unknown name in the same text, while comparing a number with a boolean
  // gets no hint of its own and leaves room for the name. A name with no close match, or one
  // spelled right, gets only the pointer to the api command. With no word to look up, as in
  // "unknown variable (", the text is unchanged.
  struct Case {
    std::string text, want;
  } cases[] = {
      {at + "unknown variable raycst", at + "unknown variable raycst (did you mean raycast? " + kApi + ")"},
      {at + "unknown variable spwan", at + "unknown variable spwan (did you mean spawn? " + kApi + ")"},
      {at + "a number has no method lenght", at + "a number has no method lenght (did you mean length? " + kApi + ")"},
      {"entity has no field colour", "entity has no field colour (did you mean color? " + kApi + ")"},
      {"camera has no field positions", "camera has no field positions (did you mean position? " + kApi + ")"},
      {at + "unknown variable spawn", at + "unknown variable spawn (" + kApi + ")"},
      {"unknown variable qq", "unknown variable qq (" + kApi + ")"},
      {"unknown variable fov", "unknown variable fov (" + kApi + ")"},  // a property, not a function
      {"unknown variable café!", "unknown variable café! (" + kApi + ")"},
      {"unknown variable (", "unknown variable ("},
      {at + "attempt to index a nil value", at + "attempt to index a nil value" + kNil},
      {"attempt to perform arithmetic on local 'x' (a nil value)",
       "attempt to perform arithmetic on local 'x' (a nil value)" + kNil},
      {"attempt to concatenate a nil value; unknown variable raycst",
       "attempt to concatenate a nil value; unknown variable raycst" + kNil},
      {"attempt to index a number value", "attempt to index a number value"},
      {"attempt to compare number with boolean; unknown variable spwan",
       "attempt to compare number with boolean; unknown variable spwan (did you mean spawn? " + kApi + ")"},
      {at + "too many operations", at + "too many operations" + kBudget},
      {at + "ran longer than 2 s", at + "ran longer than 2 s" + kBudget},
      {"boom", "boom"},
  };
  for (const Case& c : cases) {
    std::string once = improve_script_error(c.text);
    EXPECT_EQ(once, c.want) << c.text;
    // The improved text still contains the phrase that set off the hint, so a hint already present
    // has to be recognised.
    EXPECT_EQ(improve_script_error(once), once) << "a second pass adds nothing: " << c.text;
  }
}

TEST(ScriptErrors, ClosestApiName) {
  // The kind limits which rows are searched, so position is not found among functions. Distance
  // counts single-letter edits: raycst needs one insertion to become raycast. An exact name is at
  // 0 and returns itself.
  struct Case {
    std::string word;
    ApiSearch kind;
    std::optional<std::string_view> want;
  } cases[] = {
      {"raycst", ApiSearch::Function, "raycast"},
      {"positions", ApiSearch::Property, "position"},
      {"position", ApiSearch::Function, std::nullopt},
      {"spawns", ApiSearch::Function, "spawn"},  // a plural is at 1
      {"tr", ApiSearch::Function, "tr"},
      {"xyz", ApiSearch::Function, std::nullopt},
      {"x", ApiSearch::Property, "x"},
      {"w", ApiSearch::Property, "x"},  // x, y and z are all at 1: the earliest row wins
  };
  for (const Case& c : cases) EXPECT_EQ(closest_api_name(c.word, c.kind), c.want) << c.word;
}

TEST(ScriptErrors, ErrorTextLocatesHostFunctionFailures) {
  using luau::VmError;
  // The host frame [C] has no script position, so the next one, game.luau:7, is used and lib.luau
  // below it is ignored. Its indent is two spaces rather than a tab, so the lookup can't depend on
  // the tab.
  const std::string stack = "stack traceback:\n\t[C]: in function 'spawn'\n  [string \"scripts/game.luau\"]:7: in "
                            "function 'update'\n\t[string \"scripts/lib.luau\"]:2: in main chunk";
  // A location already in the message is kept. For nested host failures the outer trace serves
  // when the inner one holds no position. Without a line number after the script name nothing is
  // added, and a plain runtime error passes through whole, with its own trace.
  struct Case {
    VmError error;
    std::string want;
  } cases[] = {
      {VmError::host_function(VmError::runtime("boom"), stack), "[string \"scripts/game.luau\"]:7: boom"},
      {VmError::host_function(VmError::runtime("[string \"a.luau\"]:1: boom"), stack), "[string \"a.luau\"]:1: boom"},
      {VmError::host_function(VmError::host_function(VmError::runtime("deep"), "no location"), stack),
       "[string \"scripts/game.luau\"]:7: deep"},
      {VmError::host_function(VmError::runtime("boom"), "[string \"x\"]: no digits"), "boom"},
      {VmError::runtime("[string \"s\"]:4: oops\nstack traceback:\n..."), "[string \"s\"]:4: oops\nstack traceback:\n..."},
      {VmError::memory(), "not enough memory"},
  };
  for (const Case& c : cases) EXPECT_EQ(script_error_text(c.error), c.want);
}

TEST(ApiReference, RowsKindsAndNames) {
  auto rows = api_reference();
  ASSERT_EQ(rows.size(), 254u);
  std::size_t kinds[3] = {};
  std::set<std::string_view> names, properties;
  for (const ApiEntry& r : rows) {
    ++kinds[int(r.kind)];
    // insert reports false for a name seen before. Names are unique across the three kinds, so a
    // lookup by name has one answer.
    EXPECT_TRUE(names.insert(r.name).second) << "twice: " << r.name;
    if (r.kind == ApiKind::Property) properties.insert(r.name);
    EXPECT_FALSE(r.signature.empty()) << r.name;
    EXPECT_FALSE(r.description.empty()) << r.name;
    EXPECT_EQ(r.description.find("Rire a"), std::string_view::npos) << r.name;
  }
  EXPECT_EQ(kinds[0], 177u);
  EXPECT_EQ(kinds[1], 44u);
  EXPECT_EQ(kinds[2], 33u);
  EXPECT_EQ(properties, (std::set<std::string_view>{
                            "position", "rotation", "scale", "color", "emissive", "roughness", "metallic",
                            "material", "light", "animation", "visible", "tag", "mesh", "name", "body", "mass",
                            "bounce", "friction", "sensor", "velocity", "id", "alive", "forward", "right", "yaw",
                            "pitch", "fov", "fly", "walk", "mouse_lock", "x", "y", "z"}));
  EXPECT_EQ(rows[0].name, "spawn");
  EXPECT_EQ(rows[0].signature, "spawn(#{ mesh, position, ... }) -> Entity");
  EXPECT_EQ(rows[85].name, "move_to");
  EXPECT_EQ(rows[85].kind, ApiKind::Method);
  EXPECT_EQ(rows[192].name, "type_of");
  EXPECT_EQ(rows[253].name, "z");
}

// The rows come in runs of one kind; each run's length, kind and first
// name, in table order, cover all 254 rows.
TEST(ApiReference, RowsComeInTheirRunsOfKinds) {
  struct Run {
    std::size_t rows;
    ApiKind kind;
    std::string_view first;
  };
  // The lengths add up to the totals tested above: functions 85 + 3 + 23 + 65 + 1 = 177, methods 4
  // + 3 + 10 + 5 + 21 + 1 = 44, properties 24 + 9 = 33. A new row changes its run here as well as
  // those totals.
  const Run runs[] = {
      {85, ApiKind::Function, "spawn"},    {4, ApiKind::Method, "move_to"},
      {3, ApiKind::Function, "nav_walkable"}, {3, ApiKind::Method, "ai_state"},
      {23, ApiKind::Function, "time_of_day"}, {10, ApiKind::Method, "stat"},
      {65, ApiKind::Function, "ui_open"},  {5, ApiKind::Method, "to_string"},
      {1, ApiKind::Function, "atan2"},     {21, ApiKind::Method, "dot"},
      {24, ApiKind::Property, "position"}, {1, ApiKind::Method, "orbit"},
      {9, ApiKind::Property, "yaw"},
  };
  auto rows = api_reference();
  std::size_t at = 0;
  for (const Run& run : runs) {
    ASSERT_LT(at, rows.size());
    EXPECT_EQ(rows[at].name, run.first) << "row " << at + 1;
    // The second bound keeps a run that is too long from reading past the table.
    for (std::size_t i = at; i < at + run.rows && i < rows.size(); ++i)
      EXPECT_EQ(rows[i].kind, run.kind) << "row " << i + 1 << " " << rows[i].name;
    at += run.rows;
  }
  EXPECT_EQ(at, rows.size());
  EXPECT_EQ(rows[at - 1].name, "z");
}

TEST(ApiReference, EveryRegisteredGlobalIsARow) {
  // These names can be registered as globals, but their single row is a method, so the loop
  // expects that kind for them.
  std::set<std::string_view> methods_documented = {"length", "normalize", "dot", "cross", "distance",
                                                   "lerp", "fixed", "to_string", "to_debug"};
  for (std::span<const std::string_view> list :
       {std::span<const std::string_view>(kCoreGlobalsBefore), std::span<const std::string_view>(kWorldGlobals),
        std::span<const std::string_view>(kCoreGlobalsAfter)}) {
    for (std::string_view name : list) {
      // Both calls must give a view of the same table, or the iterators could not be compared.
      auto it = std::find_if(api_reference().begin(), api_reference().end(),
                             [&](const ApiEntry& r) { return r.name == name; });
      ASSERT_NE(it, api_reference().end()) << name;
      EXPECT_EQ(it->kind, methods_documented.count(name) ? ApiKind::Method : ApiKind::Function) << name;
    }
  }
}

}  // namespace
}  // namespace hv::play
