// The front end: syntax errors in Luau's words and locations, and line
// numbers that survive translation.

#include <gtest/gtest.h>

#include <string>

#include "luau/front/translate.h"
#include "luau/vm/vm.h"

namespace hv::luau {
namespace {

// Pins down what the front end reports and what its translation preserves. Tables of cases feed
// two parameterized suites, one for error texts and one for line numbers, while the single tests
// cover NUL bytes, chunk names, deep nesting, operators, scopes and function records. A source
// goes through translate() alone when the generated text matters, through check() or load() when
// the error matters, and through load() and then call() when the result matters. Each test creates
// its own VM where it needs one, so no state passes between tests.
struct SyntaxCase {
  const char* source;
  const char* message;  // the whole error text
};

// Instantiation puts a prefix before the suite's name, giving Luau/SyntaxErrors. The plain
// TEST(SyntaxErrors, ...) cases below therefore form a suite of their own and do not clash with
// this fixture class.
class SyntaxErrors : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrors, ReadAsLuauDoes) {
  auto vm = Vm::create();
  ASSERT_TRUE(vm);
  auto fn = vm->load("chunk", GetParam().source);
  ASSERT_FALSE(fn) << GetParam().source;
  EXPECT_EQ(fn.error().kind, VmError::Kind::Syntax);
  // The whole text is compared, so a change to the chunk name's form, the line or the wording
  // shows up here.
  EXPECT_EQ(fn.error().text(), GetParam().message);
  // check() gives the same error without loading anything.
  auto checked = vm->check("chunk", GetParam().source);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Luau, SyntaxErrors,
    ::testing::Values(
        SyntaxCase{"function f()\n  return 1\n", "[string \"chunk\"]:3: Expected 'end' (to close 'function' at line 1), got <eof>"},
        SyntaxCase{"local x = (1 + 2", "[string \"chunk\"]:1: Expected ')' (to close '(' at column 11), got <eof>"},
        SyntaxCase{"x", "[string \"chunk\"]:1: Incomplete statement: expected assignment or a function call"},
        SyntaxCase{"local n = 1LL", "[string \"chunk\"]:1: Malformed number"},
        SyntaxCase{"local n = 3i", "[string \"chunk\"]:1: Malformed number"},
        SyntaxCase{"local n = 0x1p4", "[string \"chunk\"]:1: Malformed number"},
        SyntaxCase{"local n = 0b102", "[string \"chunk\"]:1: Malformed number"},
        SyntaxCase{"local n = 1e", "[string \"chunk\"]:1: Malformed number"},
        SyntaxCase{"local n = 1..2", "[string \"chunk\"]:1: Malformed number"},
        SyntaxCase{"local s = \"abc\nx = 1", "[string \"chunk\"]:1: Malformed string; did you forget to finish it?"},
        SyntaxCase{"local s = [[abc", "[string \"chunk\"]:1: Malformed string; did you forget to finish it?"},
        SyntaxCase{"if x then\n  y()\n", "[string \"chunk\"]:3: Expected 'end' (to close 'then' at line 1), got <eof>"},
        SyntaxCase{"if x then\nelse\n  y()\n", "[string \"chunk\"]:4: Expected 'end' (to close 'else' at line 2), got <eof>"},
        SyntaxCase{"while x do\n  y()\n", "[string \"chunk\"]:3: Expected 'end' (to close 'do' at line 1), got <eof>"},
        SyntaxCase{"for i = 1, 2\ndo\n", "[string \"chunk\"]:3: Expected 'end' (to close 'do' at line 2), got <eof>"},
        SyntaxCase{"repeat\n  y()\n", "[string \"chunk\"]:3: Expected 'until' (to close 'repeat' at line 1), got <eof>"},
        SyntaxCase{"if x y() end", "[string \"chunk\"]:1: Expected 'then' when parsing if statement, got 'y'"},
        SyntaxCase{"continue", "[string \"chunk\"]:1: continue statement must be inside a loop"},
        SyntaxCase{"break", "[string \"chunk\"]:1: break statement must be inside a loop"},
        SyntaxCase{"local function f() return ... end", "[string \"chunk\"]:1: Cannot use '...' outside of a vararg function"},
        SyntaxCase{"f() = 1", "[string \"chunk\"]:1: Assigned expression must be a variable or a field"},
        SyntaxCase{"local x = `a {} b`", "[string \"chunk\"]:1: Malformed interpolated string; expected expression inside '{}'"},
        SyntaxCase{"local x = `a {{1}}`", "[string \"chunk\"]:1: Double braces are not permitted within interpolated strings; did you mean '\\{'?"},
        SyntaxCase{"local x = `abc", "[string \"chunk\"]:1: Malformed interpolated string; did you forget to add a '`'?"},
        SyntaxCase{"local a = f\n(g)()", "[string \"chunk\"]:2: Ambiguous syntax: this looks like an argument list for a function call, but could also be a start of new statement; use ';' to separate statements"},
        SyntaxCase{"return 1\nx = 2", "[string \"chunk\"]:2: Expected <eof>, got 'x'"},
        SyntaxCase{"local x: = 1", "[string \"chunk\"]:1: Expected type, got '='"},
        SyntaxCase{"goto = 1 end", "[string \"chunk\"]:1: Expected <eof>, got 'end'"},
        SyntaxCase{"repeat\n  if a then continue end\n  local b = 1\nuntil b",
                   "[string \"chunk\"]:4: Local b used in the repeat..until condition is undefined because continue "
                   "statement on line 2 jumps over it"},
        SyntaxCase{"local s = \"\\u{110000}\"", "[string \"chunk\"]:1: String literal contains malformed escape sequence"},
        SyntaxCase{"local s = \"\\xZ1\"", "[string \"chunk\"]:1: String literal contains malformed escape sequence"},
        SyntaxCase{"local s = \"\\300\"", "[string \"chunk\"]:1: String literal contains malformed escape sequence"},
        // const locals cannot be assigned, in their block or in a closure.
        SyntaxCase{"const k = 1\nk = 2", "[string \"chunk\"]:2: Cannot assign to constant 'k'"},
        SyntaxCase{"const k = 1\nlocal function f()\n  k += 1\nend", "[string \"chunk\"]:3: Cannot assign to constant 'k'"},
        SyntaxCase{"const a, b = 1, 2\nlocal c\nc, b = 3, 4", "[string \"chunk\"]:3: Cannot assign to constant 'b'"},
        SyntaxCase{"const k\n", "[string \"chunk\"]:2: Expected '=' when parsing const declaration, got <eof>; a const must be given its value"},
        // f<<T>>: the instantiation must close.
        SyntaxCase{"local x = f<<number>(1)", "[string \"chunk\"]:1: Expected '>' (to close '<' at column 12), got '('"},
        SyntaxCase{"x = ;", "[string \"chunk\"]:1: Expected identifier when parsing expression, got ';'"},
        SyntaxCase{"local t = {1, 2\n", "[string \"chunk\"]:2: Expected '}' (to close '{' at line 1), got <eof>"}));

// NUL bytes: kept inside strings and comments, named by their code where
// they are out of place.
TEST(SyntaxErrors, NulBytesAreHandled) {
  auto vm = Vm::create();
  ASSERT_TRUE(vm);
  // The length is given because a string built from a bare literal would stop at the first NUL. It
  // counts the NUL as one byte: 7 before it and 5 after it make 13.
  const std::string bad("local x\0y = 1", 13);
  auto fn = vm->load("chunk", bad);
  ASSERT_FALSE(fn);
  EXPECT_EQ(fn.error().text(), "[string \"chunk\"]:1: Unexpected character '\\0'");
  const std::string good("-- a\0b\nlocal s = 'a\0b' local l = [[c\0d]] return #s + #l", 55);
  auto ok = vm->load("chunk", good);
  ASSERT_TRUE(ok) << ok.error().text();
  auto r = vm->call(*ok);
  ASSERT_TRUE(r) << r.error().text();
  // Both strings keep their NUL, so each is 3 bytes long and the sum is 6; a string cut at the NUL
  // would count 1.
  EXPECT_EQ((*r)[0].as_number(), 6);
  // Text that starts like compiled runtime code is still source: only
  // translated text ever reaches the runtime's loader.
  auto bytecode = vm->load("chunk", std::string("\x1bLJ\x02\x00", 5));
  // The first byte, 0x1b, already fails as a character of source text, and the message gives it in
  // decimal as 27.
  ASSERT_FALSE(bytecode);
  EXPECT_EQ(bytecode.error().text(), "[string \"chunk\"]:1: Unexpected character '\\27'");
}

TEST(SyntaxErrors, LongChunkNamesAreShortenedLikeRuntimeMessages) {
  auto vm = Vm::create();
  ASSERT_TRUE(vm);
  std::string name = "scripts/a/very/long/path/that/goes/on/and/on/forever.luau";
  auto fn = vm->load(name, "x = = 1");
  ASSERT_FALSE(fn);
  // This chunk has to load and fail only when called, by indexing nil, so that its message comes
  // from the runtime and not from the parser.
  auto run = vm->load(name, "local x = nil; x.y = 1");
  ASSERT_TRUE(run);
  auto err = vm->call(*run);
  ASSERT_FALSE(err);
  // The syntax error and the runtime error name the chunk the same way.
  std::string syntax_prefix = fn.error().text().substr(0, fn.error().text().find("]:"));
  std::string runtime_prefix = err.error().text().substr(0, err.error().text().find("]:"));
  // Only the part before "]:" is compared. The test thus demands that both messages shorten the
  // name alike without fixing how the shortened name looks.
  EXPECT_EQ(syntax_prefix, runtime_prefix);
}

// Each case runs `debug.info(1, "l")` at a marked place; the reported line
// must be the Luau source's line.
struct LineCase {
  const char* what;
  const char* source;  // returns the line of interest
  // A double, because script numbers are doubles and the result is compared with it directly.
  double line;
};

class LinesSurvive : public ::testing::TestWithParam<LineCase> {};

TEST_P(LinesSurvive, DebugInfoAndErrorsSeeSourceLines) {
  auto vm = Vm::create();
  ASSERT_TRUE(vm);
  auto fn = vm->load("lines", GetParam().source);
  ASSERT_TRUE(fn) << fn.error().text();
  auto r = vm->call(*fn);
  ASSERT_TRUE(r) << r.error().text();
  // Checked before the first result is read; a case has to return one value and nothing more.
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].as_number(), GetParam().line) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Translation, LinesSurvive,
    ::testing::Values(
        LineCase{"after a multi-line type", "type T = {\n  a: number,\n  b: string,\n}\nreturn debug.info(1, 'l')", 5},
        LineCase{"after a long string", "local s = [[\none\ntwo\n]]\nreturn debug.info(1, 'l')", 5},
        LineCase{"inside a multi-line call", "local function second(_, b) return b end\nreturn second(\n  1,\n  debug.info(1, 'l'))", 4},
        LineCase{"after an escaped newline", "local s = \"a\\\nb\"\nreturn debug.info(1, 'l')", 3},
        LineCase{"after a block comment", "--[[\ncomment\n]]\nreturn debug.info(1, 'l')", 4},
        LineCase{"in a multi-line if-expression", "local v = if true\n  then debug.info(1, 'l')\n  else 0\nreturn v", 2},
        LineCase{"after compound assignment", "local t = {n = 1}\nt.n += 1\nt.n ..= 'x'\nreturn debug.info(1, 'l')", 4},
        LineCase{"in interpolation", "local s = `a {\n  debug.info(1, 'l')\n} b`\nreturn tonumber(string.match(s, '%d+'))", 2},
        LineCase{"after continue", "for i = 1, 2 do\n  if i == 1 then\n    continue\n  end\nend\nreturn debug.info(1, 'l')", 6},
        LineCase{"error line", "local ok, e = pcall(function()\n\n  error('x')\nend)\nreturn tonumber(string.match(e, ':(%d+):'))", 3},
        LineCase{"function definition line", "local a = 1\n\n@native\nlocal function f()\nend\nreturn debug.info(f, 'l')", 4}));

