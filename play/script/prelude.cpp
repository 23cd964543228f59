#include "play/script/prelude.h"

namespace hv::play {

// The functions a script could reach and change (math, tostring, error,
// pairs, the debug library) are captured as locals, so that neither a
// script nor the host clearing globals later changes what they do.
const char* const kPrelude = R"LUAU(local dbg = debug
local info = dbg.info
local pairs_, tostring_, error_ = pairs, tostring, error
local abs, sin, cos, floor, ceil, sqrt, max, min =
  math.abs, math.sin, math.cos, math.floor, math.ceil, math.sqrt, math.max, math.min

function len(t)
  local n = 0
  for _ in pairs_(t) do n += 1 end
  return n
end

function keys(t)
  local out, n = {}, 0
  for k in pairs_(t) do
    n += 1
    out[n] = k
  end
  return out
end

local methods = {
  abs = function(n) return function() return abs(n) end end,
  sin = function(n) return function() return sin(n) end end,
  cos = function(n) return function() return cos(n) end end,
  floor = function(n) return function() return floor(n) end end,
  ceil = function(n) return function() return ceil(n) end end,
  round = function(n) return function() return floor(n + 0.5) end end,
  sqrt = function(n) return function() return sqrt(n) end end,
  sign = function(n)
    return function()
      if n > 0 then return 1 elseif n < 0 then return -1 end
      return 0
    end
  end,
  to_int = function(n) return function() return floor(n) end end,
  to_float = function(n) return function() return n end end,
  fixed = function(n) return function(d) return fixed(n, d) end end,
  max = function(n) return function(o) return max(n, o) end end,
  min = function(n) return function(o) return min(n, o) end end,
  clamp = function(n) return function(a, b) return min(max(n, a), b) end end,
}
local num_mt = {}
num_mt.__index = function(n, name)
  local make = methods[name]
  if make == nil then error_("a number has no method " .. tostring_(name), 2) end
  return make(n)
end

function __halvern_depth()
  local d, level = 0, 3
  while info(level, "f") do
    d += 1
    level += 1
  end
  return d
end

function __halvern_line(line)
  __halvern_line_rs(line, __halvern_depth())
end

function __halvern_enter(name)
  __halvern_enter_rs(name, __halvern_depth())
end

function __halvern_set(name, value)
  __halvern_set_rs(name, value, __halvern_depth())
end

num_mt.__metatable = false
__halvern_num_mt = num_mt
)LUAU";

}  // namespace hv::play
