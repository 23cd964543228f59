// The script API part one through real scripts: the argument readers'
// messages, V3, Ent and its properties and methods, the entity globals, the
// math and value globals, the core globals, the camera and the budget.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/anim_state.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_physics.h"
#include "engine/core/engine.h"
#include "engine/math/rotation.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/terrain_edit.h"
#include "play/api/value_text.h"
#include "play/api/vector_math.h"
#include "play/script/entity_spawn.h"
#include "play/script/world_lending.h"
#include "play/tests/registered_globals.h"
#include "script_api_fixture.h"

namespace hv::play {
namespace {

TEST_F(ScriptApiTest, ArgumentReadersAnswerWithTheirOwnWords) {
  // Needed by the cases that call find('crate'); find returns nil for an unknown name, and they
  // would then fail on indexing nil instead of reaching the reader under test.
  add("crate");
  run_cases(*this, {
      {"load_scene()", "error: bad argument #1: error converting Lua nil to String (expected string or number)"},
      {"load_scene({})", "error: bad argument #1: error converting Lua table to String (expected string or number)"},
      {"vec3(1, 2)", "error: expected a number, got nil"},
      {"vec3('1', 2, 3)", "error: expected a number, got string"},
      {"return length({})", "error: expected a vec3, got table"},
      {"return length(find('crate'))", "error: userdata is not expected type"},
      {"return length(vector.create(3, 4, 0))", "5"},
      {"return fixed(1, '2')", "error: expected an integer, got string"},
      {"return fixed(1)", "error: expected an integer, got nil"},
      {"return fixed(7.5, 2.7)", "7.50"},
      {"return fixed(7.5, -2.7)", "8"},
      {"return fixed(7.5, 0/0)", "8"},
      {"return random(1)", "error: missing argument"},
      {"return random('a', 1)", "error: expected a number, got string"},
      {"remove(5)", "error: expected an entity, got integer"},
      {"remove(vec3(0, 0, 0))", "error: userdata is not expected type"},
      {"return find('crate').distance('x')", "error: expected a vec3, got string"},
      {"return find('crate').turn()", "error: missing argument"},
      {"return type_of(5)", "integer"},
      {"return type_of(2.5)", "number"},
      {"return type_of(-0)", "number"},
      {"return type_of()", "nil"},
      {"return type_of(vec3(0, 0, 0))", "userdata"},
      {"return type_of(vector.create(0, 0, 0))", "vector"},
  });
}

// These globals only queue a request that the host can read after the call, so one script can
// leave several and their order is kept.
TEST_F(ScriptApiTest, LoadSceneQueuesTheTextOfANumber) {
  // load_scene takes a number as text, but screenshot(3) does not: anything but the string form
  // leaves the request without a name. The body returns nothing, hence "nil".
  EXPECT_EQ(run("load_scene(5) screenshot(3) screenshot('a.png') quit()"), "nil");
  // The loan made inside run() ends before run() returns, so the state must be free again by the
  // time it is read here.
  EXPECT_FALSE(host.state->borrowed());
  auto s = host.state->read();
  // Asserted, not just expected, because the lines below index four elements.
  ASSERT_EQ(s->requests.size(), 4u);
  EXPECT_EQ(s->requests[0], (ScriptRequest{ScriptRequest::Kind::LoadScene, "5"}));
  EXPECT_EQ(s->requests[1], (ScriptRequest{ScriptRequest::Kind::Screenshot, std::nullopt}));
  EXPECT_EQ(s->requests[2], (ScriptRequest{ScriptRequest::Kind::Screenshot, "a.png"}));
  EXPECT_EQ(s->requests[3].kind, ScriptRequest::Kind::Quit);
}

// Each case runs once in the interpreter and again as compiled code: the
// V3 operations are written in Lua, so the trace compiler takes them.
TEST_F(ScriptApiTest, VectorsKeep32BitComponentsAndReferenceSemantics) {
  // The entity cases at the end of the table use this crate. Every body runs once through run()
  // and 300 times through run_hot() on the same crate, so a case may only leave behind what it can
  // start from again: the position case changes its copy and never the entity, which stays at the
  // origin.
  add("crate");
  // Components are stored as 32-bit floats and widened when read, so 0.1 comes back as
  // 0.10000000149011612. Methods are bound to their vector when looked up, so a colon call passes
  // the vector again as the first argument: v:dot(vec3(9, 9, 9)) is v with itself, 1 + 4 + 9 = 14,
  // and v:lerp(v, 0.5) finds a vector where the number belongs. A bound method also keeps the
  // components of that moment, so f() still gives 1 after v.x = 7.
  const ApiCase cases[] = {
      {"return tostring(vec3(1/3, 0, 0))", "vec3(0.33333334, 0, 0)"},
      {"return tostring(-vec3(0, 1, -2))", "vec3(-0, -1, 2)"},
      {"return tostring(vec3(0.5, 100, -1e-7))", "vec3(0.5, 100, -0.0000001)"},
      {"return vec3(0.1, 0, 0).x", "0.10000000149011612"},
      {"local v = vec3(1, 2, 3) local w = v w.x = 5 return v.x", "5"},
      {"return tostring(vec3(1, 2, 3) * vec3(2, 2, 2))", "vec3(2, 4, 6)"},
      {"return tostring(2 * vec3(1, 2, 3))", "vec3(2, 4, 6)"},
      {"return tostring(vec3(1, 2, 3) * 2)", "vec3(2, 4, 6)"},
      {"return vec3(1, 2, 3) * 'x'", "error: vec3 multiply needs a vec3 or a number"},
      {"return tostring(vec3(2, 4, 6) / 2)", "vec3(1, 2, 3)"},
      {"return 2 / vec3(1, 1, 1)", "error: expected a number, got userdata"},
      {"return tostring(vec3(1, 0, 0) / 0)", "vec3(inf, NaN, NaN)"},
      {"return vec3(1, 2, 3) + 1", "error: expected a vec3, got integer"},
      {"return tostring(vector.create(1, 1, 1) + vec3(1, 2, 3))", "vec3(2, 3, 4)"},
      {"return tostring(vec3(0, 0, 0).normalize())", "vec3(0, 0, 0)"},
      {"return vec3(3, 0, 4).length()", "5"},
      {"return tostring(vec3(1, 0, 0).cross(vec3(0, 1, 0)))", "vec3(0, 0, 1)"},
      {"return tostring(vec3(0, 0, 0).lerp(vec3(10, 0, 0), 2))", "vec3(20, 0, 0)"},
      {"local v = vec3(1, 2, 3) return v:lerp(v, 0.5)", "error: expected a number, got userdata"},
      {"local v = vec3(1, 2, 3) return v:dot(vec3(9, 9, 9))", "14"},
      {"local v = vec3(1, 0, 0) local f = v.length v.x = 7 return f()", "1"},
      {"return tostring(vec3(1, 2, 3).w) .. tostring(vec3(1, 2, 3).X)", "nilnil"},
      {"local v = vec3(1, 2, 3) v.w = 1", "error: vec3 has no field w"},
      {"local v = vec3(1, 2, 3) v.x = '1'", "error: expected a number, got string"},
      {"return vec3(0/0, 0, 0) == vec3(0/0, 0, 0)", "false"},
      {"return vec3(0, 0, 0) == vec3(-0, 0, 0)", "true"},
      {"return vec3(1, 2, 3) == vec3(1, 2, 3)", "true"},
      {"return vec3(1, 2, 3) == vector.create(1, 2, 3)", "false"},
      // One object, however it is reached; only component assignment
      // changes it.
      {"local a = vec3(1, 2, 3) local function bump(v) v.y += 1 end bump(a) bump(a) return a.y", "4"},
      {"local a = vec3(1, 2, 3) local t = {a} t[1].z = 9 return tostring(a)", "vec3(1, 2, 9)"},
      {"local a = vec3(1, 2, 3) local same = 0 "
       "for _, b in {a + vec3(0, 0, 0), a - vec3(0, 0, 0), a * 1, 1 * a, a * vec3(1, 1, 1), a / 1, -(-a), "
       "normalize(a), cross(a, a), lerp(a, a, 0), a.normalize(), a.cross(a), a.lerp(a, 1), vec3(a.x, a.y, a.z)} do "
       "if rawequal(a, b) then same += 1 end b.x = 99 end "
       "return same .. ' ' .. tostring(a)",
       "0 vec3(1, 2, 3)"},
      // An entity's vector properties are copies both ways; its variables
      // keep the object itself.
      {"local e = find('crate') local p = e.position p.x = 5 return tostring(e.position)", "vec3(0, 0, 0)"},
      {"local e = find('crate') return rawequal(e.position, e.position)", "false"},
      {"local e = find('crate') local a = vec3(1, 2, 3) e.scale = a a.x = 9 return tostring(e.scale)",
       "vec3(1, 2, 3)"},
      {"local e = find('crate') local a = vec3(1, 2, 3) e.spot = a a.x = 9 "
       "return tostring(e.spot) .. ' ' .. tostring(rawequal(e.spot, a))",
       "vec3(9, 2, 3) true"},
  };
  // Both runs expect the same text, errors included: run_hot() rethrows the last failure with
  // level 0, which adds no second location, and the fixture strips the first one.
  for (const ApiCase& c : cases) {
    EXPECT_EQ(run(c.body), c.expected) << c.body;
    EXPECT_EQ(run_hot(c.body), c.expected) << "compiled: " << c.body;
  }
}

// Covers the globals that need no entity: vector maths, fixed(), the text of values, and the error
// for a name that nothing defines.
TEST_F(ScriptApiTest, MathAndValueGlobals) {
  // For fixed(), exact ties go to the even digit (2.5 gives 2, 3.5 gives 4, 0.125 gives 0.12), a
  // result of zero loses its minus sign, and decimals are held between 0 and 6, so asking for 10
  // prints 1.500000. In to_string, strings are quoted only inside a list, and a table with named
  // keys is just "table".
  run_cases(*this, {
      {"return length(vec3(3, 4, 0))", "5"},
      {"return distance(vec3(0, 0, 0), vec3(0, 3, 4))", "5"},
      {"return lerp(vec3(0, 0, 0), vec3(4, 0, 0))", "error: expected a number, got nil"},
      {"return tostring(lerp(vec3(0, 0, 0), vec3(4, 8, 0), 0.25))", "vec3(1, 2, 0)"},
      {"return atan2(1, 0)", "1.5707963267948966"},
      {"return atan2(0, -1)", "3.141592653589793"},
      {"return atan2('1', 0)", "error: expected a number, got string"},
      {"return fixed(1.26, 1)", "1.3"},
      {"return fixed(3, 2)", "3.00"},
      {"return fixed(2.5, 0)", "2"},
      {"return fixed(3.5, 0)", "4"},
      {"return fixed(0.125, 2)", "0.12"},
      {"return fixed(-0.001, 2)", "0.00"},
      {"return fixed(1.5, 10)", "1.500000"},
      {"return fixed(1.5, -3)", "2"},
      {"return fixed(1.25, 1.9)", "1.2"},
      {"return (1.26).fixed(1)", "1.3"},
      {"return to_string()", ""},
      {"return to_string(3.0)", "3"},
      {"return to_string(-0)", "0"},
      {"return to_string(0.5)", "0.5"},
      {"return to_string(true)", "true"},
      {"return to_string({})", "table"},
      {"return to_string({ a = 1 })", "table"},
      {"return to_string({ 1, 'x', { 2 }, vec3(1, 2, 3) })", "[1, \"x\", [2], vec3(1, 2, 3)]"},
      {"return to_string(camera())", "userdata"},
      {"return to_debug({ 1, 2 })", "[1, 2]"},
      {"return undefined_name_here", "error: unknown variable undefined_name_here"},
  });
  // 5,000 one-character strings: 1,366 values (4,098 bytes), then "...".
  std::string text = run("local t = {} for i = 1, 5000 do t[i] = 'a' end return to_string(t)");
  // Adds up the opening bracket, 1,366 quoted letters of 3 bytes, the 1,365 separators of 2 bytes
  // between them, and the 6 bytes of the tail: 1 + 4098 + 2730 + 6 = 6835. The separators do not
  // count towards the 4,098 bytes of values.
  EXPECT_EQ(text.size(), 1 + 1366 * 3 + 1365 * 2 + std::string(", ...]").size());
  EXPECT_TRUE(text.ends_with("\"a\", ...]")) << text.substr(text.size() - 20);
  // Nested 70 deep: "table" at the 65th level.
  std::string deep = run("local t = {1} for i = 1, 69 do t = {t} end return to_string(t)");
  // The loop wraps {1} 69 times, which makes 70 tables. The outer 64 print as brackets, the 65th
  // prints as a word, and the innermost 1 is never reached. The depth limit also ends the walk for
  // a table that contains itself.
  EXPECT_EQ(deep, std::string(64, '[') + "table" + std::string(64, ']'));
}

// Calls the formatter directly, without a VM, for values whose rounding depends on the exact
// binary number and not on its usual decimal spelling.
TEST(FixedText, RoundsTheExactValueHalfToEven) {
  EXPECT_EQ(api::fixed_text(0.5, 0), "0");
  // The tie goes to zero, and the sign is dropped with it, so no script ever shows "-0" here.
  EXPECT_EQ(api::fixed_text(-0.5, 0), "0");
  EXPECT_EQ(api::fixed_text(1.005, 2), "1.00");  // 1.00499999999999989...
  // Also a tie, settled on the even 2; the sign stays because the result is not zero.
  EXPECT_EQ(api::fixed_text(-1.5, 0), "-2");
  // 1e20 is above the largest 64-bit integer, about 1.8e19, so a formatter that went through an
  // integer type would break here.
  EXPECT_EQ(api::fixed_text(1e20, 1), "100000000000000000000.0");
  // Infinity and NaN ignore the number of decimals and use the same spelling as inside a vector's
  // text.
  EXPECT_EQ(api::fixed_text(-INFINITY, 3), "-inf");
  EXPECT_EQ(api::fixed_text(NAN, 3), "NaN");
}

// All cases share one door and run in order, so what one case writes is still there in the next.
TEST_F(ScriptApiTest, EntityPropertiesReadAndWriteTheWorld) {
  // Added first in a fresh world, which is why tostring shows it as entity 1. The id is kept
  // because the last case renames the door, after which the name no longer finds it.
  engine::EntityId door = add("door");
  // Numbers out of range are clamped rather than refused: a tag of -5 becomes 0 and 2.9 becomes 2,
  // a bounce of 7 becomes 1, a mass of -1 becomes 0, and NaN becomes 0. Wrong kinds and unknown
  // names raise errors, and body names are case-sensitive. Any other name, like hp, is a variable
  // of the entity, unless a method already has it. The rename must stay the last case, since the
  // others look for 'door'.
  run_cases(*this, {
      {"local e = find('door') e.scale = 2 return tostring(e.scale)", "vec3(2, 2, 2)"},
      {"local e = find('door') e.scale = vec3(1, 2, 3) return tostring(e.scale)", "vec3(1, 2, 3)"},
      {"find('door').scale = '2'", "error: entity.scale needs a number or a vec3, got string"},
      {"local e = find('door') e.tag = -5 return e.tag", "0"},
      {"local e = find('door') e.tag = 2.9 return e.tag", "2"},
      {"find('door').tag = '1'", "error: entity.tag needs an integer, got string"},
      {"local e = find('door') e.bounce = 7 return e.bounce", "1"},
      {"local e = find('door') e.mass = -1 return e.mass", "0"},
      {"local e = find('door') e.bounce = 0/0 e.roughness = 0/0 e.metallic = 0/0 "
       "return e.bounce + e.roughness + e.metallic",
       "0"},
      {"find('door').id = 3", "error: entity.id needs nothing (read only), got integer"},
      {"find('door').forward = nil", "error: entity.forward needs nothing (read only), got nil"},
      {"find('door').move_to = 1",
       "error: move_to is an entity method, so a variable cannot use that name; pick another, like my_move_to"},
      {"find('door').body = 'Dynamic'",
       "error: unknown body Dynamic; use none, static, dynamic, kinematic, character"},
      {"local e = find('door') e.body = 'kinematic' return e.body", "kinematic"},
      {"find('door').mesh = 'blob'", "error: unknown mesh blob"},
      {"local e = find('door') e.mesh = 'sphere' return e.mesh", "sphere"},
      {"local e = find('door') e.material = '' return e.material", "mesh"},
      {"find('door').color = 5", "error: entity.color needs a \"#rrggbb\" string, got integer"},
      {"local e = find('door') e.color = '#ff0000' return e.color", "#ff0000"},
      {"local e = find('door') e.visible = false return e.visible", "false"},
      {"find('door').visible = 0", "error: entity.visible needs true or false, got integer"},
      {"local e = find('door') e.rotation = vec3(0, 90, 0) return tostring(e.rotation)", "vec3(0, 90, 0)"},
      {"local e = find('door') e.position = vec3(1, 2, 3) return tostring(e.position)", "vec3(1, 2, 3)"},
      {"return find('door').light", "nil"},
      {"local e = find('door') e.light = true return e.light.type", "point"},
      {"return find('door').alive", "true"},
      {"return tostring(find('door'))", "entity 1 door"},
      {"return find('door') == find('door')", "true"},
      {"return find('door') == vec3(0, 0, 0)", "false"},
      {"local e = find('door') e.hp = 10 return e.hp", "10"},
      {"local e = find('door') e.hp = nil return e.hp", "nil"},
      {"local e = find('door') e.name = 'gate' return find('gate') == e", "true"},
  });
  // Read through the id from C++, this shows that the writes reached the engine's own record and
  // not only the script's view of it. No later case sets the body, so the kinematic one is still
  // in place.
  EXPECT_EQ(engine.entities.get(door)->body, engine::BodyKind::Kinematic);
  EXPECT_EQ(engine.entities.get(door)->position, (engine::Vec3{1, 2, 3}));
}

// A script can hold on to an entity after removing it. Reads then give fixed defaults and valid
// writes do nothing, so old handles do not raise errors by themselves.
TEST_F(ScriptApiTest, AGoneEntityReadsDefaultsAndIgnoresWrites) {
  // Each case removes its ghost, so a new one is added before the next case that looks for it.
  add("ghost");
  // Put in front of a body, this leaves `e` as a handle to an entity that no longer exists.
  std::string before = "local e = find('ghost') remove(e) ";
  // The id belongs to the handle and not to the record, so it outlives the removal.
  run_cases(*this, {{"local e = find('ghost') local id = e.id remove(e) return e.id == id", "true"}});
  add("ghost");
  // The earlier ghost is gone, so the new one is the only entity and sits at index 1.
  run_cases(*this, {{"local e = entities()[1] remove(e) return e.alive", "false"}});
  add("ghost");
  // Scale defaults to one and not zero, and forward is the -Z direction that an unrotated entity
  // faces.
  run_cases(*this, {
      {std::string(before) + "return tostring(e.position) .. tostring(e.scale) .. tostring(e.forward)",
       "vec3(0, 0, 0)vec3(1, 1, 1)vec3(0, 0, -1)"},
  });
  add("ghost");
  // The write to position passes without an error, and the script goes on to read the other
  // defaults.
  run_cases(*this, {
      {std::string(before) + "e.position = vec3(5, 5, 5) return e.name .. '|' .. e.material .. '|' .. e.body",
       "|mesh|none"},
  });
  add("ghost");
  // The value is still checked when the entity is gone, so a wrong mesh name is reported instead
  // of being swallowed.
  run_cases(*this, {{std::string(before) + "e.mesh = 'blob'", "error: unknown mesh blob"}});
  add("ghost");
  // Infinity makes a gone entity farther away than any limit, so a test such as "closer than 5" is
  // false for it.
  run_cases(*this, {{std::string(before) + "return e.distance(vec3(0, 0, 0))", "inf"}});
  // No write to a gone handle may bring an entity back.
  EXPECT_TRUE(engine.entities.empty());
}

TEST_F(ScriptApiTest, EveryPropertyReadsItsGoneValue) {
  // The id is kept on the C++ side because it is the one value in the list that still depends on
  // the entity.
  engine::EntityId id = add("ghost");
  // The keys and the expected text are matched by position, so adding a property means extending
  // both at the same place. Colour, animation, mesh and name are empty strings, which show up as
  // adjacent bars, and light is nil. tostring is needed because table.concat does not take
  // booleans or vectors.
  EXPECT_EQ(run("local e = find('ghost') remove(e) local out = {} "
                "for _, k in {'position', 'rotation', 'scale', 'color', 'emissive', 'roughness', 'metallic', "
                "'material', 'light', 'animation', 'visible', 'tag', 'mesh', 'name', 'body', 'velocity', 'mass', "
                "'bounce', 'friction', 'sensor', 'id', 'alive', 'grounded', 'forward'} do "
                "table.insert(out, tostring(e[k])) end return table.concat(out, '|')"),
            "vec3(0, 0, 0)|vec3(0, 0, 0)|vec3(1, 1, 1)||0|0|0|mesh|nil||false|0|||none|vec3(0, 0, 0)|0|0|0|false|" +
                std::to_string(id) + "|false|false|vec3(0, 0, -1)");
}

// A value of the wrong kind is refused with the property's own words,
// before anything else, whether the entity is there or gone; nothing
// changes.
TEST_F(ScriptApiTest, EveryPropertyRefusesAValueOfTheWrongKind) {
  // `expected` holds only the end of the message, after "needs "; the loop puts the property's
  // name and the common words in front.
  struct Case {
    std::string_view property, value, expected;
  };
  // Nothing is converted: '1' is no number for roughness, and 1 is no boolean for visible.
  // Read-only properties refuse every kind, which is why id is tried with nil and grounded with
  // false, the values it would be easiest to let through.
  const Case cases[] = {
      {"position", "true", "a vec3, got boolean"},
      {"rotation", "true", "a vec3 of degrees, got boolean"},
      {"scale", "true", "a number or a vec3, got boolean"},
      {"color", "true", "a \"#rrggbb\" string, got boolean"},
      {"emissive", "true", "a number, got boolean"},
      {"roughness", "'1'", "a number, got string"},
      {"metallic", "true", "a number, got boolean"},
      {"material", "true", "a material name, or \"mesh\" for the mesh's own, got boolean"},
      {"animation", "'walk'", "nothing (read only; use play_animation), got string"},
      {"visible", "1", "true or false, got integer"},
      {"tag", "true", "an integer, got boolean"},
      {"mesh", "true", "a mesh name, got boolean"},
      {"name", "5", "a string, got integer"},
      {"body", "5", "\"none\", \"static\", \"dynamic\", \"kinematic\" or \"character\", got integer"},
      {"velocity", "{}", "a vec3, got table"},
      {"mass", "vec3(1, 1, 1)", "a number, got userdata"},
      {"bounce", "true", "a number, got boolean"},
      {"friction", "true", "a number, got boolean"},
      {"sensor", "'yes'", "true or false, got string"},
      {"id", "nil", "nothing (read only), got nil"},
      {"alive", "true", "nothing (read only), got boolean"},
      {"grounded", "false", "nothing (read only), got boolean"},
      {"forward", "vec3(0, 0, 1)", "nothing (read only), got userdata"},
  };
  engine::EntityId door = add("door");
  // Has to be a copy. A reference would show the live record, and the comparison after the loop
  // would then compare the record with itself.
  const engine::EntityRecord before = *engine.entities.get(door);
  for (const Case& c : cases) {
    std::string assign = "e." + std::string(c.property) + " = " + std::string(c.value);
    std::string want = "error: entity." + std::string(c.property) + " needs " + std::string(c.expected);
    // The living door takes every refused assignment, one after the other, so any change that
    // slipped through would add up and show after the loop.
    EXPECT_EQ(run("local e = find('door') " + assign), want);
    // The script removes its ghost before it assigns, so each round needs a new one. The same
    // error for both shows that the kind is checked before the entity is looked at.
    add("ghost");
    EXPECT_EQ(run("local e = find('ghost') remove(e) " + assign), want) << "gone";
  }
  // The name is asked for separately because the registry returns it by id, outside the record
  // compared below.
  EXPECT_EQ(engine.entities.name(door), "door");
  const engine::EntityRecord& after = *engine.entities.get(door);
  EXPECT_EQ(after.position, before.position);
  EXPECT_EQ(after.scale, before.scale);
  EXPECT_EQ(after.mass, before.mass);
  EXPECT_EQ(after.tag, before.tag);
  EXPECT_EQ(after.visible, before.visible);
  EXPECT_EQ(after.body, before.body);
  // Velocity does not show in the record comparison: writing it queues a request for physics, so
  // the empty queue is the proof that the refused write had no effect.
  EXPECT_TRUE(engine.physics.velocity_requests.empty());
}

// Variables live in a Lua table per entity. A mere read of an unset one must not create that
// table, or scripts that only probe entities would fill the VM with empty tables.
TEST_F(ScriptApiTest, VariablesReadWithoutMakingATable) {
  engine::EntityId id = add("quiet");
  EXPECT_EQ(run("return find('quiet').anything"), "nil");
  // Must come after the read above, and looks the table up without creating it.
  EXPECT_FALSE(lookup_entity_table(host.vm, id).has_value());
}

// The cases build on each other through the rotation, body and attachment of `a`, so their order
// matters.
TEST_F(ScriptApiTest, MethodsTurnFaceMeasureAndPush) {
  engine::EntityId a = add("a");
  engine::EntityRecord far;
  // With `a` at the origin this makes a 3-4-5 triangle, so the distance is exactly 5.
  far.position = {3, 0, 4};
  add("b", far);
  // Two turns of 90 degrees about Y swing forward from -Z to +Z, hence 1.000. A zero up vector
  // ends in no rotation, and looking at one's own position keeps the old rotation, since neither
  // gives a direction. Methods are already bound to their entity, so e:turn passes `e` where the
  // vector belongs. The first detach answers true because there was something to undo, the second
  // false.
  run_cases(*this, {
      {"local e = find('a') e.turn(vec3(0, 90, 0)) e.turn(vec3(0, 90, 0)) return fixed(e.forward.z, 3)", "1.000"},
      {"local e = find('a') e.align_up(vec3(0, -1, 0)) return fixed(e.forward.z, 3)", "-1.000"},
      {"local e = find('a') e.align_up(vec3(0, 0, 0)) return tostring(e.rotation)", "vec3(0, 0, 0)"},
      {"local e = find('a') e.look_at(vec3(5, 0, 0)) return tostring(e.rotation)", "vec3(0, -90, 0)"},
      {"local e = find('a') e.look_at(e.position) return tostring(e.rotation)", "vec3(0, -90, 0)"},
      {"return find('a').distance(find('b'))", "5"},
      {"return find('a').distance(vector.create(3, 0, 4)) == find('a').distance(vec3(3, 0, 4))", "true"},
      {"find('a').push(vec3(0, 10, 0))", "error: push needs a dynamic body; set this.body = \"dynamic\""},
      {"local e = find('a') e:turn(vec3(0, 90, 0))", "error: userdata is not expected type"},
      {"return find('a').detach()", "false"},
      {"local e = find('a') e.attach_to(e)", "error: attach_to: an entity cannot follow itself"},
      {"local e = find('a') e.attach_to(find('b')) return tostring(e.detach()) .. tostring(e.detach())", "truefalse"},
      {"return type(find('a').move_to)", "function"},
  });
  // The push on a body that was not dynamic must fail before it queues anything.
  EXPECT_TRUE(engine.physics.impulse_requests.empty());
  // The body set in this script counts at once for the push that follows, without a physics step
  // in between.
  EXPECT_EQ(run("local e = find('a') e.body = 'dynamic' e.push(vec3(0, 10, 0))"), "nil");
  ASSERT_EQ(engine.physics.impulse_requests.size(), 1u);
  EXPECT_EQ(engine.physics.impulse_requests[0].entity, a);
  // Like a push, a velocity is a request that physics takes up later, so the queue is checked and
  // not the speed.
  EXPECT_EQ(run("find('a').velocity = vec3(1, 0, 0)"), "nil");
  EXPECT_EQ(engine.physics.velocity_requests.size(), 1u);
  EXPECT_EQ(run("return find('a').move_to(vec3(0, 0, 0))"),
            "error: move_to: the entity has no nav field; add one to its description");
}

TEST_F(ScriptApiTest, RaycastFromAnEntitySkipsItsOwnBody) {
  engine::EntityRecord floor;
  floor.body = engine::BodyKind::Static;
  // With its height of 1 the floor's top lies at -3 + 0.5 = -2.5, so a ray straight down from the
  // origin travels 2.50.
  floor.position = {0, -3, 0};
  floor.scale = {10, 1, 10};
  add("floor", floor);
  engine::EntityRecord eye;
  // The eye gets a body of its own so that there is something to skip: the ray starts inside it
  // and would otherwise be able to hit it first.
  eye.body = engine::BodyKind::Static;
  add("eye", eye);
  // Rays are answered from the physics bodies, which are made from the entity records here.
  // Without this step there would be nothing to hit.
  engine.physics.sync_and_step(engine.entities, engine.mesh_shapes);
  // A nil or absent distance still reaches the floor, so it does not shorten the ray, while a
  // limit of 1 stops before the 2.50. A miss is nil and not an empty hit.
  run_cases(*this, {
      {"local hit = find('eye').raycast(vec3(0, -1, 0), nil) "
       "return hit.entity.name .. ' ' .. fixed(hit.distance, 2) .. ' ' .. tostring(hit.normal)",
       "floor 2.50 vec3(0, 1, 0)"},
      {"return find('eye').raycast(vec3(0, 1, 0))", "nil"},
      {"return find('eye').raycast(vec3(0, -1, 0), 1)", "nil"},
      {"return find('eye').raycast(vec3(0, -1, 0), 'far')", "error: expected a number, got string"},
  });
}

TEST_F(ScriptApiTest, RaycastFromAnEntityMeetsTheGround) {
  // Flat land 3 m above the origin, as a finished build leaves it.
  auto grid = std::make_shared<engine::HeightGrid>();
  grid->samples = 21;
  // The grid is square, 21 samples a side, and flat at zero; the 3 m come from the base set in the
  // description below.
  grid->heights.assign(21 * 21, 0);
  engine.terrain.configured = true;
  engine.terrain.desc = engine::TerrainDesc{};
  engine.terrain.desc->base = 3;
  engine::install_terrain_heights(engine.terrain, grid, std::nullopt);
  // Rays meet the ground that physics holds, as after the terrain's tick.
  ++engine.terrain.generation;
  // Runs after the heights are installed and the generation is raised, so that physics takes over
  // the new ground before a ray is cast.
  engine::sync_terrain_physics(engine.physics, engine.terrain);
  engine::EntityRecord eye;
  // Five metres above the ground at 3, so the ray down meets it at (1, 3, 2) and a limit of 4
  // falls short.
  eye.position = {1, 8, 2};
  add("eye", eye);
  // Counted only now, when the terrain and physics have taken their shares, so that a difference
  // at the end can only come from the script runs.
  const long held = grid.use_count();
  // Ground has no entity behind it, so hit.entity is the plain string "terrain", which is why the
  // case can concatenate it directly. Scripts must not expect an entity in every hit.
  run_cases(*this, {
      {"local hit = find('eye').raycast(vec3(0, -1, 0)) "
       "return hit.entity .. ' ' .. fixed(hit.distance, 2) .. ' ' .. tostring(hit.point)",
       "terrain 5.00 vec3(1, 3, 2)"},
      {"return find('eye').raycast(vec3(0, -1, 0), 4)", "nil"},
  });
  // The loan shares the heights and lets them go again.
  EXPECT_EQ(grid.use_count(), held);
}

// Goes from refused spawns, which must leave the world empty, through the fields a spawn accepts,
// to the order in which entities are listed.
TEST_F(ScriptApiTest, EntityGlobalsListInTableOrder) {
  run_cases(*this, {
      {"spawn(5)", "error: spawn needs a map, like spawn({ mesh = \"cube\" })"},
      {"spawn('cube')", "error: spawn needs a map, like spawn({ mesh = \"cube\" })"},
      {"spawn()", "error: spawn needs a map, like spawn({ mesh = \"cube\" })"},
      {"spawn({ prefab = 3 })", "error: spawn: prefab: give the prefab's name as a string"},
      {"spawn({ mesh = 'blob' })", "error: spawn: unknown mesh blob; known: cube, sphere, plane, cylinder, cone, "
                                   "torus, capsule, wedge, pyramid, frustum, dome, tube, arch, stairs"},
  });
  // Every refusal has to come before the insert; a half-made entity would show up here.
  EXPECT_TRUE(engine.entities.empty());
  // Each field is valid alone; only the pair is refused, because an agent and a dynamic body would
  // both move the entity.
  EXPECT_EQ(run("local d = { body = 'dynamic', nav = { speed = 2 } } spawn(d)"),
            "error: spawn: nav: an agent moves its transform, so its body must be none or kinematic, not dynamic");
  EXPECT_TRUE(engine.entities.empty());
  EXPECT_EQ(run("return spawn({ body = 'kinematic', nav = { speed = 2 } }).body"), "kinematic");
  // Entries of vars become variables on the entity, readable as soon as spawn returns.
  EXPECT_EQ(run("return spawn({ name = 'hp', vars = { hp = 5 }, script = 'spin.luau' }).hp"), "5");
  {
    // The inner block ends this read before the next run() lends the state again.
    auto s = host.state->read();
    ASSERT_EQ(s->entity_scripts.size(), 1u);
    // The script path given to spawn is stored with its folder in front.
    EXPECT_EQ(s->entity_scripts.begin()->second.script, "scripts/spin.luau");
  }
  // Drops the entities spawned above, so that the listing below contains only its own.
  engine.entities.clear();
  // Removal moves the last entity into the free slot: A, B, C without A becomes C, B, so scripts
  // cannot rely on creation order after a removal. The second remove(a) does nothing and must not
  // take whichever entity now has that slot. Later cases use the two boxes: tagged(2.9) looks for
  // tag 2, and once the first box is removed, find returns the one tagged 3.
  run_cases(*this, {
      {"spawn({ name = 'A' }) spawn({ name = 'B' }) spawn({ name = 'C' }) local a = find('A') remove(a) remove(a) "
       "local out = '' for _, e in ipairs(entities()) do out = out .. e.name end return out",
       "CB"},
      {"spawn({ name = 'box', tag = 2 }) spawn({ name = 'box', tag = 3 }) return #find_all('box')", "2"},
      {"return find_all('box')[1].tag", "2"},
      {"return #tagged(2.9)", "1"},
      {"return #tagged(-1)", "0"},
      {"return tagged('2')", "error: bad argument #1: error converting Lua string to i64 (expected number)"},
      {"return find('nobody')", "nil"},
      {"remove(find('box')) return find('box').tag", "3"},
  });
}

TEST_F(ScriptApiTest, SpawnAppliesTheBlocksASceneWould) {
  // attach (like anim, motion and particles) reaches the world as it does
  // from a scene line.
  add("base");
  EXPECT_EQ(run("return spawn({ name = 'fx', attach = { to = 'base' } }).alive"), "true");
  std::optional<engine::EntityId> fx = engine.entities.first_named("fx");
  ASSERT_TRUE(fx);
  // Attachments are kept by the animation state under the entity's id, so this is where a spawn
  // that ignored the block would be noticed.
  EXPECT_TRUE(engine.anim.attachments.contains(*fx));
}

TEST_F(ScriptApiTest, SpawnStopsAtTheEntityLimit) {
  // Makes room once, so the million inserts do not have to grow the storage step by step.
  engine.entities.reserve(1'000'000);
  // Filled directly from C++ to one below the limit, so the first spawn takes the last place and
  // the second is refused.
  for (int i = 0; i < 999'999; ++i) engine.entities.insert("", {});
  EXPECT_EQ(run("return spawn({}).alive"), "true");
  EXPECT_EQ(run("spawn({})"), "error: spawn: the world holds 1000000 entities, the most a game may have");
  // The refused spawn must not have added anything.
  EXPECT_EQ(engine.entities.size(), 1'000'000u);
}

TEST_F(ScriptApiTest, CoreGlobals) {
  // The clicks reach the script through the loan's inputs, so they have to be set before run()
  // makes the loan.
  inputs.clicked_buttons = {"Go"};
  // The result joins five answers: true for the clicked button, false for the other, 5 from a
  // range of one value, then time 0 and frame 0.
  EXPECT_EQ(run("print(1, nil, true) print() debug('hello') "
                "for i = 1, 600 do ui(i) end title('big') "
                "return tostring(button('Go')) .. tostring(button('Stay')) .. random(5, 5) .. time() .. frame()"),
            "truefalse500");
  auto s = host.state->read();
  // Only the last three lines are checked, counted from the end, so lines printed earlier do no
  // harm.
  ASSERT_GE(s->printed_lines.size(), 3u);
  // print separates its arguments with tabs and writes nil as nothing, which leaves two tabs side
  // by side.
  EXPECT_EQ(s->printed_lines[s->printed_lines.size() - 3], "1\t\ttrue");
  EXPECT_EQ(s->printed_lines[s->printed_lines.size() - 2], "");
  EXPECT_EQ(s->printed_lines.back(), "[debug] hello");
  // Of the 600 lines the first 512 are kept and the rest dropped, so the last one reads "512" and
  // not "600".
  EXPECT_EQ(s->ui_lines.size(), 512u);
  EXPECT_EQ(s->ui_lines.back(), "512");
  EXPECT_EQ(s->title, "big");
  // Every button the script asks about is recorded, clicked or not, in the order of the calls.
  EXPECT_EQ(s->buttons, (std::vector<std::string>{"Go", "Stay"}));
}

TEST_F(ScriptApiTest, RandomFollowsTheXorshiftSteps) {
  // The state a new host is expected to start from. The steps are repeated here in C++ so that a
  // change to the seed, the shifts or their order fails the test and does not silently alter the
  // sequence that scripts see.
  uint64_t s = 0x9E3779B97F4A7C15ull;
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  // The shift by 40 keeps the top 24 bits, which a float holds exactly; times 2^-24 they give a
  // value from 0 up to but not including 1.
  double first = double(float(uint32_t(s >> 40)) * 0x1p-24f);
  EXPECT_EQ(run("return random()"), api::number_text(first));
  // Equal states mean that one random() call advances the generator by exactly one round.
  EXPECT_EQ(host.state->read()->rng_state, s);
  // Bounds in reverse order are allowed. The draw starts at the first bound and stops short of the
  // second, so 10 can come up and 0 cannot.
  EXPECT_EQ(run("local r = random(10, 0) return r > 0 and r <= 10"), "true");
}

TEST_F(ScriptApiTest, UiCutsLongTexts) {
  EXPECT_EQ(run("ui(string.rep('a', 5000))"), "nil");
  auto s = host.state->read();
  ASSERT_EQ(s->ui_lines.size(), 1u);
  // 5000 - 4096 = 904, and the note about the cut comes on top of the 4096 bytes kept.
  EXPECT_EQ(s->ui_lines[0], std::string(4096, 'a') + "... (904 bytes cut)");
}

// The camera belongs to the engine and keeps its state between the cases, so some of them read
// what the one before has left.
TEST_F(ScriptApiTest, CameraSpeaksDegrees) {
  // Angles lose a little in 32-bit conversion, so 60 reads back as 60.000003814697266. The field
  // of view is held between 10 and 150 degrees and pitch at 89 either way. Orbiting at pitch -30
  // and distance 10 puts the camera at height 10 * sin 30 = 5 and depth 10 * cos 30 = 8.660254. A
  // negative distance counts as zero, which leaves the camera on its target. Unlike entity
  // methods, orbit accepts a dot or a colon.
  run_cases(*this, {
      {"local c = camera() c.fov = 5 return c.fov", "10"},
      {"local c = camera() c.fov = 200 return c.fov", "150"},
      {"local c = camera() c.fov = 60 return c.fov", "60.000003814697266"},
      {"local c = camera() c.yaw = 90 return c.yaw", "90"},
      {"local c = camera() c.pitch = 120 return camera().pitch > 119", "true"},
      {"local c = camera() c.orbit(vec3(0, 0, 0), 0, -30, 10) return tostring(c.position)", "vec3(0, 5, 8.660254)"},
      {"return camera().pitch", "-30.000001907348633"},
      {"local c = camera() c.orbit(vec3(0, 0, 0), 0, -120, 10) return fixed(c.pitch, 3)", "-89.000"},
      {"local c = camera() c.orbit(vec3(1, 2, 3), 0, 0, -5) return tostring(c.position)", "vec3(1, 2, 3)"},
      {"local c = camera() c:orbit(vec3(0, 0, 0), 0, 0, 5) return tostring(c.position)", "vec3(0, 0, 5)"},
      {"camera().orbit(vec3(0, 0, 0), 0, 0)", "error: missing argument"},
      {"camera().orbit(vec3(0, 0, 0), 0, 0/0, 5)", "error: orbit: yaw, pitch and distance must be numbers"},
      {"camera().orbit(vec3(0, 0, 0), '0', 0, 5)", "error: expected a number, got string"},
      {"local c = camera() c.position = vec3(0, 0, 0) c.look_at(vec3(0, 0, -5)) return c.yaw == 0 and c.pitch == 0",
       "true"},
      {"local c = camera() c.look_at(vec3(5, 0, 0)) return c.yaw", "-90"},
      {"camera().right = vec3(1, 0, 0)", "error: camera.right is read only"},
      {"camera().zoom = 1", "error: camera has no field zoom"},
      {"return camera().zoom", "nil"},
      {"camera().fly = 1", "error: camera.fly needs true or false"},
      {"camera().position = 5", "error: camera.position needs a vec3"},
      {"local c = camera() c.yaw = 0 return tostring(c.right)", "vec3(1, 0, -0)"},
      {"local c = camera() c.pitch = 0 return tostring(c.forward)", "vec3(-0, 0, -1)"},
      {"return camera() == camera()", "false"},
  });
  // The last yaw a script wrote, read from the engine, so the writes went to the lent camera and
  // not to a copy.
  EXPECT_FLOAT_EQ(engine.camera.yaw, 0);
}

TEST_F(ScriptApiTest, CameraBeforeAnyLoanIsTheHostsOwn) {
  // Uses load() and call() directly, because run() would lend the engine, and this is about
  // camera() when nothing has been lent.
  ASSERT_EQ(load("function f() return camera().fov end"), "");
  HookResult r = call("f");
  ASSERT_TRUE(r && r->has_value());
  // The default field of view, 60 degrees, with the same 32-bit rounding as a value that a script
  // sets.
  EXPECT_EQ((*r)->as_number(), 60.000003814697266);
}

TEST_F(ScriptApiTest, BudgetStopsAnEndlessLoopAndTheNextCallStartsFresh) {
  EXPECT_EQ(run("while true do end"), "error: too many operations");
  // A pcall around the first loop does not win the script any more time: the second loop is
  // stopped as well, and the error reaches the host.
  EXPECT_EQ(run("local ok, e = pcall(function() while true do end end) while true do end"),
            "error: too many operations");
  // The budget counts per call, so an ordinary loop succeeds right after two calls that used
  // theirs up.
  EXPECT_EQ(run("local n = 0 for i = 1, 1000 do n += 1 end return n"), "1000");
}

// The screen globals act on the lent world's UI state with their messages.
TEST_F(ScriptApiTest, ScreenGlobalsOpenSetAndReadTheUi) {
  // Empty definitions are enough, because opening and toggling only ask whether a screen of that
  // name exists.
  engine.ui.screens["hud"] = std::make_shared<engine::ScreenDef>();
  engine.ui.screens["pause"] = std::make_shared<engine::ScreenDef>();
  // One event without an index and one with, to show that a missing index reads as nil and a
  // present one arrives unchanged. The second names a screen that is not registered, and is still
  // delivered.
  engine.ui.events.push_back({"pause", "resume", std::nullopt});
  engine.ui.events.push_back({"shop", "buy", 2});
  // Opening or toggling an unknown screen is an error, while closing one is not. Toggling returns
  // the new state. Dots in a key make nested tables, so player.hp is read back as the field hp of
  // player; a path that goes through a number gives nil, and setting no value clears the key.
  run_cases(*this, {
      {"ui_open('hud') ui_open('hud') return ui_is_open('hud')", "true"},
      {"ui_open('nope')", "error: ui_open: no screen nope; screens: hud, pause"},
      {"ui_toggle('nope')", "error: ui_toggle: no screen nope; screens: hud, pause"},
      {"return ui_toggle('pause')", "true"},
      {"return ui_toggle('pause')", "false"},
      {"ui_close('never') return ui_is_open('never')", "false"},
      {"ui_set('player.hp', 5) return ui_get('player').hp", "5"},
      {"return ui_get('player.hp.x')", "nil"},
      {"ui_set('a..b', 1)", "error: ui_set: bad key a..b: empty name between dots"},
      {"ui_set('gone') return ui_get('gone')", "nil"},
      {"local e = ui_events() return #e .. e[1].screen .. e[1].id .. tostring(e[1].index) .. e[2].index", "2pauseresumenil2"},
      {"ui_open()", "error: bad argument #1: error converting Lua nil to String (expected string or number)"},
  });
  // Opening hud twice lists it once, and the two toggles of pause cancel out.
  EXPECT_EQ(engine.ui.open, (std::vector<std::string>{"hud"}));
}

// The input globals read the lent world's input state; bind changes it.
TEST_F(ScriptApiTest, InputGlobalsReadActionsKeysAndAxes) {
  // Both keys go down before any script runs and are never released, so every case sees the same
  // held keys.
  engine.input.key_event(engine::keys::kSpace, true);
  // Letter key codes follow the alphabet, so this is the D key, which pushes move_x to 1.
  engine.input.key_event(engine::keys::kA + ('d' - 'a'), true);
  // Action and axis names must match exactly, and a wrong one is answered with the list of known
  // names. Key names are forgiving: spaces around them and capitals do not matter, and an unknown
  // key is simply not down. bind stores the tidied names, as the bindings read back show, and
  // refuses an empty list, an entry that is no string and an unknown action.
  run_cases(*this, {
      {"return action('jump')", "true"},
      {"return action_pressed('jump')", "true"},
      {"return action_released('jump')", "false"},
      {"return action('interact')", "false"},
      {"action('Jump')", "error: no action \"Jump\"; actions: cancel, confirm, interact, jump, pause, sprint"},
      {"return axis('move_x')", "1"},
      {"axis('turn')", "error: no axis \"turn\"; axes: look_x, look_y, move_x, move_y"},
      {"return key(' SPACE ')", "true"},
      {"return key('nokey')", "false"},
      {"return mouse('mouse:left')", "false"},
      {"bind('jump', {' Space ', 'pad:South '}) local b = bindings('jump') return b[1] .. ',' .. b[2]",
       "space,pad:south"},
      {"bind('jump', {})", "error: bind: action \"jump\" has no inputs"},
      {"bind('jump', {'space', true})", "error: bind: inputs are strings, not boolean"},
      {"bind('fly', {'space'})", "error: no action \"fly\"; actions: cancel, confirm, interact, jump, pause, sprint"},
      {"return last_device() .. tostring(gamepad()) .. scroll()", "keyboardfalse0"},
      {"return tostring(mouse_motion())", "vec3(0, 0, 0)"},
  });
}

TEST_F(ScriptApiTest, RegistrationReplacesEveryBuiltPlaceholder) {
  // Each name is called without arguments, so many of them may fail with an argument error. That
  // is fine here: only the placeholder's own text counts as a failure.
  for (std::string_view name : kCoreGlobalsBefore)
    EXPECT_EQ(run("local ok, e = pcall(" + std::string(name) + ") return tostring(e)").find("not available"),
              std::string::npos)
        << name;
}

}  // namespace
}  // namespace hv::play
