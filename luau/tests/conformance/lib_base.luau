-- The base library and the sandbox: what scripts can and cannot reach.
local failures = 0
local function check(label, got, want)
  if got ~= want then
    failures += 1
    print(`FAIL {label}: got {tostring(got)}, want {tostring(want)}`)
  end
end

-- Nothing reaches files, processes, loaded code or the runtime underneath.
for _, name in ipairs({ "io", "os", "package", "require", "load", "loadfile", "loadstring", "dofile", "module",
                        "jit", "ffi", "bit", "newthread", "getregistry" }) do
  check(`global {name} absent`, _G[name], nil)
end
check("string.dump absent", string.dump, nil)
for _, name in ipairs({ "getinfo", "getlocal", "setlocal", "getupvalue", "setupvalue", "sethook", "gethook",
                        "getregistry", "setmetatable", "getmetatable", "getfenv", "setfenv", "upvalueid" }) do
  check(`debug.{name} absent`, debug[name], nil)
end
check("_VERSION", _VERSION, "Luau")
check("_G is the globals table", _G._G, _G)

-- collectgarbage takes Luau's two options only.
check("collectgarbage count", type(collectgarbage("count")), "number")
check("collectgarbage collect", collectgarbage(), 0)
local ok, e = pcall(collectgarbage, "stop")
check("collectgarbage stop refused", ok, false)
check("collectgarbage message", string.find(e, "collectgarbage must be called with 'count' or 'collect'", 1, true) ~= nil, true)
check("gcinfo", type(gcinfo()), "number")

-- type and typeof.
check("type nil", type(nil), "nil")
check("type number", type(1), "number")
check("type string", type(""), "string")
check("type table", type({}), "table")
check("type function", type(print), "function")
check("type thread", type(coroutine.create(print)), "thread")
check("type userdata", type(newproxy()), "userdata")
check("type vector", type(vector.create(1, 2, 3)), "vector")
check("type buffer", type(buffer.create(1)), "buffer")
check("typeof vector", typeof(vector.zero), "vector")
check("typeof buffer", typeof(buffer.create(1)), "buffer")
check("typeof newproxy ignores __type", typeof(newproxy(true)), "userdata")
local proxy = newproxy(true)
getmetatable(proxy).__type = "Fake"
check("typeof spoofed proxy", typeof(proxy), "userdata")

-- tostring.
check("tostring true", tostring(true), "true")
check("tostring nil", tostring(nil), "nil")
check("tostring table prefix", string.sub(tostring({}), 1, 7), "table: ")
check("tostring function prefix", string.sub(tostring(print), 1, 10), "function: ")
check("tostring __tostring", tostring(setmetatable({}, { __tostring = function() return "T" end })), "T")
check("tostring vector", tostring(vector.create(1, 2.5, -3)), "1, 2.5, -3")
check("tostring buffer prefix", string.sub(tostring(buffer.create(0)), 1, 8), "buffer: ")

-- getmetatable / setmetatable.
local mt = {}
local t = setmetatable({}, mt)
check("setmetatable returns table", setmetatable(t, mt), t)
check("getmetatable", getmetatable(t), mt)
check("getmetatable of number", getmetatable(1), nil)
check("getmetatable of buffer", getmetatable(buffer.create(1)), nil)
check("getmetatable of vector has an __index function", type(getmetatable(vector.one).__index), "function")
check("the vector __index reads components", getmetatable(vector.one).__index(vector.create(4, 5, 6), "y"), 5)

-- next, pairs, ipairs, select, unpack, rawequal.
check("next of empty", next({}), nil)
local k, v = next({ 10 })
check("next first", k + v, 11)
local seen = 0
for _ in pairs({ a = 1, b = 2, 3 }) do seen += 1 end
check("pairs visits all", seen, 3)
check("select #", select("#"), 0)
check("unpack", select(2, unpack({ "a", "b" })), "b")
check("rawequal same", rawequal(t, t), true)
check("rawequal different", rawequal({}, {}), false)

-- newproxy
check("newproxy without metatable", getmetatable(newproxy()), nil)
check("newproxy with metatable", type(getmetatable(newproxy(true))), "table")

-- getfenv/setfenv work on script functions.
local env = setmetatable({}, { __index = _G })
local function uses_global() return some_global end
setfenv(uses_global, env)
env.some_global = 9
check("setfenv", uses_global(), 9)
check("getfenv", getfenv(uses_global), env)

check("failures", failures, 0)
if failures == 0 then print("ok") else error("checks failed") end