TEST(Translate, KeepsEveryStatementOnItsLine) {
  const char* source =
      "local x: number = 1\n"
      "type A = number\n"
      "x += 1\n"
      "for i = 1, 2 do continue end\n"
      "local s = `{x}`\n";
  auto t = translate(source);
  ASSERT_TRUE(t);
  // The translation has at most one more line (the closing of the chunk).
  int lines = 0;
  for (char c : t->lua) lines += c == '\n';
  // The source has five newlines, so six allows for one more.
  EXPECT_LE(lines, 6);
  // The compound assignment sits on line 3 of the output.
  size_t pos = 0;
  for (int i = 0; i < 2; ++i) pos = t->lua.find('\n', pos) + 1;
  std::string line3 = t->lua.substr(pos, t->lua.find('\n', pos) - pos);
  // The match is on the exact generated text, spacing included. The right side is put in
  // parentheses so that it is applied as a whole: `t.n -= 1 + 1` takes 2 from 5 and leaves 3,
  // where 5 - 1 + 1 would give 5.
  EXPECT_NE(line3.find("x=x+(1)"), std::string::npos) << line3;
}

// Source nested far deeper than any script needs gets a syntax error; it
// must not exhaust the translator's stack.
TEST(Translate, HostileNestingIsASyntaxError) {
  // Deep enough that a parser recursing once per level without a limit would risk running out of
  // stack.
  constexpr int n = 200000;
  auto repeat = [](std::string_view s, int times) {
    std::string out;
    out.reserve(s.size() * size_t(times));
    for (int i = 0; i < times; ++i) out += s;
    return out;
  };
  // Each entry nests through a different construct, since a depth limit on one parsing path says
  // nothing about another. The blocks and brackets are closed again, which leaves depth as the
  // reason to refuse them. The minus signs are kept apart by spaces because two together would
  // start a comment.
  const std::string sources[] = {
      repeat("do ", n) + repeat("end ", n),
      repeat("if true then ", n) + repeat("end ", n),
      repeat("while false do ", n) + repeat("end ", n),
      repeat("repeat ", n) + repeat("until true ", n),
      "local f = " + repeat("function() return ", n) + "1" + repeat(" end", n),
      "local x = " + repeat("(", n) + "1" + repeat(")", n),
      "local x = " + repeat("{", n) + repeat("}", n),
      "local x = " + repeat("not ", n) + "1",
      "local x = " + repeat("- ", n) + "1",
      "local x = " + repeat("t[", n) + "1" + repeat("]", n),
      "local x = " + repeat("if true then ", n) + "1" + repeat(" else 2", n),
      "local x = " + repeat("`{", n) + "1" + repeat("}`", n),
      "local x: " + repeat("...", n) + "number",
      "local x: () -> " + repeat("() -> ", n) + "()",
  };
  auto vm = Vm::create();
  ASSERT_TRUE(vm);
  for (const std::string& source : sources) {
    // check() is enough here, as the sources are to be refused before anything could run.
    auto r = vm->check("deep", source);
    ASSERT_FALSE(r) << source.substr(0, 40);
    EXPECT_EQ(r.error().kind, VmError::Kind::Syntax) << source.substr(0, 40);
    // Two wordings are accepted, so the test asks for a depth error without tying a construct to
    // one of them.
    EXPECT_TRUE(r.error().text().find("Exceeded allowed recursion depth") != std::string::npos ||
                r.error().text().find("too many syntax levels") != std::string::npos)
        << source.substr(0, 40) << ": " << r.error().text();
  }
}

