-- The runtime library where Luau's documented behaviour is easy to miss:
-- missing arguments, debug.info, bit32, math, string formatting and
-- packing, tables, utf8, vectors, proxies, the collector, and arguments at
-- the edges of the number range.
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
local function fails_with(label, part, f, ...)
  local m = message(f, ...)
  if not has(m, part) then
    failures += 1
    print(`FAIL {label}: got "{m}", want "{part}"`)
  end
end

-- type, typeof and getmetatable need their argument, even if it is nil.
fails_with("type()", "missing argument #1", function() return type() end)
fails_with("typeof()", "missing argument #1", function() return typeof() end)
fails_with("getmetatable()", "missing argument #1", function() return getmetatable() end)
check("type(nil)", type(nil), "nil")
check("typeof(nil)", typeof(nil), "nil")
check("getmetatable(nil)", getmetatable(nil), nil)

-- debug.info
fails_with("repeated option", "duplicate option", debug.info, 1, "ll")
fails_with("repeated option on a function", "duplicate option", debug.info, print, "nsn")
fails_with("unknown option", "invalid option", debug.info, 1, "x")
check("built-in name: math.sqrt", debug.info(math.sqrt, "n"), "sqrt")
check("built-in name: print", debug.info(print, "n"), "print")
check("built-in name: string.format", debug.info(string.format, "n"), "format")
check("built-in name: table.insert", debug.info(table.insert, "n"), "insert")
check("built-in source", debug.info(math.sqrt, "s"), "[C]")
check("built-in line", debug.info(math.sqrt, "l"), -1)
local function named() end
check("script function name", debug.info(named, "n"), "named")
do
  -- A coroutine that died with an error keeps the line it was at.
  local co = coroutine.create(function()
    local x = nil
    return x.field -- line 50
  end)
  local ok = coroutine.resume(co)
  check("the coroutine failed", ok, false)
  check("its status", coroutine.status(co), "dead")
  local src, line = debug.info(co, 0, "sl")
  check("level 0 source", has(src, "library_edges.luau"), true)
  check("level 0 line", line, 50)
  check("traceback keeps the line", has(debug.traceback(co), 'library_edges.luau"]:50'), true)
  local co2 = coroutine.create(function()
    error("stop") -- line 60
  end)
  coroutine.resume(co2)
  check("error() is level 0", debug.info(co2, 0, "s"), "[C]")
  check("error's name", debug.info(co2, 0, "n"), "error")
  check("the caller is level 1", debug.info(co2, 1, "l"), 60)
  check("traceback of error()", has(debug.traceback(co2), 'library_edges.luau"]:60'), true)
  check("beyond the stack", debug.info(co2, 5, "l"), nil)
  local co3 = coroutine.create(function()
    local function inner() string.rep() end -- line 69
    inner() -- line 70
  end)
  coroutine.resume(co3)
  check("a library function at level 0", debug.info(co3, 0, "n"), "rep")
  check("its caller's line", debug.info(co3, 1, "l"), 69)
  check("the next caller's line", debug.info(co3, 2, "l"), 70)
  check("function names", debug.info(co3, 1, "n"), "inner")
end

-- bit32.arshift with a negative displacement shifts left.
check("arshift(-1, -1)", bit32.arshift(-1, -1), 4294967294)
check("arshift(1, -4)", bit32.arshift(1, -4), 16)
check("arshift(-1, 1)", bit32.arshift(-1, 1), 4294967295)
check("arshift(0x80000000, 31)", bit32.arshift(0x80000000, 31), 4294967295)
check("arshift past 32", bit32.arshift(0x40000000, 40), 0)

-- math
fails_with("random with three arguments", "wrong number of arguments", math.random, 1, 2, 3)
check("random with two", math.random(4, 4), 4)
local nan = 0 / 0
local function isnan(x) return x ~= x end
check("min(nan, 1)", isnan(math.min(nan, 1)), true)
check("min(1, nan)", math.min(1, nan), 1)
check("max(nan, 1)", isnan(math.max(nan, 1)), true)
check("max(1, nan)", math.max(1, nan), 1)
check("min(2, nan, 1)", math.min(2, nan, 1), 1)
check("max of four", math.max(1, 9, 3, 4), 9)
check("min of four", math.min(5, 9, -3, 4), -3)
check("math.isnan", math.isnan(nan), true)
check("math.isnan(1)", math.isnan(1), false)
check("math.isinf", math.isinf(-math.huge), true)
check("math.isinf(nan)", math.isinf(nan), false)
check("math.isfinite", math.isfinite(1e308), true)
check("math.isfinite(inf)", math.isfinite(math.huge), false)
check("math.isfinite(nan)", math.isfinite(nan), false)
check("math.e", math.e, math.exp(1))
check("math.phi", math.phi, (1 + math.sqrt(5)) / 2)
check("math.sqrt2", math.sqrt2, math.sqrt(2))
check("math.tau", math.tau, 2 * math.pi)
check("math.nan", isnan(math.nan), true)
-- math.noise has a defined answer for every argument.
check("noise of a huge argument", isnan(math.noise(1e300)), true)
check("noise of infinity", isnan(math.noise(math.huge, 0, 0)), true)
check("noise of nan", isnan(math.noise(0, nan, 0)), true)
check("noise beyond the int range", math.noise(3e9, 0.5, 0.5), math.noise(3e9 + 256, 0.5, 0.5))

