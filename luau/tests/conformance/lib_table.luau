-- The table library, including Luau's additions and frozen tables.
local failures = 0
local function check(label, got, want)
  if got ~= want then
    failures += 1
    print(`FAIL {label}: got {tostring(got)}, want {tostring(want)}`)
  end
end
local function fails(label, f, text)
  local ok, e = pcall(f)
  if ok then
    failures += 1
    print(`FAIL {label}: no error`)
  elseif text and not string.find(tostring(e), text, 1, true) then
    failures += 1
    print(`FAIL {label}: {e}`)
  end
end

local t = { 1, 2, 3 }
table.insert(t, 4)
check("insert append", t[4], 4)
table.insert(t, 1, 0)
check("insert at", table.concat(t, ","), "0,1,2,3,4")
check("remove returns", table.remove(t, 1), 0)
check("remove last", table.remove(t), 4)
check("after removes", table.concat(t, ","), "1,2,3")
check("remove from empty", table.remove({}), nil)
local sorted = { 3, 1, 2 }
table.sort(sorted)
check("sort", table.concat(sorted, ","), "1,2,3")
table.sort(sorted, function(a, b) return a > b end)
check("sort with comparator", table.concat(sorted, ","), "3,2,1")
check("concat sep range", table.concat({ "a", "b", "c" }, "-", 2, 3), "b-c")
check("concat numbers", table.concat({ 1, 0.5, -0 }, " "), "1 0.5 -0")
fails("concat bad value", function() table.concat({ {} }) end, "invalid value (at index 1) in table for 'concat'")
fails("concat bad value later", function() table.concat({ "a", 1, true }) end, "invalid value (at index 3) in table for 'concat'")
fails("concat a hole", function() table.concat({ "a", nil, "c" }, ",", 1, 3) end, "invalid value (at index 2) in table for 'concat'")
-- Every kind of element text, whichever way the list is joined.
local concat_cases = {
  { { "a", "b" }, nil, "ab" },
  { { 1, 2, 3 }, "", "123" },
  { { 99999999999999, -99999999999999 }, " ", "99999999999999 -99999999999999" },
  { { 1e14, 2 ^ 53 }, " ", "100000000000000 9007199254740992" },
  { { 1e15, 0.1 + 0.2 }, " ", "1000000000000000 0.30000000000000004" },
  { { -0, 0 }, ",", "-0,0" },
  { { 1 / 0, -1 / 0, 0 / 0 }, ",", "inf,-inf,nan" },
  { { "x", 12.5, "y" }, "-", "x-12.5-y" },
  { {}, ",", "" },
  { { "only" }, ",", "only" },
}
for i, c in ipairs(concat_cases) do
  check(`concat case {i}`, table.concat(c[1], c[2]), c[3])
