#include "luau/runtime/runtime_lua.h"

namespace hv::luau {

// The part of Luau's library that is cheapest written in Lua, so that the
// trace compiler can inline it into scripts: the helpers every translated
// chunk calls, the vector type, bit32, the table additions, frozen tables
// and the sandboxed base library. It runs once per VM with the original
// libraries at hand and keeps them in locals only; its own environment is
// emptied before it returns, so nothing here leaks a way out to scripts.
const char* const kRuntimeLua = R"LUA(
local C, G, ffi, bit, require, rawdebug, counter_ud, follow, BUFMT, HOSTMTS, poll_ud, state_ud = ...

local type, rawget, rawset, rawequal, select, error, tonumber0 = type, rawget, rawset, rawequal, select, error, tonumber
local getmetatable, setmetatable0, next0, pairs0, ipairs0, unpack0 = getmetatable, setmetatable, next, pairs, ipairs, unpack
local pcall, xpcall, assert, getfenv, setfenv, newproxy, gcinfo, collectgarbage0 =
      pcall, xpcall, assert, getfenv, setfenv, newproxy, gcinfo, collectgarbage
local math0, string0, table0, coroutine0 = math, string, table, coroutine
local floor, ceil, abs, sqrt, atan2, huge, log = math.floor, math.ceil, math.abs, math.sqrt, math.atan2, math.huge, math.log
local sub = string.sub
local getmt_raw = rawdebug.getmetatable
local tnew = require("table.new")
local tclear = require("table.clear")
local tobit, band0, bor0, bxor0, bnot0 = bit.tobit, bit.band, bit.bor, bit.bxor, bit.bnot
local lshift0, rshift0, arshift0, rol0, ror0, bswap0 = bit.lshift, bit.rshift, bit.arshift, bit.rol, bit.ror, bit.bswap
local num2str, tostring_c, reserve = C.num2str, C.tostring, C.reserve

local getinfo = rawdebug.getinfo
-- Room for the traces of a whole game's scripts before the compiler starts
-- over: a game with a thousand entity scripts fills a few thousand traces,
-- and flushing them every few ticks costs far more than the memory. Machine
-- code is only allocated as traces are made.
require("jit").opt.start("maxtrace=20000", "maxrecord=8000", "maxmcode=65536", "maxside=200", "maxsnap=1000")

setfenv(1, {})

local RO = "attempt to modify a readonly table"

-- The checkpoint counter that translated chunks count down.
local counter = ffi.cast("int32_t*", counter_ud)

-- What a checkpoint calls when the counter runs out. The host's callback is
-- reached through a foreign call, which compiled code makes in place; only
-- when the callback fails or memory needs attention does `follow`, a
-- runtime function that may collect or raise, run as well. Calling that
-- one at every interrupt would leave compiled code each time and break the
-- traces around every checkpoint.
local poll = ffi.cast("int32_t (*)(void*)", poll_ud)
local vmstate = ffi.cast("void*", state_ud)
local function interrupt()
  if poll(vmstate) ~= 0 then follow() end
end

-- Library work that one call can make large (copying, shifting, scanning)
-- is charged to the counter, one checkpoint for about 16 elements or 1024
-- bytes copied (the rates of the layer's native functions), so that a loop
-- of such calls reaches the interrupt function as often as its work
-- deserves.
local function charge(n)
  if n >= 1 then
    if n > 16777216 then n = 16777216 end
    local c = counter[0] - n
    counter[0] = c
    if c < 0 then interrupt() end
  end
end

-- Raises `msg` at the first caller outside this runtime, as an error raised
-- by a native library function would be.
local function raise(msg)
  local level = 2
  while true do
    local info = getinfo(level, "S")
    if info == nil or (info.source ~= "=[C]" and info.what ~= "C") then break end
    level = level + 1
  end
  error(msg, level)
end

-- Script values that are FFI data: Luau's vectors, and the host's inline
-- userdata types (see define_inline below), told apart by their C type.
local istype, ctypeof = ffi.istype, ffi.typeof
ffi.cdef("struct vector { const float x, y, z; };")
local vtype = ffi.typeof("struct vector")
local function isvec(v) return (istype(vtype, v)) end
local HOSTCT = {}  -- C type id -> metatable of an inline host type
local function hostmt(v) return HOSTCT[tonumber0(ctypeof(v))] end
-- The metatable that decides a value's events: an inline host value's own;
-- for the rest, the runtime's.
local function mt_of(x)
  if type(x) == "cdata" then return hostmt(x) end
  return getmt_raw(x)
end

-- Type names as Luau reports them (`typeof`, and the names in messages):
-- a host type answers with its own name.
local function tname(v)
  local t = type(v)
  if t == "cdata" then
    local mt = hostmt(v)
    if mt ~= nil then return rawget(mt, "__type") end
    return "vector"
  end
  if t == "userdata" then
    local mt = getmt_raw(v)
    if mt == BUFMT then return "buffer" end
    if mt ~= nil and HOSTMTS[mt] then
      local n = rawget(mt, "__type")
      if type(n) == "string" then return n end
    end
  end
  return t
end

local function argerr(i, fname, msg)
  raise("invalid argument #" .. i .. " to '" .. fname .. "' (" .. msg .. ")")
end

local function checknum(x, i, fname)
  if type(x) ~= "number" then
    local n = tonumber0(x)
    if n == nil then argerr(i, fname, "number expected, got " .. tname(x)) end
    return n
  end
  return x
end

-- A position or count argument as Luau reads one: a number (or numeric
-- string) truncated toward zero to 32 bits. NaN, the infinities and
-- anything beyond 32 bits become -2^31, as Luau's own conversion gives them,
-- so that no call takes a bad number for an enormous range to walk.
local function int_arg(x, i, fname)
  x = checknum(x, i, fname)
  if x > -2147483649 and x < 2147483648 then
    if x >= 0 then return floor(x) end
    return ceil(x)
  end
  return -2147483648
end

local function checktab(t, i, fname)
  if type(t) ~= "table" then argerr(i, fname, "table expected, got " .. tname(t)) end
  return t
end

------------------------------------------------------------------------------
-- Proxies: a proxy's metatable takes every field but "__gc", which reads
-- back yet stays out of the table itself. The runtime would call such a
-- finalizer at any allocation, even inside the host, where an error or a
-- long run cannot be handled; Luau never calls it. The field lives in the
-- metatable's own metatable (one per proxy, hidden from scripts), so a
-- "__gc" that refers to its proxy makes a cycle the collector can free.
-- A metatable the script gives the proxy's metatable is kept there too:
-- its __index and __newindex apply to every other field.

local proxymm = setmetatable0({}, {__mode = "k"})  -- the hidden metatables
local function proxymeta(mt)
  local mm = getmt_raw(mt)
  if mm ~= nil and proxymm[mm] then return mm end
end
local function pindex(mt, k)
  local mm = getmt_raw(mt)
  if k == "__gc" then return rawget(mm, "gc") end
  local u = rawget(mm, "user")
  local h = u and rawget(u, "__index")
  if h == nil then return nil end
  if type(h) == "function" then return h(mt, k) end
  return h[k]
end
local function pnewindex(mt, k, v)
  local mm = getmt_raw(mt)
  if k == "__gc" then
    rawset(mm, "gc", v)
    return
  end
  local u = rawget(mm, "user")
  local h = u and rawget(u, "__newindex")
  if h == nil then
    rawset(mt, k, v)
  elseif type(h) == "function" then
    h(mt, k, v)
  else
    h[k] = v
  end
end

------------------------------------------------------------------------------
-- Frozen tables: the table itself becomes an empty proxy whose metatable
-- forwards reads to the hidden contents and refuses writes.

local frozen = setmetatable0({}, {__mode = "k"})

local function content(t)
  local f = frozen[t]
  if f then return f.c end
  return t
end

local function freeze(t)
  checktab(t, 1, "freeze")
  if frozen[t] then raise(RO) end
  local mt = getmt_raw(t)
  if mt ~= nil and rawget(mt, "__metatable") ~= nil then
    raise("cannot freeze a table with a protected metatable")
  end
  local c, n = {}, 0
  for k, v in next0, t do c[k] = v; n = n + 1 end
  charge(n / 16)
  tclear(t)
  local pm = {}
  if mt then for k, v in next0, mt do pm[k] = v end end
  local oi = mt and rawget(mt, "__index")
  if oi == nil then
    pm.__index = c
  else
    pm.__index = function(_, k)
      local v = rawget(c, k)
      if v ~= nil then return v end
      if type(oi) == "function" then return oi(t, k) end
      return oi[k]
    end
  end
  -- As in Luau, a key the table lacks still reaches the metatable's own
  -- __newindex; only a write that would change the table fails.
  local oni = mt and rawget(mt, "__newindex")
  if oni == nil then
    pm.__newindex = function() raise(RO) end
  else
    pm.__newindex = function(_, k, v)
      if rawget(c, k) ~= nil then raise(RO) end
      if type(oni) == "function" then return oni(t, k, v) end
      oni[k] = v
    end
  end
  if not (mt and rawget(mt, "__len")) then pm.__len = function() return #c end end
  -- Metamethods are looked up raw by the runtime: a frozen table used as a
  -- metatable keeps its "__" keys where the runtime finds them.
  for k, v in next0, c do
    if type(k) == "string" and sub(k, 1, 2) == "__" then rawset(t, k, v) end
  end
  setmetatable0(t, pm)
  frozen[t] = {c = c, mt = mt}
  return t
end

------------------------------------------------------------------------------
-- Helpers that translated chunks call.

local function S(x)
  local t = type(x)
  if t == "number" then
    if x == floor(x) and x > -1e14 and x < 1e14 and (x ~= 0 or 1 / x > 0) then
      -- Compiled code writes a number it knows to be a 32-bit integer with
      -- its integer formatter, and any other with its much slower general
      -- one (the same text for these).
      if x >= -2147483648 and x <= 2147483647 then return tobit(x) end
      return x
    end
    return num2str(x)
  end
  if t == "string" then
    -- Copying a long operand is work the budget sees, and the memory limit
    -- is checked before compiled code makes the result.
    local n = #x
    if n > 4096 then
      if n > 65536 then reserve(n, n / 1024) else charge(n / 1024) end
    end
  end
  return x
end

local function T(x)
  local t = type(x)
  if t == "string" then return x end
  if t == "number" then return S(x) end
  return tostring_c(x)
end

local vt  -- vector constructor, below

local function arith_err(op, a, b, level)
  raise("attempt to perform arithmetic (" .. op .. ") on " .. tname(a) .. " and " .. tname(b))
end

local function idiv_slow(a, b)
  local ta, tb = type(a), type(b)
  local va, vb = isvec(a), isvec(b)
  if va or vb then
    if va and vb then return vt(floor(a.x / b.x), floor(a.y / b.y), floor(a.z / b.z)) end
    local sa, sb = a, b
    if ta == "string" then sa = tonumber0(a) end
    if tb == "string" then sb = tonumber0(b) end
    if va and type(sb) == "number" then
      sb = ffi.cast("float", sb)
      sb = tonumber0(sb)
      return vt(floor(a.x / sb), floor(a.y / sb), floor(a.z / sb))
    end
    if type(sa) == "number" and vb then
      sa = tonumber0(ffi.cast("float", sa))
      return vt(floor(sa / b.x), floor(sa / b.y), floor(sa / b.z))
    end
  end
  local na, nb = tonumber0(a), tonumber0(b)
  if (ta == "number" or ta == "string") and (tb == "number" or tb == "string") and na and nb then
    return floor(na / nb)
  end
  local h = mt_of(a)
  h = h and rawget(h, "__idiv")
  if h == nil then
    h = mt_of(b)
    h = h and rawget(h, "__idiv")
  end
  if h ~= nil then return (h(a, b)) end
  arith_err("idiv", a, b)
end

local function idiv(a, b)
  if type(a) == "number" and type(b) == "number" then return floor(a / b) end
  return idiv_slow(a, b)
end

local function len_slow(x)
  local mt = getmt_raw(x)
  local h = mt and rawget(mt, "__len")
  if h ~= nil then
    local n = h(x)
    if type(n) ~= "number" then raise("'__len' must return a number") end
    return n
  end
  return #x
end

local function len(x)
  local t = type(x)
  if (t == "table" and getmetatable(x) ~= nil) or t == "userdata" then return len_slow(x) end
  return #x
end

local function iter_slow(f, s, c)
  local t = type(f)
  if t == "table" or t == "userdata" then
    local mt = getmt_raw(f)
    if mt ~= nil and mt ~= BUFMT then
      local it = rawget(mt, "__iter")
      if it ~= nil then return it(f) end
      if rawget(mt, "__call") ~= nil then return f, s, c end
    end
    if t == "table" then return next0, content(f), nil end
  end
  raise("attempt to iterate over a " .. tname(f) .. " value")
end

local function iter(f, s, c)
  if type(f) == "function" then return f, s, c end
  return iter_slow(f, s, c)
end

local NILS, FALSES = {}, {}
local function w(v)
  if v == nil then return NILS end
  if v == false then return FALSES end
  return v
end
local function un(v)
  if rawequal(v, NILS) then return nil end
  if rawequal(v, FALSES) then return false end
  return v
end

local function mc(obj, name, ...)
  return obj[name](obj, ...)
end

local function id(...)
  return ...
end

-- ==, where the translation cannot rule out an __eq: the runtime takes an
-- object to equal itself, while Luau calls the metamethod then too.
local function eq(a, b)
  if a == b then
    if rawequal(a, b) then
      local t = type(a)
      if t == "table" or t == "userdata" then
        local mt = getmt_raw(a)
        local h = mt and rawget(mt, "__eq")
        if h ~= nil then return not not h(a, b) end
      end
    end
    return true
  end
  return false
end

-- The start, limit and step of a numeric for whose step may be zero. Luau
-- runs a loop with a zero step (of either sign) while the limit is at most
-- the start, so endlessly or not at all (also when either is NaN); the
-- runtime would count upwards, and its compiled code runs a loop whose
-- limit is NaN. So a zero step becomes an upward loop to infinity, or one
-- that never starts.
local function step(a, b, c)
  if c == 0 and type(a) == "number" and type(b) == "number" then
    if b <= a then return a, huge, 0 end
    return 1, 0, 1
  end
  return a, b, c
end

local DROPPED = {}
local function drop() return DROPPED end

------------------------------------------------------------------------------
-- Vectors: immutable three-component float values.
--
-- The functions that vector operations run return `(f(...))` rather than
-- `f(...)`: the trace compiler counts every tail call against one unroll
-- limit for the whole loop it compiles, so that a loop body of a dozen
-- vector operations would never be compiled, and each operation would
-- make and drop its vector in the interpreter.

vt = function(x, y, z) return (vtype(x, y, z)) end
local vlib = {}
local fbox = ffi.typeof("float")
local function f32(x) return (tonumber0(ffi.cast(fbox, x))) end

local function vcompare(op)
  return function(a, b) raise("attempt to compare " .. tname(a) .. " " .. op .. " " .. tname(b)) end
end

-- Vectors have no arithmetic with other kinds of their own; with a table
-- or userdata operand that has a handler for the event (a host vector
-- type, say), that handler decides, as it would for any two values.
local function foreign(event, a, b)
  local x = isvec(a) and b or a
  local tx = type(x)
  if tx == "table" or tx == "userdata" or tx == "cdata" then
    local mt = mt_of(x)
    local h = mt and rawget(mt, event)
    if h ~= nil then return h end
  end
end

local function vfail(event, op, a, b)
  local h = foreign(event, a, b)
  if h ~= nil then return (h(a, b)) end
  arith_err(op, a, b)
end

-- A vector's components are x, y and z (X, Y and Z too); anything else is
-- an error, as in Luau.
local function vindex(v, k)
  if k == "x" or k == "X" then return v.x elseif k == "y" or k == "Y" then return v.y end
  if k == "z" or k == "Z" then return v.z end
  local tk = type(k)
  if tk == "string" or tk == "number" then raise("attempt to index vector with '" .. tostring_c(k) .. "'") end
  argerr(2, "__index", "string expected, got " .. tname(k))
end

-- A number or a string that reads as one, as a float: the scalar of
-- vector arithmetic.
local function vscalar(x)
  if type(x) == "string" then x = tonumber0(x) end
  if x ~= nil then return (f32(x)) end
end

-- Vector times or divided by a numeric string, or the error.
local function vmixed(event, op, a, b)
  if isvec(a) then
    local s = type(b) == "string" and vscalar(b)
    if s then
      if op == "mul" then return (vtype(a.x * s, a.y * s, a.z * s)) end
      if op == "div" then return (vtype(a.x / s, a.y / s, a.z / s)) end
    end
  else
    local s = type(a) == "string" and vscalar(a)
    if s then
      if op == "mul" then return (vtype(s * b.x, s * b.y, s * b.z)) end
      if op == "div" then return (vtype(s / b.x, s / b.y, s / b.z)) end
    end
  end
  return (vfail(event, op, a, b))
end

local vmeta = {
  __index = vindex,
  __newindex = function(_, k) raise("attempt to index vector with '" .. tostring_c(k) .. "'") end,
  __add = function(a, b)
    if isvec(a) and isvec(b) then return (vtype(a.x + b.x, a.y + b.y, a.z + b.z)) end
    return (vfail("__add", "add", a, b))
  end,
  __sub = function(a, b)
    if isvec(a) and isvec(b) then return (vtype(a.x - b.x, a.y - b.y, a.z - b.z)) end
    return (vfail("__sub", "sub", a, b))
  end,
  -- A scalar takes part as a float, as in Luau.
  __mul = function(a, b)
    if isvec(a) then
      if isvec(b) then return (vtype(a.x * b.x, a.y * b.y, a.z * b.z)) end
      if type(b) == "number" then
        b = f32(b)
        return (vtype(a.x * b, a.y * b, a.z * b))
      end
    elseif type(a) == "number" and isvec(b) then
      a = f32(a)
      return (vtype(a * b.x, a * b.y, a * b.z))
    end
    return (vmixed("__mul", "mul", a, b))
  end,
  __div = function(a, b)
    if isvec(a) then
      if isvec(b) then return (vtype(a.x / b.x, a.y / b.y, a.z / b.z)) end
      if type(b) == "number" then
        b = f32(b)
        return (vtype(a.x / b, a.y / b, a.z / b))
      end
    elseif type(a) == "number" and isvec(b) then
      a = f32(a)
      return (vtype(a / b.x, a / b.y, a / b.z))
    end
    return (vmixed("__div", "div", a, b))
  end,
  __mod = function(a, b) return (vfail("__mod", "mod", a, b)) end,
  __pow = function(a, b) return (vfail("__pow", "pow", a, b)) end,
  __unm = function(a) return (vtype(-a.x, -a.y, -a.z)) end,
  __eq = function(a, b)
    return isvec(a) and isvec(b) and a.x == b.x and a.y == b.y and a.z == b.z
  end,
  __lt = vcompare("<"),
  __le = vcompare("<="),
  __len = function(a) raise("attempt to get length of a vector value") end,
  __concat = function(a, b)
    local h = foreign("__concat", a, b)
    if h ~= nil then return (h(a, b)) end
    raise("attempt to concatenate " .. tname(a) .. " with " .. tname(b))
  end,
  __call = function() raise("attempt to call a vector value") end,
}
ffi.metatype(vtype, vmeta)

local function checkvec(v, i, fname)
  if not isvec(v) then argerr(i, fname, "vector expected, got " .. tname(v)) end
  return v
end

local function vdot(a, b) return (f32(f32(f32(a.x * b.x) + f32(a.y * b.y)) + f32(a.z * b.z))) end
local function vcross(a, b)
  return (vtype(f32(a.y * b.z) - f32(a.z * b.y), f32(a.z * b.x) - f32(a.x * b.z), f32(a.x * b.y) - f32(a.y * b.x)))
end
local function vmag(a) return (f32(sqrt(vdot(a, a)))) end

local function clamp1(x, lo, hi)
  if lo > hi then raise("max must be greater than or equal to min") end
  if x < lo then return lo end
  if x > hi then return hi end
  return x
end
local function sign1(x)
  if x > 0 then return 1 elseif x < 0 then return -1 end
  return 0
end

vlib.create = function(x, y, z)
  return (vtype(checknum(x, 1, "create"), checknum(y, 2, "create"), z == nil and 0 or checknum(z, 3, "create")))
end
vlib.magnitude = function(v) return (vmag(checkvec(v, 1, "magnitude"))) end
vlib.normalize = function(v)
  checkvec(v, 1, "normalize")
  local inv = f32(1 / f32(sqrt(vdot(v, v))))
  return (vtype(v.x * inv, v.y * inv, v.z * inv))
end
vlib.cross = function(a, b) return (vcross(checkvec(a, 1, "cross"), checkvec(b, 2, "cross"))) end
vlib.dot = function(a, b) return (vdot(checkvec(a, 1, "dot"), checkvec(b, 2, "dot"))) end
vlib.angle = function(a, b, axis)
  checkvec(a, 1, "angle")
  checkvec(b, 2, "angle")
  local c = vcross(a, b)
  local angle = f32(atan2(vmag(c), vdot(a, b)))
  if axis ~= nil then
    checkvec(axis, 3, "angle")
    if vdot(c, axis) < 0 then angle = -angle end
  end
  return angle
end
vlib.floor = function(v) checkvec(v, 1, "floor") return (vtype(floor(v.x), floor(v.y), floor(v.z))) end
vlib.ceil = function(v) checkvec(v, 1, "ceil") return (vtype(ceil(v.x), ceil(v.y), ceil(v.z))) end
vlib.abs = function(v) checkvec(v, 1, "abs") return (vtype(abs(v.x), abs(v.y), abs(v.z))) end
vlib.sign = function(v) checkvec(v, 1, "sign") return (vtype(sign1(v.x), sign1(v.y), sign1(v.z))) end
vlib.clamp = function(v, lo, hi)
  checkvec(v, 1, "clamp")
  checkvec(lo, 2, "clamp")
  checkvec(hi, 3, "clamp")
  return (vtype(clamp1(v.x, lo.x, hi.x), clamp1(v.y, lo.y, hi.y), clamp1(v.z, lo.z, hi.z)))
end
local function vfold(name, pick)
  return function(first, ...)
    checkvec(first, 1, name)
    local x, y, z = first.x, first.y, first.z
    for i = 1, select("#", ...) do
      local v = checkvec((select(i, ...)), i + 1, name)
      x, y, z = pick(x, v.x), pick(y, v.y), pick(z, v.z)
    end
    return (vtype(x, y, z))
  end
end
vlib.max = vfold("max", function(a, b) if b > a then return b end return a end)
vlib.min = vfold("min", function(a, b) if b < a then return b end return a end)
vlib.lerp = function(a, b, t)
  checkvec(a, 1, "lerp")
  checkvec(b, 2, "lerp")
  t = checknum(t, 3, "lerp")
  if t == 1 then return b end
  return (vtype(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t))
end
vlib.zero = vtype(0, 0, 0)
vlib.one = vtype(1, 1, 1)

local VMETA_VISIBLE = freeze({__index = vindex})

------------------------------------------------------------------------------
-- Base library.

local function type_(v)
  local t = type(v)
  if t == "cdata" then
    if isvec(v) then return "vector" end
    return "userdata"
  end
  if t == "userdata" and getmetatable(v) == BUFMT then return "buffer" end
  return t
end

local typeof = tname

local STRMT_VISIBLE  -- what scripts see as the string metatable, below

-- What getmetatable gives for metatable `mt`.
local function shown(mt)
  if mt ~= nil then
    local guard = rawget(mt, "__metatable")
    if guard ~= nil then return guard end
  end
  return mt
end

local function getmetatable_(v)
  if type(v) == "string" then return STRMT_VISIBLE end
  local f = frozen[v]
  -- The metatable of a frozen table, and the one given to a proxy's
  -- metatable, are the script's to change: a later "__metatable" counts.
  if f then return shown(f.mt) end
  local mm = type(v) == "table" and proxymeta(v)
  if mm then return shown(rawget(mm, "user")) end
  if type(v) == "cdata" then
    if isvec(v) then return VMETA_VISIBLE end
    return shown(hostmt(v))
  end
  local mt = getmetatable(v)
  if mt == BUFMT then return nil end
  return mt
end

-- The table functions below refuse FFI values (vectors, inline host
-- values) in the words they use for any other value that is no table,
-- where the runtime would name the FFI's own types.
local function tablearg(t, fname)
  if type(t) == "cdata" then raise("bad argument #1 to '" .. fname .. "' (table expected, got " .. type_(t) .. ")") end
end

local setmetatable_, next_
do
  local setmetatable, next = setmetatable0, next0
  local weak_made = C.weak_made
  setmetatable_ = function(t, mt)
    tablearg(t, "setmetatable")
    -- The collector is stepped in loops that allocate nothing only once
    -- the script has weak tables (see interrupt_poll).
    if type(mt) == "table" and rawget(mt, "__mode") ~= nil then weak_made() end
    -- Only a table that has a metatable already can be frozen or be a
    -- proxy's metatable.
    if getmetatable(t) == nil then return setmetatable(t, mt) end
    if frozen[t] then raise(RO) end
    local mm = type(t) == "table" and proxymeta(t)
    if mm then
      if mt ~= nil and type(mt) ~= "table" then argerr(2, "setmetatable", "nil or table expected") end
      local u = rawget(mm, "user")
      if u ~= nil and rawget(u, "__metatable") ~= nil then raise("cannot change a protected metatable") end
      rawset(mm, "user", mt)
      return t
    end
    return setmetatable(t, mt)
  end
  next_ = function(t, k)
    tablearg(t, "next")
    local f = frozen[t]
    if f then return next(f.c, k) end
    return next(t, k)
  end
end

local pairs_, ipairs_, unpack_, rawlen
do
  local next, pairs, ipairs, unpack = next0, pairs0, ipairs0, unpack0
  -- On a frozen table the iterators walk the hidden contents through the
  -- table itself: handing out the contents would let a script change them.
  local function inext_frozen(t, i)
    i = i + 1
    local v = rawget(content(t), i)
    if v ~= nil then return i, v end
  end
  pairs_ = function(t)
    tablearg(t, "pairs")
    if frozen[t] then return next_, t, nil end
    return pairs(t)
  end
  ipairs_ = function(t)
    tablearg(t, "ipairs")
    if frozen[t] then return inext_frozen, t, 0 end
    return ipairs(t)
  end
  unpack_ = function(t, i, j)
    local f = frozen[t]
    if f then t = f.c end
    return unpack(t, i, j)
  end
  rawlen = function(v)
    local t = type(v)
    if t == "table" then return #content(v) end
    if t == "string" then return #v end
    argerr(1, "rawlen", "table or string expected")
  end
end

local function rawget_(t, k)
  tablearg(t, "rawget")
  local f = frozen[t]
  if f then return rawget(f.c, k) end
  if k == "__gc" and type(t) == "table" and proxymeta(t) then return pindex(t, k) end
  return rawget(t, k)
end

-- A key being stored under: as in Luau, a vector with a NaN component is
-- refused, like a NaN number.
local function key(k)
  if isvec(k) and (k.x ~= k.x or k.y ~= k.y or k.z ~= k.z) then raise("table index contains NaN") end
  return k
end

local function rawset_(t, k, v)
  tablearg(t, "rawset")
  if frozen[t] then raise(RO) end
  key(k)
  if k == "__gc" and type(t) == "table" and proxymeta(t) then
    pnewindex(t, k, v)
    return t
  end
  return rawset(t, k, v)
end

local function collectgarbage(opt)
  opt = opt or "collect"
  if opt == "collect" then
    -- A full collection walks the whole heap.
    charge(collectgarbage0("count") / 4)
    collectgarbage0("collect")
    return 0
  elseif opt == "count" then
    return collectgarbage0("count")
  end
  raise("collectgarbage must be called with 'count' or 'collect'")
end

------------------------------------------------------------------------------
-- math

local math = {}
for k, v in next0, math0 do math[k] = v end
math.mod = nil
math.clamp = function(x, lo, hi)
  x, lo, hi = checknum(x, 1, "clamp"), checknum(lo, 2, "clamp"), checknum(hi, 3, "clamp")
  return clamp1(x, lo, hi)
end
math.sign = function(x) return sign1(checknum(x, 1, "sign")) end
math.round = function(x)
  x = checknum(x, 1, "round")
  if x >= 0 then
    local f = floor(x)
    if x - f >= 0.5 then return f + 1 end
    return f
  end
  local c = ceil(x)
  if c - x >= 0.5 then return c - 1 end
  return c
end
math.noise = C.noise
math.e = 2.718281828459045
math.phi = 1.618033988749895
math.sqrt2 = 1.4142135623730951
math.tau = 6.283185307179586
math.nan = 0 / 0
math.isnan = function(x)
  x = checknum(x, 1, "isnan")
  return x ~= x
end
math.isinf = function(x)
  x = checknum(x, 1, "isinf")
  return x == huge or x == -huge
end
math.isfinite = function(x)
  x = checknum(x, 1, "isfinite")
  return x - x == 0
end
-- The first argument wins unless a later one compares below (above) it,
-- which is where NaN arguments land as in Luau.
local function minmax(name, below)
  return function(a, ...)
    a = checknum(a, 1, name)
    local n = select("#", ...)
    if n == 1 then
      local b = checknum((...), 2, name)
      if below then
        if b < a then return b end
      elseif b > a then
        return b
      end
      return a
    end
    -- Two and three values without a loop, which would keep a caller's
    -- loop from being compiled.
    if n == 2 then
      local b, c = ...
      b, c = checknum(b, 2, name), checknum(c, 3, name)
      if below then
        if b < a then a = b end
        if c < a then a = c end
      else
        if b > a then a = b end
        if c > a then a = c end
      end
      return a
    end
    for i = 1, n do
      local b = checknum((select(i, ...)), i + 1, name)
      if below then
        if b < a then a = b end
      elseif b > a then
        a = b
      end
    end
    return a
  end
end
math.min = minmax("min", true)
math.max = minmax("max", false)
do
  local random = math0.random
  math.random = function(...)
    local count = select("#", ...)
    if count == 0 then return random() end
    local m, n = ...
    m = int_arg(m, 1, "random")
    if count == 1 then
      if m < 1 then argerr(1, "random", "interval is empty") end
      return random(m)
    end
    if count > 2 then raise("wrong number of arguments") end
    n = int_arg(n, 2, "random")
    if m > n then argerr(2, "random", "interval is empty") end
    return random(m, n)
  end
end
math.map = function(x, inmin, inmax, outmin, outmax)
  x, inmin, inmax = checknum(x, 1, "map"), checknum(inmin, 2, "map"), checknum(inmax, 3, "map")
  outmin, outmax = checknum(outmin, 4, "map"), checknum(outmax, 5, "map")
  return outmin + (x - inmin) * (outmax - outmin) / (inmax - inmin)
end
math.lerp = function(a, b, t)
  a, b, t = checknum(a, 1, "lerp"), checknum(b, 2, "lerp"), checknum(t, 3, "lerp")
  if t == 1 then return b end
  return a + (b - a) * t
end

------------------------------------------------------------------------------
-- bit32: unsigned 32-bit results; arguments truncate toward zero.

local function U(x, i, name)
  if type(x) ~= "number" then x = checknum(x, i, name) end
  if x % 1 ~= 0 then
    if x >= 0 then x = floor(x) else x = ceil(x) end
  end
  return tobit(x % 4294967296)
end
local function u(x)
  if x < 0 then return x + 4294967296 end
  return x
end

local bit32 = {}
local function fold(name, op, init)
  return function(...)
    local n = select("#", ...)
    if n == 2 then
      local a, b = ...
      return op(U(a, 1, name), U(b, 2, name))
    end
    local r = init
    for i = 1, n do r = op(r, U((select(i, ...)), i, name)) end
    return r
  end
end
local band = fold("band", band0, -1)
bit32.band = function(...) return u(band(...)) end
local bor = fold("bor", bor0, 0)
bit32.bor = function(...) return u(bor(...)) end
local bxor = fold("bxor", bxor0, 0)
bit32.bxor = function(...) return u(bxor(...)) end
bit32.btest = function(...) return band(...) ~= 0 end
bit32.bnot = function(x) return u(bnot0(U(x, 1, "bnot"))) end
local function shiftcount(i, name)
  i = checknum(i, 2, name)
  if i % 1 ~= 0 then if i >= 0 then i = floor(i) else i = ceil(i) end end
  return i
end
local function lshift(x, i)
  if i <= -32 or i >= 32 then return 0 end
  if i >= 0 then return u(lshift0(x, i)) end
  return u(rshift0(x, -i))
end
bit32.lshift = function(x, i) return lshift(U(x, 1, "lshift"), shiftcount(i, "lshift")) end
bit32.rshift = function(x, i) return lshift(U(x, 1, "rshift"), -shiftcount(i, "rshift")) end
bit32.arshift = function(x, i)
  x, i = U(x, 1, "arshift"), shiftcount(i, "arshift")
  if i < 0 then return lshift(x, -i) end
  if i >= 32 then
    if x < 0 then return 4294967295 end
    return 0
  end
  return u(arshift0(x, i))
end
bit32.lrotate = function(x, i) return u(rol0(U(x, 1, "lrotate"), shiftcount(i, "lrotate") % 32)) end
bit32.rrotate = function(x, i) return u(ror0(U(x, 1, "rrotate"), shiftcount(i, "rrotate") % 32)) end
-- The field's position and width, arguments `at` and `at + 1`.
local function field(f, w, at, name)
  f = int_arg(f, at, name)
  if w == nil then w = 1 else w = int_arg(w, at + 1, name) end
  if f < 0 then argerr(at, name, "field cannot be negative") end
  if w <= 0 then argerr(at + 1, name, "width must be positive") end
  if f + w > 32 then raise("trying to access non-existent bits") end
  return f, w
end
bit32.extract = function(x, f, w)
  x = U(x, 1, "extract")
  f, w = field(f, w, 2, "extract")
  local mask = w == 32 and -1 or lshift0(1, w) - 1
  return u(band0(rshift0(x, f), mask))
end
bit32.replace = function(x, v, f, w)
  x, v = U(x, 1, "replace"), U(v, 2, "replace")
  f, w = field(f, w, 3, "replace")
  local mask = w == 32 and -1 or lshift0(1, w) - 1
  return u(bor0(band0(x, bnot0(lshift0(mask, f))), lshift0(band0(v, mask), f)))
end
bit32.countlz = function(x)
  x = U(x, 1, "countlz")
  if x == 0 then return 32 end
  local n = 0
  while band0(x, -2147483648) == 0 do x = lshift0(x, 1); n = n + 1 end
  return n
end
bit32.countrz = function(x)
  x = U(x, 1, "countrz")
  if x == 0 then return 32 end
  local n = 0
  while band0(x, 1) == 0 do x = rshift0(x, 1); n = n + 1 end
  return n
end
bit32.byteswap = function(x) return u(bswap0(U(x, 1, "byteswap"))) end

------------------------------------------------------------------------------
-- table

local table = {}
do
  local insert, remove, sort, concat = table0.insert, table0.remove, table0.sort, C.concat
  local foreach, foreachi = table0.foreach, table0.foreachi
  -- Inserting or removing at a position shifts the elements after it.
  -- As in Luau, a position outside 1..#t+1 shifts nothing: the value is
  -- stored there.
  table.insert = function(t, ...)
    if frozen[t] then raise(RO) end
    local count = select("#", ...)
    if type(t) == "table" and count == 2 then
      local n, pos, v = #t, ...
      -- A numeric string is a position too, and NaN one outside the list:
      -- the runtime's insert would shift every index from it to the end, a
      -- billion for "-1e9", two billion for NaN.
      pos = int_arg(pos, 2, "insert")
      if pos < 1 or pos > n then
        rawset(t, pos, v)
        return
      end
      charge(n / 16)
      return insert(t, pos, v)
    elseif count > 2 then
      raise("wrong number of arguments to 'insert'")
    end
    return insert(t, ...)
  end
  table.remove = function(t, ...)
    if frozen[t] then raise(RO) end
    local pos = ...
    if type(t) == "table" and pos ~= nil then
      -- As in Luau, a position outside 1..#t removes nothing; the runtime's
      -- remove would shift every index from it to the end and clear the
      -- last element.
      local n = #t
      pos = int_arg(pos, 2, "remove")
      if pos < 1 or pos > n then return end
      charge(n / 16)
      return remove(t, pos)
    end
    return remove(t, ...)
  end
  table.sort = function(t, f)
    if frozen[t] then raise(RO) end
    if type(t) == "table" then
      local n = #t
      if n > 16 then charge(n * log(n) / 44) end
    end
    return sort(t, f)
  end
  -- The runtime's own concat is compiled into traces and spells strings and
  -- whole numbers below 1e14 as Luau does; a list holding anything else
  -- (and every error) goes to the layer's.
  local concat0 = table0.concat
  table.concat = function(t, sep, i, j)
    local src = content(t)
    if type(src) == "table" and (sep == nil or type(sep) == "string") and (i == nil or type(i) == "number")
       and (j == nil or type(j) == "number") then
      local first = i == nil and 1 or int_arg(i, 3, "concat")
      local last = j == nil and #src or int_arg(j, 4, "concat")
      local ls = sep and #sep or 0
      local size, k = 0, first
      while k <= last do
        local v = rawget(src, k)
        local tv = type(v)
        if tv == "string" then
          size = size + #v + ls
        elseif tv == "number" and v == floor(v) and v > -1e14 and v < 1e14 and (v ~= 0 or 1 / v > 0) then
          size = size + 15 + ls
        else
          break
        end
        k = k + 1
      end
      if k > last then
        local units = (last - first + 1) / 16 + size / 1024
        if size > 65536 then reserve(size, units) else charge(units) end
        return concat0(src, sep, first, last)
      end
    end
    return concat(src, sep, i, j)
  end
  table.unpack = unpack_
  table.pack = function(...) return {n = select("#", ...), ...} end
  table.maxn = function(t)
    t = content(checktab(t, 1, "maxn"))
    local m, n = 0, 0
    for k in next0, t do
      if type(k) == "number" and k > m then m = k end
      n = n + 1
    end
    charge(n / 16)
    return m
  end
  table.getn = function(t) return #content(checktab(t, 1, "getn")) end
  table.foreach = function(t, f) return foreach(content(t), f) end
  table.foreachi = function(t, f) return foreachi(content(t), f) end
  -- A range far wider than the tables: only the indices either table holds
  -- can change, so those are found by walking both tables, and the rest of
  -- the range (nil read, nil written) is left alone. The result is the
  -- copy's, also when the ranges overlap in one table: every value is read
  -- before any is written. False, having changed nothing, when the tables
  -- hold as many entries as the range is wide: then copying costs no more.
  local function move_present(src, f, e, t, tt, n)
    local moved, steps = {}, 0  -- destination index -> value
    for k, v in next0, src do
      steps = steps + 1
      if steps > n then
        charge(steps / 16)
        return false
      end
      if type(k) == "number" and k >= f and k <= e and k == floor(k) then moved[t + (k - f)] = v end
    end
    local last, cleared, ncleared = t + n, {}, 0
    for k in next0, tt do
      steps = steps + 1
      if steps > n then
        charge(steps / 16)
        return false
      end
      if type(k) == "number" and k >= t and k <= last and k == floor(k) and moved[k] == nil then
        ncleared = ncleared + 1
        cleared[ncleared] = k
      end
    end
    charge(steps / 16)
    for i = 1, ncleared do rawset(tt, cleared[i], nil) end
    for k, v in next0, moved do rawset(tt, k, v) end
    return true
  end
  -- Written here rather than taken from the runtime: its range, not a
  -- table, sets the work (2^31 steps are allowed), so the copy charges as
  -- it goes and the interrupt function can end it.
  table.move = function(a, f, e, t, tt)
    checktab(a, 1, "move")
    f, e, t = int_arg(f, 2, "move"), int_arg(e, 3, "move"), int_arg(t, 4, "move")
    if tt == nil then tt = a else checktab(tt, 5, "move") end
    if frozen[tt] then raise(RO) end
    if e >= f then
      if not (f > 0 or e < 2147483647 + f) then argerr(3, "move", "too many elements to move") end
      local n = e - f
      if t > 2147483647 - n then argerr(4, "move", "destination wrap around") end
      local src = content(a)
      if n >= 1024 and move_present(src, f, e, t, tt, n) then return tt end
      if t > e or t <= f or not rawequal(tt, a) then
        for i = 0, n do
          if i % 1024 == 1023 then charge(64) end
          rawset(tt, t + i, rawget(src, f + i))
        end
      else
        for i = n, 0, -1 do
          if i % 1024 == 1023 then charge(64) end
          rawset(tt, t + i, rawget(src, f + i))
        end
      end
    end
    return tt
  end
  table.create = function(n, v)
    n = int_arg(n, 1, "create")
    if n < 0 then argerr(1, "create", "size out of range") end
    if n > 4096 then reserve(n * 8, n / 16) else charge(n / 16) end
    local t = tnew(n, 0)
    if v ~= nil then for i = 1, n do t[i] = v end end
    return t
  end
  table.find = function(t, v, init)
    t = content(checktab(t, 1, "find"))
    local i = init == nil and 1 or int_arg(init, 3, "find")
    if i < 1 then argerr(3, "find", "index out of range") end
    -- Raw reads: an __index that always answers would never end the walk.
    local start = i
    while true do
      local x = rawget(t, i)
      if x == nil or x == v then
        charge((i - start) / 16)
        if x == nil then return nil end
        return i
      end
      i = i + 1
    end
  end
  table.clear = function(t)
    checktab(t, 1, "clear")
    if frozen[t] then raise(RO) end
    tclear(t)
  end
  table.clone = function(t)
    checktab(t, 1, "clone")
    local f = frozen[t]
    local src, mt = t, getmt_raw(t)
    if f then src, mt = f.c, f.mt end
    local mm = proxymeta(t)
    if mm then mt = rawget(mm, "user") end
    if mt ~= nil and rawget(mt, "__metatable") ~= nil then argerr(1, "clone", "table has a protected metatable") end
    local r, n = {}, 0
    for k, v in next0, src do r[k] = v; n = n + 1 end
    charge(n / 16)
    if mm then r.__gc = rawget(mm, "gc") end
    if mt ~= nil then setmetatable0(r, mt) end
    return r
  end
  table.freeze = freeze
  table.isfrozen = function(t)
    checktab(t, 1, "isfrozen")
    return frozen[t] ~= nil
  end
end

------------------------------------------------------------------------------
-- string

local string = {}
for _, k in next0, {"byte", "char", "len"} do
  string[k] = string0[k]
end
-- The layer's matcher: it charges its steps, where the runtime's own would
-- backtrack without end inside one call.
string.find, string.match, string.gsub = C.pattern.find, C.pattern.match, C.pattern.gsub
do
  -- Every walk's iterator is a closure of this one function around one C
  -- step function, so that compiled loops over walks stay valid from one
  -- walk to the next.
  local step = C.pattern.gmatch_step
  C.pattern.gmatch_init(function(s, state)
    return function() return step(s, state) end
  end)
  string.gmatch = C.pattern.gmatch
end
do
  -- Wrappers charge the copy that a long string costs, then call on (as a
  -- tail call, so that errors still point at the script).
  local rep, sub, lower, upper, reverse = string0.rep, string0.sub, string0.lower, string0.upper, string0.reverse
  string.rep = function(s, n)
    if type(s) == "string" and type(n) == "number" then
      n = int_arg(n, 2, "rep")
      -- The result can be far larger than the arguments: its room is
      -- checked before compiled code makes it.
      local size = #s * n
      if size > 65536 then reserve(size, size / 1024) else charge(size / 1024) end
    end
    return rep(s, n)
  end
  string.lower = function(s)
    if type(s) == "string" and #s > 4096 then charge(#s / 1024) end
    return lower(s)
  end
  string.upper = function(s)
    if type(s) == "string" and #s > 4096 then charge(#s / 1024) end
    return upper(s)
  end
  string.reverse = function(s)
    if type(s) == "string" and #s > 4096 then charge(#s / 1024) end
    return reverse(s)
  end
  string.sub = function(s, i, j)
    if type(s) == "string" then
      local n = #s
      if n > 4096 and type(i) == "number" and (j == nil or type(j) == "number") then
        -- about the length of the result, from the positions the runtime
        -- takes (a huge negative start is the string's start, not a huge
        -- length)
        local a, e = int_arg(i, 2, "sub"), j == nil and -1 or int_arg(j, 3, "sub")
        if a < 0 then a = n + a + 1 end
        if a < 1 then a = 1 end
        if e < 0 then e = n + e + 1 elseif e > n then e = n end
        charge((e - a) / 1024)
      end
    end
    return sub(s, i, j)
  end
end
do
  -- The runtime's own formatter is compiled into traces; it spells strings
  -- and whole numbers below 1e14 exactly as Luau does. Anything else goes to
  -- the layer's formatter.
  local format, format_c, find, byte = string0.format, C.format, string0.find, string0.byte
  -- Whether every conversion of `fmt` is %s, %d or %% (four at most).
  -- Plain finds and bytes without a loop: compiled code keeps them inline
  -- in the caller's loop, where a pattern or a loop of its own would stop
  -- that loop from being compiled.
  local function next_simple(fmt, p)
    local c = byte(fmt, p + 1)
    if c ~= 115 and c ~= 100 and c ~= 37 then return false end
    return find(fmt, "%", p + 2, true)
  end
  local function simple(fmt)
    local p = find(fmt, "%", 1, true)
    if not p then return true end
    p = next_simple(fmt, p)
    if not p then return p == nil end
    p = next_simple(fmt, p)
    if not p then return p == nil end
    p = next_simple(fmt, p)
    if not p then return p == nil end
    p = next_simple(fmt, p)
    return p == nil
  end
  local function plain(v)
    local t = type(v)
    if t == "string" or t == "nil" then return true end
    return t == "number" and v == floor(v) and v > -1e14 and v < 1e14 and (v ~= 0 or 1 / v > 0)
  end
  string.format = function(fmt, ...)
    local n = select("#", ...)
    if n <= 3 and type(fmt) == "string" then
      local a, b, c = ...
      -- Only %s, %d and %% go to the runtime's formatter: its flags, %q
      -- and the rest differ from Luau's.
      if plain(a) and plain(b) and plain(c) and simple(fmt) then
        local size = #fmt
        if type(a) == "string" then size = size + #a end
        if type(b) == "string" then size = size + #b end
        if type(c) == "string" then size = size + #c end
        if size > 4096 then charge(size / 1024) end
        if n == 0 then return format(fmt) end
        if n == 1 then return format(fmt, a) end
        if n == 2 then return format(fmt, a, b) end
        return format(fmt, a, b, c)
      end
    end
    return format_c(fmt, ...)
  end
end
string.split = C.split
string.pack = C.pack
string.packsize = C.packsize
string.unpack = C.unpack
getmt_raw("").__index = string
-- Scripts see a frozen copy: changing the real one would change every
-- string of the VM for every script.
STRMT_VISIBLE = freeze({__index = string})

------------------------------------------------------------------------------
-- coroutine: adds close on top of the runtime's own coroutines.

local coroutine = {}
do
  local create, resume, status, running, yield, isyieldable =
    coroutine0.create, coroutine0.resume, coroutine0.status, coroutine0.running, coroutine0.yield,
    coroutine0.isyieldable
  local closed = setmetatable0({}, {__mode = "k"})
  local failed = setmetatable0({}, {__mode = "k"})
  -- Each resume that is running holds native stack frames, which the
  -- runtime does not bound: coroutines resuming coroutines without end
  -- would overflow the thread's stack. Luau stops them at the same depth.
  local resuming = 0
  local function finish(co, ok, ...)
    resuming = resuming - 1
    if not ok then failed[co] = (...) end
    return ok, ...
  end
  local function resume_(co, ...)
    if closed[co] then return false, "cannot resume dead coroutine" end
    if type(co) ~= "thread" then return resume(co, ...) end  -- its error
    if resuming >= 200 then return false, "C stack overflow" end
    resuming = resuming + 1
    return finish(co, resume(co, ...))
  end
  -- Called as a tail call: level 2 is whoever called the wrapped function,
  -- whose position a message gets, as from the runtime's own wrap.
  local function rethrow(ok, ...)
    if not ok then error((...), 2) end
    return ...
  end
  -- Each coroutine's body runs under a handler that records its call
  -- stack when it fails, for debug.info and debug.traceback: the runtime
  -- keeps the frames of a failed coroutine, but not where they were.
  local record = C.record_failure
  local function rethrow_body(ok, ...)
    if not ok then error((...), 0) end
    return ...
  end
  local function body(f)
    return function(...) return rethrow_body(xpcall(f, record, ...)) end
  end
  local create0 = create
  create = function(f)
    if type(f) ~= "function" then argerr(1, "create", "function expected, got " .. tname(f)) end
    return create0(body(f))
  end
  coroutine.create = create
  coroutine.running = function() return (running()) end
  coroutine.yield = yield
  coroutine.wrap = function(f)
    if type(f) ~= "function" then argerr(1, "wrap", "function expected, got " .. tname(f)) end
    local co = create(f)
    return function(...) return rethrow(resume_(co, ...)) end
  end
  coroutine.isyieldable = isyieldable
  coroutine.resume = resume_
  coroutine.status = function(co)
    if closed[co] then return "dead" end
    return status(co)
  end
  coroutine.close = function(co)
    if type(co) ~= "thread" then argerr(1, "close", "thread expected, got " .. tname(co)) end
    local st = closed[co] and "dead" or status(co)
    if st ~= "suspended" and st ~= "dead" then raise("cannot close " .. st .. " coroutine") end
    closed[co] = true
    local e = failed[co]
    if e ~= nil then
      failed[co] = nil
      return false, e
    end
    return true
  end
end

------------------------------------------------------------------------------
-- The globals scripts see.

tclear(G)
G._G = G
G._VERSION = "Luau"
G.assert = assert
G.error = error
G.gcinfo = gcinfo
-- Library functions, the host's natives among them, are built-ins to
-- scripts whether or not they are written in Lua underneath: their
-- environment reads as the globals and cannot be changed.
local function builtin(f)
  local info = getinfo(f, "S")
  return info ~= nil and info.source == "=[C]"
end
G.getfenv = function(f)
  if f == nil then f = 1 end
  if type(f) == "number" then
    f = floor(f)
    if f == 0 then return getfenv(0) end
    local info = f > 0 and getinfo(f + 1, "f")
    if not info then argerr(1, "getfenv", "invalid level") end
    f = info.func
  end
  if type(f) == "function" and builtin(f) then return G end
  return getfenv(f)
end
-- The running thread's environment is the host's globals table: scripts
-- change the environment of functions only.
G.setfenv = function(f, t)
  if type(f) == "number" then
    f = floor(f)
    if f == 0 then raise("'setfenv' cannot change the environment of a thread") end
    local info = f > 0 and getinfo(f + 1, "f")
    if not info then argerr(1, "setfenv", "invalid level") end
    f = info.func
  end
  if type(f) == "function" and builtin(f) then raise("'setfenv' cannot change environment of given object") end
  return setfenv(f, t)
end
-- These take one argument that may be nil but must be there.
local function needs_one(f)
  return function(...)
    if select("#", ...) == 0 then raise("missing argument #1") end
    return f((...))
  end
end
G.getmetatable = needs_one(getmetatable_)
G.setmetatable = setmetatable_
G.next = next_
G.pairs = pairs_
G.ipairs = ipairs_
G.newproxy = function(mt)
  if mt ~= nil and type(mt) ~= "boolean" then argerr(1, "newproxy", "nil or boolean expected") end
  local p = newproxy(mt)
  if mt then
    local mm = {__index = pindex, __newindex = pnewindex, __metatable = false}
    proxymm[mm] = true
    setmetatable0(getmetatable(p), mm)
  end
  return p
end
G.print = C.print
G.rawequal = rawequal
G.rawget = rawget_
G.rawset = rawset_
G.rawlen = rawlen
G.select = select
G.tonumber = C.tonumber
G.tostring = tostring_c
G.type = needs_one(type_)
G.typeof = needs_one(typeof)
G.pcall = pcall
G.xpcall = xpcall
G.unpack = unpack_
G.collectgarbage = collectgarbage
G.math = math
G.table = table
G.string = string
G.coroutine = coroutine
G.bit32 = bit32
G.utf8 = C.utf8
G.buffer = C.buffer
G.vector = vlib
G.debug = {info = C.debug_info, traceback = C.traceback}

-- A global lookup for environments: reads `G` and calls `miss` only for
-- names that hold nothing there, so lookups stay inside compiled code.
local function make_lookup(G, miss)
  return function(_, k)
    local v = rawget(G, k)
    if v == nil then return miss(k) end
    return v
  end
end

-- The names debug.info gives built-in functions: their keys in the
-- globals and the library tables.
local names = setmetatable0({}, {__mode = "k"})
for k, v in next0, G do
  if type(v) == "function" then
    names[v] = k
  elseif type(v) == "table" and k ~= "_G" then
    for k2, v2 in next0, v do
      if type(v2) == "function" and type(k2) == "string" then names[v2] = k2 end
    end
  end
end

-- An inline host type: a C struct of `decl`'s fields whose metatable the
-- host writes in Lua. `build` (the host's chunk, run once) gets a kit with
-- the struct's constructor, the type test, the vector test, a rounding to
-- 32-bit floats, a few library functions and the host's natives, and
-- returns the metatable and a table of further functions. Scripts never
-- see the kit: the metatable is hidden like a userdata type's, and the
-- struct's fields are named so that no script names them by accident.
local ninline = 0
local function define_inline(name, decl, build, native)
  ninline = ninline + 1
  local cname = "struct hv_inline_" .. ninline
  ffi.cdef(cname .. " { " .. decl .. " };")
  local ct = ffi.typeof(cname)
  local kit = {
    new = ct, is = function(v) return (istype(ct, v)) end, isvec = isvec, f32 = f32, sqrt = sqrt, huge = huge,
    type = type, typeof = tname, raise = raise, native = native,
  }
  local mt, extra = build(kit)
  rawset(mt, "__type", name)
  rawset(mt, "__metatable", false)
  ffi.metatype(ct, mt)
  HOSTCT[tonumber0(ct)] = mt
  return tonumber0(ct), ffi.sizeof(ct), ct, mt, extra
end

return {counter, interrupt, S, T, idiv, len, iter, w, un, getfenv, mc, id, eq, step, drop, key}, frozen, vt, make_lookup,
  names, {define = define_inline, vector_id = tonumber0(vtype)}
)LUA";

}  // namespace hv::luau
