-- Syntax of current Luau: escapes that stand for their character, explicit
-- type instantiation, const declarations, and constructors that name one
-- key twice.
local failures = 0
local function check(label, got, want)
  if got ~= want then
    failures += 1
    print(`FAIL {label}: got {tostring(got)}, want {tostring(want)}`)
  end
end
local function compiles(source)
  -- `load` is not offered to scripts; a syntax error surfaces from the
  -- chunk that holds it, so such cases live in the C++ tests. Here the
  -- constructs run.
  return source
end

-- An escape of a character without a meaning of its own is that character.
check("unknown escape", "a\qb", "aqb")
check("unknown escapes in a row", "\p\%\&", "p%&")
check("unknown escape in single quotes", 'x\yz', "xyz")
check("unknown escape in an interpolated string", `a\qb{1 + 1}c\w`, "aqb2cw")
check("escaped brace in an interpolated string", `\{x\}`, "{x}")
check("known escapes keep their meaning", "\65\x42\u{43}\n", "ABC\n")

-- Explicit instantiation: f<<T>>(...) calls f; the types are checked, then
-- dropped.
local function id<T>(x: T): T
  return x
end
check("f<<number>>(1)", id<<number>>(1), 1)
check("several types", id<<string, {number}, (number) -> ()>>("s"), "s")
check("nested generic types", id<<{ [string]: Array<number> }>>(5), 5)
local obj = { get = function(self, v) return v end }
check("method instantiation", obj:get<<number>>(7), 7)
check("field instantiation", obj.get<<number>>(obj, 8), 8)
local bound = id<<number>>
check("instantiated function as a value", bound(9), 9)
check("instantiation before a string argument", id<<string>> "lit", "lit")
check("a comparison is still a comparison", 1 < 2, true)

-- const: a local that cannot be assigned again (assigning it is a syntax
-- error, see the C++ tests).
const limit = 10
const a: number, b = 1, 2
check("const value", limit, 10)
check("const with a type", a + b, 3)
const greet = function() return "hi" end
check("const function value", greet(), "hi")
do
  const limit = 20
  check("const shadows in its block", limit, 20)
end
check("outer const unchanged", limit, 10)
do
  local limit = 30
  limit = 31
  check("a local shadowing a const can be assigned", limit, 31)
end
local function takes(limit)
  limit = 40
  return limit
end
check("a parameter shadowing a const can be assigned", takes(1), 40)
local const = 5
check("const is still a name", const, 5)
const = const + 1
check("a local named const can be assigned", const, 6)
local t = { const = 1 }
check("const as a field", t.const, 1)

-- A constructor that names one key twice keeps the last value, whatever
-- kind of value came first.
check("same name twice", ({ a = 1, a = 2 }).a, 2)
check("table then number", ({ a = {}, a = 3 }).a, 3)
check("number then table", type(({ a = 3, a = {} }).a), "table")
check("bracket and name", ({ ["k"] = 1, k = 2 }).k, 2)
check("number key twice", ({ [1] = "x", [1] = "y" })[1], "y")
check("number spellings", ({ [1] = "x", [1.0] = "y" })[1], "y")
-- A list item replaces a keyed entry of the same index, before or after it.
check("list item after keyed", ({ [1] = "a", "b" })[1], "b")
check("list item before keyed", ({ "b", [1] = "a" })[1], "b")
check("second list item", ({ "p", [2] = "x", "q" })[2], "q")
check("keyed beyond the list stays", ({ "p", [2] = "x" })[2], "x")
do
  -- Every value is still evaluated, in order.
  local order = {}
  local function note(v) table.insert(order, v) return v end
  local r = { note("one"), [1] = note("two"), k = note("three"), k = note("four") }
  check("evaluation order", table.concat(order, " "), "one two three four")
  check("list item kept", r[1], "one")
  check("last keyed kept", r.k, "four")
  local n = 0
  for _ in pairs(r) do n += 1 end
  check("no stray keys", n, 2)
end

check("failures", failures, 0)
if failures == 0 then print("ok") else error("checks failed") end