end
check("concat empty range", table.concat({ "a", "b" }, ",", 3, 2), "")
check("concat fractional bounds", table.concat({ "a", "b", "c" }, ",", 1.5, 2.9), "a,b")
check("concat number separator", table.concat({ "a", "b" }, 0.5), "a0.5b")
check("concat ignores __index", table.concat(setmetatable({ "a" }, { __index = function() return "z" end }), ",", 1, 1), "a")
fails("concat past the end", function() table.concat({ "a" }, ",", 1, 2) end, "invalid value (at index 2) in table for 'concat'")
check("pack", table.pack(1, 2).n, 2)
check("unpack", select("#", table.unpack({ 1, 2, 3 }, 2)), 2)
local moved = table.move({ 1, 2, 3 }, 1, 3, 2)
check("move within", table.concat(moved, ","), "1,1,2,3")
local dest = table.move({ 1, 2 }, 1, 2, 1, {})
check("move to another table", table.concat(dest, ","), "1,2")
check("move down within", table.concat(table.move({ 1, 2, 3, 4 }, 2, 4, 1), ","), "2,3,4,4")
check("move an empty range", table.concat(table.move({ 1, 2 }, 3, 1, 1), ","), "1,2")
check("move holes", select("#", table.unpack(table.move({ 1, nil, 3 }, 1, 3, 1, { 9, 9, 9 }), 1, 3)), 3)
check("move holes clear", table.move({ 1, nil, 3 }, 1, 3, 1, { 9, 9, 9 })[2], nil)
check("move out of a frozen table", table.move(table.freeze({ 5, 6 }), 1, 2, 2, {})[3], 6)
check("move truncates", table.move({ 7, 8 }, 1.9, 2.9, 1, {})[2], 8)
check("move wrap", (pcall(table.move, {}, 1, 2 ^ 31 - 2, 3)), false)
check("move too many", (pcall(table.move, {}, -2 ^ 31, 2 ^ 31 - 1, 1)), false)
-- A range far wider than the tables moves what they hold and clears the
-- destination's part of the range, as a copy index by index would.
do
  local function listed(t)
    local keys = {}
    for k, v in pairs(t) do table.insert(keys, `{k}={v}`) end
    table.sort(keys)
    return table.concat(keys, " ")
  end
  local a = { [-100000000] = "old", [0] = "zero", [-5] = "gone", x = "kept", [200000001] = "outside" }
  table.move({ 1, 2, 3, 4, 5 }, -100000000, 100000000, -100000000, a)
  check("wide move into another table", listed(a), "1=1 200000001=outside 2=2 3=3 4=4 5=5 x=kept")
  local b = table.move({ 1, 2, 3, 4, 5, [0.5] = "half" }, -100000000, 100000000, -99999990, {})
  check("wide move shifted", listed(b), "11=1 12=2 13=3 14=4 15=5")
  local c = table.move({ 1, 2, 3, 4, 5 }, 1, 200000000, 3)
  check("wide move within one table, overlapping", listed(c), "1=1 2=2 3=1 4=2 5=3 6=4 7=5")
  local d = table.move({ 1, 2, 3, 4, 5 }, 3, 200000000, 1)
  check("wide move down within one table", listed(d), "1=3 2=4 3=5")
  local e = table.move({ [2000] = "a", [5000] = "b" }, 1, 100000, 1, { [3000] = "c", [200000] = "d" })
  check("wide move of a sparse table", listed(e), "200000=d 2000=a 5000=b")
  fails("wide move into a frozen table", function() table.move({ 1 }, 1, 100000000, 1, table.freeze({})) end,
    "attempt to modify a readonly table")
end
-- Outside 1..#t+1 nothing shifts: the value is stored at that position.
do
  local t = { 1, 2 }
  table.insert(t, 0, "zero")
  check("insert at 0 stores t[0]", t[0], "zero")
  check("insert at 0 shifts nothing", t[1], 1)
  table.insert(t, 5, "five")
  check("insert beyond the end stores there", t[5], "five")
  check("insert beyond the end leaves a hole", t[3], nil)
  table.insert(t, -1, "neg")
  check("insert at a negative position", t[-1], "neg")
  table.insert(t, -10 ^ 9, "far")
  check("insert far below", t[-10 ^ 9], "far")
  table.insert(t, "-1000000000", "string")
  check("insert at a numeric string's position", t[-10 ^ 9], "string")
  check("insert at a string's position shifts nothing", t[1], 1)
  table.insert(t, "2", "two")
  check("insert at a numeric string inside", table.concat({ t[1], t[2], t[3] }, ","), "1,two,2")
  fails("insert at a position that is no number", function() table.insert(t, {}, 1) end,
    "invalid argument #2 to 'insert' (number expected, got table)")
  check("insert with three values fails", (pcall(table.insert, t, 1, 2, 3)), false)
  check("insert message", select(2, pcall(table.insert, t, 1, 2, 3)):find("wrong number of arguments to 'insert'", 1, true) ~= nil, true)
end
check("insert at the end", (function() local q = { 1 } table.insert(q, 2, 5) return q[2] end)(), 5)
-- Outside 1..#t nothing is removed.
do
  local t = { 1, 2, 3 }
  check("remove far below returns nothing", select("#", table.remove(t, -10 ^ 9)), 0)
  check("remove past the end returns nothing", select("#", table.remove(t, 4)), 0)
  check("remove at 0 returns nothing", select("#", table.remove(t, 0)), 0)
  check("removes outside the list keep it", table.concat(t, ","), "1,2,3")
  check("remove at a numeric string", table.remove(t, "1"), 1)
  check("remove at a fraction", table.remove(t, 1.5), 2)
  check("what remains", table.concat(t, ","), "3")
  check("remove with nil removes the last", table.remove(t, nil), 3)
  fails("remove at a position that is no number", function() table.remove({ 1 }, {}) end,
    "invalid argument #2 to 'remove' (number expected, got table)")
