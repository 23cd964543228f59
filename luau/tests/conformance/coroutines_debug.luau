-- coroutines and the debug library.
local failures = 0
local function check(label, got, want)
  if got ~= want then
    failures += 1
    print(`FAIL {label}: got {tostring(got)}, want {tostring(want)}`)
  end
end

local co = coroutine.create(function(a, b)
  check("resume arguments", a + b, 3)
  local c = coroutine.yield(a * 10)
  local d, e = coroutine.yield(c + 1)
  return d .. e
end)
check("status suspended", coroutine.status(co), "suspended")
local ok, v = coroutine.resume(co, 1, 2)
check("first yield", ok and v, 10)
ok, v = coroutine.resume(co, 5)
check("second yield", v, 6)
ok, v = coroutine.resume(co, "x", "y")
check("return value", v, "xy")
check("status dead", coroutine.status(co), "dead")
local ok2, msg = coroutine.resume(co)
check("resume dead", ok2, false)
check("resume dead message", msg, "cannot resume dead coroutine")

local gen = coroutine.wrap(function()
  for i = 1, 3 do coroutine.yield(i) end
end)
check("wrap", gen() + gen() + gen(), 6)

local failing = coroutine.create(function() error("inside", 0) end)
local okf, ef = coroutine.resume(failing)
check("error in coroutine", okf, false)
check("error value", ef, "inside")

local main = coroutine.running()
check("running in main", main, nil)
local inner
local co2 = coroutine.create(function()
  inner = coroutine.running()
  check("status running", coroutine.status(inner), "running")
  check("isyieldable inside", coroutine.isyieldable(), true)
end)
coroutine.resume(co2)
check("running inside", inner, co2)
check("isyieldable in main", coroutine.isyieldable(), false)

-- close
local closable = coroutine.create(function() coroutine.yield() end)
coroutine.resume(closable)
check("close suspended", coroutine.close(closable), true)
check("closed is dead", coroutine.status(closable), "dead")
check("resume closed", (coroutine.resume(closable)), false)
local errored = coroutine.create(function() error("bad", 0) end)
coroutine.resume(errored)
local cok, cerr = coroutine.close(errored)
check("close errored", cok, false)
check("close errored value", cerr, "bad")
check("close running fails", (pcall(coroutine.close, coroutine.create(function() end))), true)

-- yield across pcall
local across = coroutine.create(function()
  local okp, val = pcall(function() return coroutine.yield("paused") end)
  return okp, val
end)
local _, first = coroutine.resume(across)
check("yield inside pcall", first, "paused")
local _, okp, val = coroutine.resume(across, "resumed")
check("pcall result after yield", okp and val, "resumed")

-- producer / consumer
local function producer()
  return coroutine.create(function()
    for _, w in ipairs({ "a", "b", "c" }) do coroutine.yield(w) end
  end)
end
local out = {}
local p = producer()
while true do
  local _, w = coroutine.resume(p)
  if w == nil then break end
  out[#out + 1] = w
end
check("producer consumer", table.concat(out), "abc")

-- debug.info
local function named(a, b, ...) return debug.info(1, "sln") end
local src, line, name = named()
check("info source", src, '[string "coroutines_debug.luau"]')
check("info line", line, debug.info(named, "l"))
check("info name", name, "named")
local nparams, vararg = debug.info(named, "a")
check("info arity", nparams, 2)
check("info vararg", vararg, true)
check("info function", debug.info(1, "f") ~= nil, true)
check("info of a native", debug.info(print, "s"), "[C]")
check("info past the stack", debug.info(100, "l"), nil)
local function level2() return debug.info(2, "n") end
local function caller() return level2() end
check("info level 2 name", caller(), "caller")
local anon = function() return debug.info(1, "n") end
check("info name of a local function value", anon(), "anon")
local parked = coroutine.create(function() coroutine.yield() end)
coroutine.resume(parked)
check("info of a suspended thread", debug.info(parked, 1, "s"), '[string "coroutines_debug.luau"]')
-- The levels of a suspended coroutine: the function it yielded from, the
-- functions that called it, and nothing below its body.
do
  local function stepper()
    coroutine.yield()
  end
  local function body()
    stepper()
  end
  local co = coroutine.create(body)
  coroutine.resume(co)
  check("suspended level 0", debug.info(co, 0, "n"), "yield")
  check("suspended level 1", debug.info(co, 1, "n"), "stepper")
  check("suspended level 2", debug.info(co, 2, "n"), "body")
  check("suspended level 2 line", debug.info(co, 2, "l"), debug.info(body, "l") + 1)
  check("suspended level 2 function", debug.info(co, 2, "f"), body)
  check("below the body of a suspended coroutine", debug.info(co, 3, "n"), nil)
  check("far below it", select("#", debug.info(co, 4, "nslf")), 0)
  -- The same from inside a running coroutine: its body is the last level.
  local seen
  local function running_body()
    seen = { debug.info(1, "n"), debug.info(2, "n") }
  end
  coroutine.wrap(running_body)()
  check("running coroutine level 1", seen[1], "running_body")
  check("below the body of a running coroutine", seen[2], nil)
  local trace = debug.traceback(co)
  check("traceback of a suspended coroutine names its body", string.find(trace, "function body", 1, true) ~= nil, true)
end
local tb = debug.traceback("msg")
check("traceback starts with message", string.sub(tb, 1, 4), "msg\n")
check("traceback number message", string.sub(debug.traceback(42), 1, 3), "42\n")

check("failures", failures, 0)
if failures == 0 then print("ok") else error("checks failed") end
