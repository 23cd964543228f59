-- Loops and operators where Luau's rules differ from older Lua: a numeric
-- for with a zero step, __eq for one object on both sides, __len that
-- gives no number, and __newindex of a frozen table.
local failures = 0
local function check(label, got, want)
  if got ~= want then
    failures += 1
    print(`FAIL {label}: got {tostring(got)}, want {tostring(want)}`)
  end
end
local function message(f, ...)
  local ok, e = pcall(f, ...)
  if ok then return "no error" end
  return tostring(e)
end
local function has(text, part) return string.find(text, part, 1, true) ~= nil end

-- A zero step (of either sign) runs the body while the limit is at most
-- the start: without end when the start is at or above the limit (here
-- stopped after five rounds), not at all when it is below, as in Luau. The
-- same holds for a step held in a variable, and once the loop is compiled
-- (many calls). The index stays at the start.
local function rounds(a, b, c)
  local n = 0
  for _ = a, b, c do
    n += 1
    if n == 5 then break end
  end
  return n
end
local function literal_up()
  local n = 0
  for _ = 1, 10, 0 do n += 1 end
  return n
end
local function literal_down()
  local n = 0
  for _ = 10, 1, 0 do
    n += 1
    if n == 5 then break end
  end
  return n
end
local function last_index(a, b, c)
  local seen
  for i = a, b, c do
    seen = i
    break
  end
  return seen
end
for round = 1, 300 do
  local tag = round == 1 and "" or " (compiled)"
  if round == 1 or round == 300 then
    check("for 1, 10, 0 does not run" .. tag, literal_up(), 0)
    check("for 10, 1, 0 runs without end" .. tag, literal_down(), 5)
    check("step 0 in a variable, start below the limit" .. tag, rounds(1, 10, 0), 0)
    check("step 0 in a variable, start above the limit" .. tag, rounds(10, 1, 0), 5)
    check("step -0, start below the limit" .. tag, rounds(1, 10, -0.0), 0)
    check("step -0, start above the limit" .. tag, rounds(10, 1, -0.0), 5)
    check("equal bounds" .. tag, rounds(3, 3, 0), 5)
    check("the index stays at the start" .. tag, last_index(7.5, 2, 0), 7.5)
  else
    literal_up(); literal_down(); rounds(1, 10, 0); rounds(10, 1, 0); rounds(10, 1, -0.0); rounds(1, 10, -0.0)
  end
end
check("step 0 from infinity", rounds(math.huge, 1, 0), 5)
check("step 0 to minus infinity", rounds(-math.huge, -math.huge, 0), 5)
check("step 0 from nan", rounds(0 / 0, 1, 0), 0)
check("step 0 to nan", rounds(1, 0 / 0, 0), 0)
check("step 0 from minus infinity to nan", rounds(-math.huge, 0 / 0, 0), 0)
do
  -- The start, limit and step are each taken once, in order.
  local order = ""
  local function v(name, x) order ..= name; return x end
  for _ = v("a", 5), v("b", 1), v("c", 0) do break end
  check("bounds taken once, in order", order, "abc")
end
check("negative step still counts down", rounds(3, 1, -1), 3)
check("fractional step", rounds(0, 1, 0.5), 3)
check("step as a numeric string", rounds(1, 3, "1"), 3)
check("step must be a number", has(message(rounds, 1, 2, {}), "step"), true)

-- __eq is asked even when both sides are the same object.
do
  local calls = 0
  local mt = { __eq = function(a, b) calls += 1; return false end }
  local a = setmetatable({}, mt)
  local b = setmetatable({}, mt)
  check("a == a asks __eq", a == a, false)
  check("a ~= a asks __eq", a ~= a, true)
  check("__eq was called twice", calls, 2)
  check("rawequal is not asked", rawequal(a, a), true)
  check("different objects ask __eq", a == b, false)
  check("__eq called again", calls, 3)
  local yes = setmetatable({}, { __eq = function() return 1 end })
  check("__eq result becomes a boolean", yes == yes, true)
  local list = { a }
  check("through an index", list[1] == a, false)
  check("a value without __eq equals itself", list == list, true)
  check("nan is not equal to itself", (0 / 0) == (0 / 0), false)
  local nan = 0 / 0
  check("nan in a variable", nan == nan, false)
  local p = newproxy(true)
  getmetatable(p).__eq = function() return false end
  check("a proxy asks its __eq too", p == p, false)
end

-- __len must give a number.
do
  local t = setmetatable({}, { __len = function() return "long" end })
  check("__len giving a string fails", has(message(function() return #t end), "'__len' must return a number"), true)
  local u = setmetatable({}, { __len = function() return nil end })
  check("__len giving nil fails", has(message(function() return #u end), "'__len' must return a number"), true)
  local ok = setmetatable({}, { __len = function() return 42 end })
  check("__len giving a number", #ok, 42)
  check("the message has the script's line", has(message(function() return #t end), "operators_loops.luau"), true)
end

-- A frozen table still calls its metatable's __newindex for a key it lacks;
-- writing a key it has fails.
do
  local seen = {}
  local mt = { __newindex = function(t, k, v) seen[k] = v end }
  local t = table.freeze(setmetatable({ present = 1 }, mt))
  t.absent = 5
  check("__newindex called for an absent key", seen.absent, 5)
  check("the frozen table is unchanged", rawget(t, "absent"), nil)
  check("an existing key cannot be written", has(message(function() t.present = 2 end), "attempt to modify a readonly table"), true)
  local store = {}
  local u = table.freeze(setmetatable({}, { __newindex = store }))
  u.x = 3
  check("a table __newindex receives the write", store.x, 3)
  local plain = table.freeze({})
  check("without __newindex the write fails", has(message(function() plain.x = 1 end), "attempt to modify a readonly table"), true)
end

check("failures", failures, 0)
if failures == 0 then print("ok") else error("checks failed") end
