-- What a script must not reach or change: frozen contents, finalizers, the
-- string metatable, the running thread's environment, the host's libraries.
local failures = 0
local function check(label, got, want)
  if got ~= want then
    failures += 1
    print(`FAIL {label}: got {tostring(got)}, want {tostring(want)}`)
  end
end
local function fails(label, f, ...)
  local ok, e = pcall(f, ...)
  check(label .. " fails", ok, false)
  return tostring(e)
end

-- Nothing of the host system or of the runtime's own machinery.
for _, name in { "load", "loadstring", "dofile", "require", "module", "os", "io", "ffi", "jit", "package", "bit",
  "_ENV" } do
  check(`no global {name}`, getfenv(0)[name], nil)
end
check("no string.dump", string.dump, nil)
check("no debug.getregistry", debug.getregistry, nil)
check("no debug.getupvalue", debug.getupvalue, nil)
check("no debug.getlocal", debug.getlocal, nil)
check("no debug.sethook", debug.sethook, nil)
-- Library functions read as built-ins, whatever they are written in: their
-- environment is the globals and stays so.
for i, f in { table.insert, string.rep, print, vector.create, math.clamp, coroutine.wrap } do
  check(`library function {i} environment`, getfenv(f) == _G, true)
  check(`library function {i} keeps it`, (pcall(setfenv, f, {})), false)
end
check("setfenv message", select(2, pcall(setfenv, table.insert, {})):find("cannot change environment of given object", 1, true) ~= nil, true)
local levels = setmetatable({}, { __index = _G })
local function where() return getfenv(), getfenv(1), getfenv(2) end
setfenv(where, levels)
local e0, e1, e2 = where()
check("getfenv default level", e0 == levels, true)
check("getfenv level 1", e1 == levels, true)
check("getfenv level 2", e2 == _G, true)
check("getfenv bad level", (pcall(getfenv, 50)), false)

-- Frozen tables stay frozen: their iterators do not hand out the contents.
local frozen = table.freeze({ a = 1, 10, 20 })
local _, state = pairs(frozen)
check("pairs state is the table", rawequal(state, frozen), true)
local _, istate = ipairs(frozen)
check("ipairs state is the table", rawequal(istate, frozen), true)
fails("write through the pairs state", function() state.a = 2 end)
check("frozen value kept", frozen.a, 1)
local sum = 0
for _, v in ipairs(frozen) do sum += v end
check("ipairs walks a frozen array", sum, 30)
local keys = 0
for _ in pairs(frozen) do keys += 1 end
check("pairs walks a frozen table", keys, 3)

-- Finalizers never run: a proxy's __gc reads back but is not called.
local ran = false
do
  local p = newproxy(true)
  local mt = getmetatable(p)
  mt.__gc = function() ran = true end
  check("__gc reads back", type(mt.__gc), "function")
  check("__gc is not a raw field", next(mt), nil)
  rawset(mt, "__gc", function() ran = true end)
  check("rawset __gc reads back", type(rawget(mt, "__gc")), "function")
  check("__gc still not a raw field", next(mt), nil)
  mt.__index = function(_, k) return k .. "!" end
  check("other fields work", p.hi, "hi!")
  -- The proxy's metatable is a plain table to scripts: it has no metatable
  -- until one is given, and one may be.
  check("the proxy metatable has no metatable", getmetatable(mt), nil)
  local base = { __index = { extra = 7 } }
  check("the proxy metatable takes a metatable", setmetatable(mt, base), mt)
  check("getmetatable gives it back", getmetatable(mt), base)
  check("its __index reaches other fields", mt.extra, 7)
  check("__gc still reads back", type(mt.__gc), "function")
  local copy = table.clone(mt)
  check("a clone keeps the metatable", getmetatable(copy), base)
  check("a clone has the __gc field", type(rawget(copy, "__gc")), "function")
  base.__metatable = "locked"
  check("a later __metatable shows", getmetatable(mt), "locked")
  fails("then it cannot be replaced", setmetatable, mt, {})