end
check("maxn", table.maxn({ [1] = 1, [10] = 2, x = 3 }), 10)
check("getn", table.getn({ 1, 2 }), 2)
local visited = 0
table.foreach({ a = 1, b = 2 }, function(k, v) visited += v end)
check("foreach", visited, 3)
check("foreachi result", table.foreachi({ 5, 6 }, function(i, v) if v == 6 then return i end end), 2)

-- create, find, clear, clone
local c = table.create(3, "x")
check("create fills", table.concat(c), "xxx")
check("create empty", #table.create(10), 0)
fails("create negative", function() table.create(-1) end)
check("find", table.find({ "a", "b", "c" }, "b"), 2)
check("find missing", table.find({ "a" }, "z"), nil)
check("find from init", table.find({ "a", "b", "a" }, "a", 2), 3)
check("find stops at nil", table.find({ 1, nil, 3 }, 3), nil)
local cl = { 1, 2, x = 3 }
table.clear(cl)
check("clear", next(cl), nil)
local mt = { __index = function() return "dflt" end }
local orig = setmetatable({ 1, k = "v" }, mt)
local copy = table.clone(orig)
check("clone copies", copy.k, "v")
check("clone is a new table", rawequal(copy, orig), false)
check("clone keeps metatable", getmetatable(copy), mt)
check("clone is shallow", copy[1], 1)

-- freeze
local frozen = table.freeze({ a = 1, list = { 1 } })
check("isfrozen", table.isfrozen(frozen), true)
check("isfrozen on plain table", table.isfrozen({}), false)
check("read frozen", frozen.a, 1)
fails("assign existing key", function() frozen.a = 2 end, "attempt to modify a readonly table")
fails("assign new key", function() frozen.b = 2 end, "attempt to modify a readonly table")
fails("rawset frozen", function() rawset(frozen, "a", 3) end, "attempt to modify a readonly table")
fails("insert into frozen", function() table.insert(frozen, 1) end, "attempt to modify a readonly table")
fails("remove from frozen", function() table.remove(frozen) end, "attempt to modify a readonly table")
fails("move into frozen", function() table.move({ 1 }, 1, 1, 1, frozen) end, "attempt to modify a readonly table")
fails("sort frozen", function() table.sort(frozen) end, "attempt to modify a readonly table")
fails("clear frozen", function() table.clear(frozen) end, "attempt to modify a readonly table")
fails("setmetatable on frozen", function() setmetatable(frozen, {}) end, "attempt to modify a readonly table")
fails("freeze twice", function() table.freeze(frozen) end)
fails("freeze protected metatable", function() table.freeze(setmetatable({}, { __metatable = false })) end)
check("value unchanged", frozen.a, 1)
frozen.list[1] = 5
check("inner table not frozen", frozen.list[1], 5)
local fa = table.freeze({ 10, 20, 30 })
check("length of frozen array", #fa, 3)
check("rawlen of frozen array", rawlen(fa), 3)
check("rawget of frozen", rawget(fa, 2), 20)
check("ipairs over frozen", (function() local s = 0 for _, v in ipairs(fa) do s += v end return s end)(), 60)
check("pairs over frozen", (function() local s = 0 for _, v in pairs(fa) do s += v end return s end)(), 60)
check("iteration over frozen", (function() local s = 0 for _, v in fa do s += v end return s end)(), 60)
check("next over frozen", next(fa), 1)
check("concat frozen", table.concat(fa, ","), "10,20,30")
check("unpack frozen", select("#", unpack(fa)), 3)
check("find in frozen", table.find(fa, 30), 3)
check("clone of frozen is not frozen", table.isfrozen(table.clone(fa)), false)
check("clone of frozen has contents", table.clone(fa)[2], 20)
local class = { greet = function() return "hi" end }
class.__index = class
table.freeze(class)
check("frozen table as metatable", setmetatable({}, class).greet(), "hi")
local withmt = setmetatable({ x = 1 }, { __index = function(_, k) return k .. "?" end })
table.freeze(withmt)
check("frozen keeps own keys", withmt.x, 1)
check("frozen keeps __index", withmt.y, "y?")
check("getmetatable of frozen", type(getmetatable(withmt)), "table")
check("getmetatable of frozen plain", getmetatable(table.freeze({})), nil)

check("failures", failures, 0)
if failures == 0 then print("ok") else error("checks failed") end