-- string.format
check("%q control characters", string.format("%q", "\0\r"), '"\\000\\r"')
check("%q newline and quote", string.format("%q", 'a\n"b'), '"a\\\n\\"b"')
fails_with("six flags", "invalid format (repeated flags)", string.format, "%------d", 1)
check("five flags", string.format("%-----3d|", 1), "1  |")

-- string.pack, unpack and packsize
check("packsize j is lua_Integer's", string.packsize("j"), 4)
check("packsize J", string.packsize("J"), 4)
fails_with("integral size too large", "integral size (17) out of limits [1,16]", string.pack, "i17", 1)
fails_with("integral size zero", "integral size (0) out of limits [1,16]", string.packsize, "i0")
-- A size may be as large as the largest string, 2^30 bytes.
check("packsize of the largest c", string.packsize("c1073741824"), 1073741824)
check("packsize of the largest c, leading zeros", string.packsize("c001073741824"), 1073741824)
fails_with("a c one byte larger", "size specifier is too large", string.packsize, "c1073741825")
fails_with("a c far larger", "size specifier is too large", string.pack, "c2000000000", "")
fails_with("digits beyond any int", "size specifier is too large", string.packsize, "c99999999999999999999")
fails_with("an i that large", "size specifier is too large", string.packsize, "i1073741825")
fails_with("an i of 2^30", "integral size (1073741824) out of limits [1,16]", string.packsize, "i1073741824")
fails_with("the largest c and one byte", "format result too large", string.packsize, "c1073741824b")
fails_with("unpack of the largest c from a short string", "data string too short", string.unpack, "c1073741824", "abc")
fails_with("packsize too large", "format result too large", string.packsize, "c1000000000c1000000000")
fails_with("unpack of 9 bytes that do not fit", "9-byte integer does not fit into Lua Integer", string.unpack, "<i9",
  "\0\0\0\0\0\0\0\0\1")
check("unpack of 9 bytes that fit", string.unpack("<i9", "\255\255\255\255\255\255\255\255\255"), -1)
check("unpack from position 0", string.unpack("B", "\7", 0), 7)
check("unpack next position from 0", select(2, string.unpack("B", "\7", 0)), 2)
fails_with("unpack from -2^63", "initial position out of string", string.unpack, "B", "x", -2 ^ 63)
fails_with("unpack past the end", "initial position out of string", string.unpack, "B", "x", 3)

-- table
do
  local t = { 1, 2, 3 }
  table.insert(t, 0, "z")
  check("insert at 0", t[0], "z")
  check("insert at 0 shifts nothing", table.concat(t, ","), "1,2,3")
  local locked = setmetatable({}, { __metatable = "no" })
  fails_with("clone of a protected metatable", "table has a protected metatable", table.clone, locked)
  local mt = {}
  local f = table.freeze(setmetatable({}, mt))
  check("frozen getmetatable", getmetatable(f), mt)
  mt.__metatable = "later"
  check("frozen getmetatable honours a later __metatable", getmetatable(f), "later")
  local big = {}
  big[2147483647] = "top"
  check("concat ending at 2^31 - 1", table.concat(big, "", 2147483647, 2147483647), "top")
  big[2147483646] = "next"
  check("concat up to 2^31 - 1", table.concat(big, "-", 2147483646, 2147483647), "next-top")
end

-- utf8: surrogates are not characters.
fails_with("codepoint of a surrogate", "invalid UTF-8 code", utf8.codepoint, "\u{D800}")
do
  local n, at = utf8.len("ab\u{DFFF}c")
  check("len reports a surrogate", n, nil)
  check("len gives its position", at, 3)
  fails_with("codes stops at a surrogate", "invalid UTF-8 code", function() for _ in utf8.codes("\u{DABC}") do end end)
  check("char still writes one", utf8.char(0xD800), "\u{D800}")
  fails_with("len from -2^63", "initial position out of string", utf8.len, "abc", -2 ^ 63)
  fails_with("codepoint from -2^63", "out of range", utf8.codepoint, "abc", -2 ^ 63)
  fails_with("offset from -2^63", "position out of range", utf8.offset, "abc", 1, -2 ^ 63)