struct ValueCase {
  // An owning string, because some sources are put together in loops at run time.
  std::string source;
  std::string want;  // tostring of the first result
};

// Operators are written without parentheses of their own, so long chains
// compile as in Luau; precedence and associativity must come out unchanged.
TEST(Translate, OperatorsKeepPrecedenceWithoutExtraParentheses) {
  // The numbers 1 to 1000 add up to 500500. In the second chain x is 299, so only the last
  // comparison is true, and a chain cut short anywhere would give false.
  std::string sum = "return 0", any = "local x = 299 return x == -1";
  for (int i = 1; i <= 1000; ++i) sum += " + " + std::to_string(i);
  for (int i = 0; i < 300; ++i) any += " or x == " + std::to_string(i);
  // Many of these give another result if grouped wrongly. `2 ^ 3 ^ 2` groups to the right, 2 ^ 9 =
  // 512, where grouping to the left gives 64. `-7 // 2 % 3` is -4 % 3 = 2, since // rounds down.
  // `not 1 == 2` compares false with 2 and gives false, where not (1 == 2) would be true. In `(2 -
  // 3) - (4 - 5)` the source's own parentheses have to survive: the result is 0, and without them
  // -10.
  const ValueCase cases[] = {
      {sum, "500500"},
      {any, "true"},
      {"return 100 - 1 - 2 - 3", "94"},
      {"return 2 ^ 3 ^ 2", "512"},
      {"return -2 ^ 2", "-4"},
      {"return 2 ^ -1", "0.5"},
      {"return 1 - -1", "2"},
      {"return not 1 == 2", "false"},
      {"return 2 * (3 + 4)", "14"},
      {"return (2 - 3) - (4 - 5)", "0"},
      {"return 7 // 2 * 2", "6"},
      {"return 2 * 7 // 2", "7"},
      {"return -7 // 2 % 3", "2"},
      {"return #'abc' + 1", "4"},
      {"return 1 .. 2 .. 3", "123"},
      {"return 'a' .. 1 + 2", "a3"},
      {"return 1 < 2 == true", "true"},
      {"return nil or false and 1", "false"},
      {"return 1 and nil or 3", "3"},
      {"return (if true then 1 else 2) + 1", "2"},
      {"local t = {n = 5} t.n -= 1 + 1 return t.n", "3"},
      {"local a = 10 a //= 3 return a", "3"},
      {"local s = 'x' s ..= 1 + 1 return s", "x2"},
  };
  auto vm = Vm::create();
  ASSERT_TRUE(vm);
  for (const ValueCase& c : cases) {
    auto fn = vm->load("ops", c.source);
    ASSERT_TRUE(fn) << c.source.substr(0, 60) << ": " << fn.error().text();
    auto r = vm->call(*fn);
    ASSERT_TRUE(r) << c.source.substr(0, 60) << ": " << r.error().text();
    ASSERT_FALSE(r->empty());
    // Results are compared as text, so one column of expected values serves numbers, strings and
    // booleans.
    EXPECT_EQ(*vm->to_string((*r)[0]), c.want) << c.source.substr(0, 60);
  }
}