end
for _ = 1, 3 do collectgarbage() end
check("no finalizer ran", ran, false)

-- A proxy whose __gc refers to the proxy itself is still collected.
do
  local seen = setmetatable({}, { __mode = "k" })
  do
    local p = newproxy(true)
    getmetatable(p).__gc = function() return p end
    seen[p] = true
  end
  for _ = 1, 3 do collectgarbage() end
  check("a self-referring proxy is collected", next(seen), nil)
end

-- The string metatable scripts see is a copy: changing it changes nothing.
check("string metatable index", getmetatable("").__index, string)
fails("string metatable is frozen", function() getmetatable("").__add = function() end end)
getmetatable("").__index = {}
check("string methods unchanged", ("ab"):rep(2), "abab")
fails("strings still have no arithmetic", function() return "a" + {} end)

-- setfenv changes functions, never the thread's environment (the host's
-- globals).
local e = fails("setfenv 0", setfenv, 0, {})
check("setfenv 0 message", string.find(e, "cannot change the environment of a thread", 1, true) ~= nil, true)
check("globals intact", type(getfenv(0).print), "function")
local function probe()
  setfenv(1, { answer = 42 })
  return answer
end
check("setfenv 1 is the caller", probe(), 42)
local function outer()
  local function inner() setfenv(2, { seen = "outer" }) end
  inner()
  return seen
end
check("setfenv 2 is the caller's caller", outer(), "outer")
local function target() return marker end
setfenv(target, { marker = "by value" })
check("setfenv by function", target(), "by value")
fails("setfenv bad level", setfenv, 50, {})
fails("setfenv on a library function", setfenv, print, {})

-- table.find reads raw: an __index that always answers cannot hold it.
check("find ignores __index", table.find(setmetatable({}, { __index = tostring }), "x"), nil)
check("find still compares with __eq", table.find({ 1, 2, 3 }, 3), 3)

-- Error values keep their metatables; pcall hands them back unchanged.
local obj = setmetatable({}, { __tostring = function() return "custom" end })
local ok, got = pcall(error, obj)
check("error object", ok == false and rawequal(got, obj), true)
check("error object text", tostring(got), "custom")

-- Patterns: Luau's rules for positions, NUL bytes and replacements.
check("find past the end", string.find("abc", "", 5), nil)
check("find at the end", string.find("abc", "", 4), 4)
check("NUL in a pattern", string.find("a\0b", "a\0b"), 1)
check("NUL class", string.find("a\0b", "%z"), 2)
check("percent in replacement", (string.gsub("abc", "b", "%%")), "a%c")
fails("bad percent in replacement", string.gsub, "abc", "b", "%x")
check("position captures", select(2, string.gsub("abc", "()b", "%1")), 1)
check("balanced", string.match("f(a(b)c)d", "%b()"), "(a(b)c)")
check("frontier", string.match("THE (quick) fox", "%f[%a]%a+", 5), "quick")
check("back reference", string.match("xyzzy", "(z)%1"), "z")
check("number replacement", (string.gsub("a", "a", function() return 0.1 + 0.2 end)), "0.30000000000000004")
check("too complex", string.find(fails("deep pattern", string.find, string.rep("a", 300), string.rep("a?", 300)),
  "pattern too complex", 1, true) ~= nil, true)

-- The translation's own names are not the script's: variables and globals
-- spelled like them are the script's own.
function __hv_c() return "c" end
check("global named like a helper", __hv_c(), "c")
local __hv_i = 5
check("local named like a helper", __hv_i, 5)
function goto() return "g" end
check("global named goto", goto(), "g")
local helpers = { __hv_iter = 1 }
function helpers.__hv_len() return "len" end
function helpers:__hv_mc() return self.__hv_iter end
check("fields named like helpers", helpers.__hv_len() .. helpers:__hv_mc(), "len1")
local n = 0
for i = 1, 3 do n += i end
check("loops still counted after the shadowing", n, 6)

check("failures", failures, 0)
if failures == 0 then print("ok") else error("checks failed") end
