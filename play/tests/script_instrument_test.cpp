/*
 * Compares the text that instrument_source returns with strings put together from three small
 * helpers, one for each kind of call it inserts. Two tables fix the exact output, first for short
 * statements and then for statements that run over several lines. The last test leaves the exact
 * text open and asks the Luau checker whether the output still compiles. No instrumented script is
 * run here.
 */
#include "play/script/instrument_source.h"

#include <gtest/gtest.h>

#include "luau/vm/vm.h"

namespace hv::play {
namespace {

std::string line(int n) { return "__halvern_line(" + std::to_string(n) + ")\n"; }
std::string enter(const std::string& name) { return "__halvern_enter(\"" + name + "\")\n"; }
// The name is passed twice, as quoted text and as an expression, so the local must already be in
// scope where the call stands.
std::string set(const std::string& name) { return "__halvern_set(\"" + name + "\", " + name + ")\n"; }

TEST(InstrumentSource, TheWorkedExample) {
  const std::string src =
      "function update(dt)\n  local speed = 5\n  if speed > 3 then\n    print(speed)\n  end\nend\n";
  EXPECT_EQ(instrument_source(src), "function update(dt)\n" + enter("update") + line(2) + "  local speed = 5\n" +
                                        set("speed") + line(3) + "  if speed > 3 then\n" + line(4) +
                                        "    print(speed)\n  end\nend\n");
}

// A set call follows just the plain form `local name = value`: a second name, a type, a tab or a
// double space leaves it out. Blank lines, comments, function headers and a bare `end` get no line
// call. Keywords are matched as whole words, so `functional` and `endgame()` count as ordinary
// names. A source without a final newline gets one before the set call.
TEST(InstrumentSource, LineRules) {
  struct Case {
    std::string src, want;
  } cases[] = {
      {"", ""},
      {"x = 1\n\n-- note\n", line(1) + "x = 1\n\n-- note\n"},
      {"local x = 1\n", line(1) + "local x = 1\n" + set("x")},
      {"local x\n", line(1) + "local x\n"},
      {"local a, b = 1, 2\n", line(1) + "local a, b = 1, 2\n"},
      {"local x: number = 1\n", line(1) + "local x: number = 1\n"},
      {"local  x = 1\n", line(1) + "local  x = 1\n"},
      {"local\tx = 1\n", line(1) + "local\tx = 1\n"},
      {"local functional = 1\n", line(1) + "local functional = 1\n"},
      {"local M = {}\nfunction M.spin()\nend\n",
       line(1) + "local M = {}\n" + set("M") + "function M.spin()\n" + enter("M") + "end\n"},
      {"local M = {}\nfunction M:spin()\nend\n",
       line(1) + "local M = {}\n" + set("M") + "function M:spin()\n" + enter("M") + "end\n"},
      {"local function f()\nend\n", "local function f()\n" + enter("f") + "end\n"},
      {"function f() return 1 end\nx = f()\n", "function f() return 1 end\n" + enter("f") + line(2) + "x = f()\n"},
      {"pcall(function()\n  x()\nend)\n", line(1) + "pcall(function()\n" + line(2) + "  x()\n" + line(3) + "end)\n"},
      {"endgame()\n", line(1) + "endgame()\n"},
      {"if a then\n  x()\nelse--c\n  y()\nend\n",
       line(1) + "if a then\n" + line(2) + "  x()\nelse--c\n" + line(4) + "  y()\nend\n"},
      {"do\n  x()\nend\r\n", line(1) + "do\n" + line(2) + "  x()\n" + line(3) + "end\r\n"},
      {"repeat\n  x()\nuntil true\n", line(1) + "repeat\n" + line(2) + "  x()\nuntil true\n"},
      {"local x = 1", line(1) + "local x = 1\n" + set("x")},
  };
  // The source is printed on failure because all rows share this one expectation.
  for (const Case& c : cases) EXPECT_EQ(instrument_source(c.src), c.want) << c.src;
}

// Calls go only where a statement may stand: the script means what it meant.
TEST(InstrumentSource, CallsStayOutOfStatementsStringsAndComments) {
  struct Case {
    std::string src, want;
  } cases[] = {
      // A multi-line table: its local gets its set call after the statement.
      {"local t = {\n  1,\n  2,\n}\nprint(t)\n",
       line(1) + "local t = {\n  1,\n  2,\n}\n" + set("t") + line(5) + "print(t)\n"},
      {"print(1,\n  2)\n", line(1) + "print(1,\n  2)\n"},
      {"local s = [[\nlocal y = 2\nend\n]]\nx = s\n",
       line(1) + "local s = [[\nlocal y = 2\nend\n]]\n" + set("s") + line(5) + "x = s\n"},
      {"--[[\nlocal z = 1\n]]\nx = 1\n", "--[[\nlocal z = 1\n]]\n" + line(4) + "x = 1\n"},
      {"x = 1 --[[ a\nlocal q = 2 ]] y = 2\n", line(1) + "x = 1 --[[ a\nlocal q = 2 ]] y = 2\n"},
      // The anonymous function's local is set once the statement is whole:
      // inside its body `f` would still name a global.
      {"local f = function(x)\n  return x\nend\nf(1)\n",
       line(1) + "local f = function(x)\n" + line(2) + "  return x\nend\n" + set("f") + line(4) + "f(1)\n"},
      // Nothing may follow a return in its block.
      {"function f()\n  local x = 1 return x\nend\n", "function f()\n" + enter("f") + line(2) + "  local x = 1 return x\nend\n"},
      {"local function f() return 1\nend\n", "local function f() return 1\nend\n" + enter("f")},
      // A header over two lines gets its enter call in the body.
      {"function f(a,\n  b)\n  return a\nend\n", "function f(a,\n  b)\n" + enter("f") + line(3) + "  return a\nend\n"},
      // A statement that begins with a parenthesis.
      {"local a = f;\n(a)()\n", line(1) + "local a = f;\n" + "__halvern_set(\"a\", a);\n" + "__halvern_line(2);\n(a)()\n"},
      // An if-expression over lines, and interpolated strings.
      {"local v = if a\n  then `{1}`\n  else `b{2}c{3}d`\nw = `{v}` --[[\nx ]]\nz = 1\n",
       line(1) + "local v = if a\n  then `{1}`\n  else `b{2}c{3}d`\n" + set("v") + line(4) +
           "w = `{v}` --[[\nx ]]\n" + line(6) + "z = 1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(instrument_source(c.src), c.want) << c.src;
}

TEST(InstrumentSource, SourceThatDoesNotParseStaysAsItIs) {
  // The text comes back unchanged, so an error from loading it still names the author's own lines.
  EXPECT_EQ(instrument_source("local x = \nfunction ("), "local x = \nfunction (");
}

// These sources hold syntax that a misplaced call would break: `continue`, an `until` that reads a
// local of the loop body, type declarations, a string continued over a line end, and an attribute
// above a function.
TEST(InstrumentSource, InstrumentedScriptsCompile) {
  const char* sources[] = {
      "local t = {\n  a = 1,\n  b = {\n    c = function()\n      return 2\n    end,\n  },\n}\nreturn t\n",
      "for i = 1, 3 do\n  local x = i\n  if x == 2 then continue end\nend\n",
      "local n = 0\nrepeat\n  local k = n\n  n += 1\nuntil k > 3\n",
      "type Point = {\n  x: number,\n  y: number,\n}\nlocal p: Point = {x = 1, y = 2}\n",
      "export type T<A> = (A) -> ()\nlocal function g<A>(a: A): A\n  return a\nend\n",
      "local s = \"a\\\n  b\"\nlocal u = 'x' .. s\n",
      "local x = f(function()\n  local y = 1\n  return y\nend, 2)\n",
      "@native\nfunction fast(n)\n  return n * 2\nend\n",
      "local obj = setmetatable({}, {\n  __index = function(t, k)\n    return k\n  end,\n})\nobj:method(\n  1,\n  2\n)\n",
      "while true do\n  break\nend\nlocal z = 1\n",
      "local a =\n  1 +\n  2\nlocal b = a\n  .. 'x'\n",
  };
  auto vm = luau::Vm::create();
  ASSERT_TRUE(vm);
  for (const char* src : sources) {
    // The plain source has to compile first; otherwise a failure below would say nothing about the
    // inserted calls.
    ASSERT_TRUE(vm->check("plain", src)) << src;
    std::string out = instrument_source(src);
    // Source that cannot be parsed is returned as it was, and would then pass the next check
    // without testing anything.
    EXPECT_NE(out, src) << src;
    auto checked = vm->check("armed", out);
    EXPECT_TRUE(checked) << src << "\n---\n" << out << "\n" << (checked ? "" : checked.error().text());
  }
}

}  // namespace
}  // namespace hv::play