// Locals are found by name in the innermost scope that declares them, and
// a local named like a library function is that local everywhere.
TEST(Translate, LocalsShadowAndGoOutOfScope) {
  // In `local a = a + 1` the right side still sees the earlier a, giving 2. A closure keeps the
  // local that was visible where it was written, so a later inner a leaves f() at 'outer'. The
  // loop body's own i gives 10 + 20 + 30 = 60 without disturbing the counter. The until condition
  // sees the body's x, which is 2 and ends the loop; the outer x stays 1, so testing that one
  // would loop forever.
  const ValueCase cases[] = {
      {"local a = 1 do local a = 2 end return a", "1"},
      {"local a = 1 local a = a + 1 return a", "2"},
      {"local a = 1 local function f() local a = 5 return a end return f() + a", "6"},
      {"local n = 0 for i = 1, 3 do local i = i * 10 n += i end return n", "60"},
      {"local a = 'outer' local function f() return a end do local a = 'inner' end return f()", "outer"},
      {"local f = function() return 1 end local function g() local f = function() return 2 end return f() end "
       "return f() + g()",
       "3"},
      {"local pairs = function(t) return t end local n = 0 for _, v in pairs({1, 2, 3}) do n += v end return n", "6"},
      {"local ipairs = function(t) return t end local n = 0 for _, v in ipairs({4, 5}) do n += v end return n", "9"},
      {"local x = 1 repeat local x = x + 1 until x == 2 return x", "1"},
  };
  auto vm = Vm::create();
  ASSERT_TRUE(vm);
  for (const ValueCase& c : cases) {
    auto fn = vm->load("scopes", c.source);
    ASSERT_TRUE(fn) << c.source << ": " << fn.error().text();
    auto r = vm->call(*fn);
    ASSERT_TRUE(r) << c.source << ": " << r.error().text();
    // Guards the read of the first result below.
    ASSERT_FALSE(r->empty());
    EXPECT_EQ(*vm->to_string((*r)[0]), c.want) << c.source;
  }
}

TEST(Translate, RecordsFunctionNamesAndArity) {
  // The four functions cover the ways a name is found: a local function, a field, a local given a
  // function value, and a method. For M.b and M:d only the last part of the name is kept.
  auto t = translate("local function a(x, y) end\nfunction M.b(...) end\nlocal c = function(p) end\nfunction M:d(q) end");
  ASSERT_TRUE(t);
  // Four functions give five entries; the named ones follow in source order from index 1.
  ASSERT_EQ(t->functions.size(), 5u);
  EXPECT_EQ(t->functions[1].name, "a");
  EXPECT_EQ(t->functions[1].params, 2);
  EXPECT_EQ(t->functions[2].name, "b");
  EXPECT_TRUE(t->functions[2].vararg);
  EXPECT_EQ(t->functions[3].name, "c");
  // Lines count from 1, and the function value assigned to c stands on the third.
  EXPECT_EQ(t->functions[3].line, 3);
  EXPECT_EQ(t->functions[4].name, "d");
  EXPECT_EQ(t->functions[4].params, 2);  // self and q
}

}  // namespace
}  // namespace hv::luau