end

-- Vectors
do
  local v = vector.create(1, 2, 3)
  fails_with("index w", "attempt to index vector with 'w'", function() return v.w end)
  fails_with("index a library name", "attempt to index vector with 'magnitude'", function() return v.magnitude end)
  fails_with("index a number", "attempt to index vector with '1'", function() return v[1] end)
  check("upper-case components", v.X + v.Y + v.Z, 6)
  check("vector * numeric string", v * "2", vector.create(2, 4, 6))
  check("numeric string * vector", "2" * v, vector.create(2, 4, 6))
  check("vector / numeric string", v / "2", vector.create(0.5, 1, 1.5))
  check("numeric string / vector", "6" / v, vector.create(6, 3, 2))
  check("vector // numeric string", v // "2", vector.create(0, 1, 1))
  fails_with("vector + numeric string", "attempt to perform arithmetic", function() return v + "1" end)
  fails_with("vector * other string", "attempt to perform arithmetic", function() return v * "x" end)
  check("scalar is taken as a float", (vector.create(3, 0, 0) * 0.1).x, (vector.create(0.1, 0, 0) * 3).x)
  -- A vector with a NaN component is refused as a key, like NaN itself.
  local bad = vector.create(0, 0 / 0, 0)
  local t = {}
  fails_with("NaN vector key in an assignment", "table index contains NaN", function() t[bad] = 1 end)
  fails_with("NaN vector key in a constructor", "table index contains NaN", function() return { [bad] = 1 } end)
  fails_with("NaN vector key in rawset", "table index contains NaN", rawset, t, bad, 1)
  fails_with("NaN vector key in a compound assignment", "table index contains NaN", function() t[bad] += 1 end)
  check("reading with it gives nil", t[bad], nil)
  t[v] = "ok"
  check("other vectors are keys", t[v], "ok")
end

-- Proxies
do
  local p = newproxy(true)
  local mt = getmetatable(p)
  local base = { __index = { extra = 1 } }
  check("a proxy's metatable takes a metatable", setmetatable(mt, base), mt)
  check("and gives it back", getmetatable(mt), base)
  check("through its __index", mt.extra, 1)
  local weak = setmetatable({}, { __mode = "k" })
  do
    local q = newproxy(true)
    getmetatable(q).__gc = function() return q end
    weak[q] = true
  end
  collectgarbage()
  collectgarbage()
  check("a proxy whose __gc refers to it is collected", next(weak), nil)
end

-- The collector runs in a loop that allocates nothing once compiled: a
-- weak table clears within a bounded number of iterations.
do
  local weak = setmetatable({}, { __mode = "k" })
  weak[{}] = true
  local i = 0
  while next(weak) ~= nil and i < 50000000 do
    local s = "x" .. i -- removed by the compiler: it is never used
    i += 1
  end
  check("the weak table cleared", next(weak), nil)
  check("within a bounded number of iterations", i < 50000000, true)
end

-- buffer writes of integers at the edges of the number range.
do
  local b = buffer.create(4)
  for _, value in { 2 ^ 63, -2 ^ 63 - 2 ^ 12, 2 ^ 70, -(2 ^ 64), math.huge, -math.huge, nan } do
    buffer.writei32(b, 0, value)
    check(`writei32 of {value}`, buffer.readi32(b, 0), 0)
    buffer.writeu32(b, 0, value)
    check(`writeu32 of {value}`, buffer.readu32(b, 0), 0)
  end
  buffer.writei32(b, 0, -1)
  check("writei32 of -1", buffer.readu32(b, 0), 4294967295)
  buffer.writeu16(b, 0, 65537)
  check("writeu16 wraps", buffer.readu16(b, 0), 1)
end

-- Limits of this platform (see the README): a thread's stack holds about
-- 65,500 values, and setfenv cannot change a thread's environment.
do
  local function widening(n, ...)
    if n == 0 then return select("#", ...) end
    return widening(n - 1, 1, 2, 3, 4, 5, 6, 7, 8, ...)
  end
  check("calls passing a few hundred values", widening(100), 800)
  fails_with("calls passing tens of thousands overflow", "stack overflow", widening, 10000)
  fails_with("setfenv(0, t)", "'setfenv' cannot change the environment of a thread", setfenv, 0, {})
end

check("failures", failures, 0)
if failures == 0 then print("ok") else error("checks failed") end
