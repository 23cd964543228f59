-- Positions and counts that are not small whole numbers: NaN, the
-- infinities, numbers beyond 32 bits and fractions. Luau reads each as a
-- 32-bit integer, truncated toward zero, with NaN and everything beyond 32
-- bits becoming -2^31; every call answers at once, with a value or with
-- Luau's error, and none walks the range such a number seems to name.
local failures = 0
local function fail(label, text)
  failures += 1
  print(`FAIL {label}: {text}`)
end

local nan, inf, big, min = 0 / 0, math.huge, 1e300, -2 ^ 31
local b8 = buffer.create(8)

-- Each case: a label, a function, and either `ok`, the results (as text,
-- joined by ","), or `err`, a part of the error message.
local function results(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
  return table.concat(parts, ",")
end
local cases = {
  -- table.insert stores outside the list without shifting it.
  { "insert at NaN", function() local t = { 1, 2, 3 } table.insert(t, nan, 42) return #t, t[min] end, ok = "3,42" },
  { "insert at inf", function() local t = { 1, 2 } table.insert(t, inf, "x") return #t, t[min] end, ok = "2,x" },
  { "insert at 1e300", function() local t = { 1 } table.insert(t, big, "x") return t[min], t[1] end, ok = "x,1" },
  { "insert at 2^31", function() local t = { 1 } table.insert(t, 2 ^ 31, "x") return t[min] end, ok = "x" },
  { "insert at 2^32 + 1", function() local t = { 1 } table.insert(t, 2 ^ 32 + 1, "x") return t[min], t[1] end, ok = "x,1" },
  { "insert at 2.9", function() local t = { 1, 2, 3 } table.insert(t, 2.9, "x") return table.concat(t, ",") end, ok = "1,x,2,3" },
  { "insert at '-1.5'", function() local t = { 1 } table.insert(t, "-1.5", "x") return t[-1], t[1] end, ok = "x,1" },
  { "remove at NaN", function() local t = { 1, 2, 3 } return table.remove(t, nan), #t end, ok = "nil,3" },
  { "remove at -inf", function() local t = { 1, 2, 3 } return table.remove(t, -inf), #t end, ok = "nil,3" },
  { "remove at 2^32 + 2", function() local t = { 1, 2, 3 } return table.remove(t, 2 ^ 32 + 2), #t end, ok = "nil,3" },
  { "remove at 2.5", function() local t = { 1, 2, 3 } return table.remove(t, 2.5), table.concat(t, ",") end, ok = "2,1,3" },
  -- table.move
  { "move to NaN", function() local r = table.move({ 1, 2, 3 }, 1, 3, nan, {}) return r[min], r[min + 2] end, ok = "1,3" },
  { "move from NaN", function() return table.move({ 1, 2, 3 }, nan, 3, 1) end, err = "too many elements to move" },
  { "move up to NaN", function() local r = table.move({ 1, 2 }, 1, nan, 1, {}) return next(r) end, ok = "nil" },
  { "move up to 1e300", function() local r = table.move({ 1, 2 }, 1, big, 1, {}) return next(r) end, ok = "nil" },
  -- table.concat
  { "concat from NaN", function() return table.concat({ 1, 2, 3 }, ",", nan) end,
    err = "invalid value (at index -2147483648) in table for 'concat'" },
  { "concat from 1e300", function() return table.concat({ 1, 2, 3 }, ",", big) end,
    err = "invalid value (at index -2147483648) in table for 'concat'" },
  { "concat of a mixed list from NaN", function() return table.concat({ 1, true }, ",", nan) end,
    err = "invalid value (at index -2147483648) in table for 'concat'" },
  { "concat up to NaN", function() return table.concat({ 1, 2, 3 }, ",", 1, nan) end, ok = "" },
  { "concat up to inf", function() return table.concat({ 1, 2, 3 }, ",", 1, inf) end, ok = "" },
  { "concat up to 2.9", function() return table.concat({ 1, 2, 3 }, ",", 1, 2.9) end, ok = "1,2" },
  -- table.unpack, select
  { "unpack from NaN", function() return table.unpack({ 1, 2, 3 }, nan) end, err = "too many results to unpack" },
  { "unpack up to NaN", function() return select("#", table.unpack({ 1, 2, 3 }, 1, nan)) end, ok = "0" },
  { "unpack up to 1e300", function() return select("#", unpack({ 1, 2, 3 }, 1, big)) end, ok = "0" },
  { "select NaN", function() return select(nan, 1, 2) end, err = "index out of range" },
  -- table.create, table.find
  { "create NaN", function() return table.create(nan) end, err = "size out of range" },
  { "create NaN with a value", function() return table.create(nan, 1) end, err = "size out of range" },
  { "create inf", function() return table.create(inf, 1) end, err = "size out of range" },
  { "create 2.9", function() return #table.create(2.9, 0) end, ok = "2" },
  { "find from NaN", function() return table.find({ 1, 2 }, 9, nan) end, err = "index out of range" },
  { "find from 1e300", function() return table.find({ 1, 2 }, 9, big) end, err = "index out of range" },
  { "find from 1.5", function() return table.find({ 7, 8 }, 8, 1.5) end, ok = "2" },
  -- string.sub, rep, byte, char
  { "sub from NaN", function() return string.sub("hello", nan) end, ok = "hello" },
  { "sub from -1e300", function() return string.sub("hello", -big) end, ok = "hello" },
  { "sub up to NaN", function() return string.sub("hello", 2, nan) end, ok = "" },
  { "sub up to 2^31", function() return string.sub("hello", 2, 2 ^ 31) end, ok = "" },
  { "rep NaN times", function() return string.rep("ab", nan) end, ok = "" },
  { "rep 1e300 times", function() return string.rep("ab", big) end, ok = "" },
  { "rep 2^31 times", function() return string.rep("ab", 2 ^ 31) end, ok = "" },
  { "rep 2.9 times", function() return string.rep("ab", 2.9) end, ok = "abab" },
  { "byte at NaN", function() return select("#", string.byte("hello", nan)) end, ok = "0" },
  { "byte up to inf", function() return select("#", string.byte("hello", 1, inf)) end, ok = "0" },
  { "char of NaN", function() return string.char(65, nan) end, err = "invalid value" },
  -- patterns
  { "find from NaN", function() return string.find("hello", "l", nan) end, ok = "3,3" },
  { "find from 2^31", function() return string.find("hello", "l", 2 ^ 31) end, ok = "3,3" },
  { "plain find from inf", function() return string.find("hello", "l", inf, true) end, ok = "3,3" },
  { "match from 1e300", function() return string.match("hello", "l+", big) end, ok = "ll" },
  { "gsub at most NaN times", function() return string.gsub("hello", "l", "L", nan) end, ok = "hello,0" },
  { "gsub at most 2^31 times", function() return string.gsub("hello", "l", "L", 2 ^ 31) end, ok = "hello,0" },
  { "gsub at most 1.9 times", function() return string.gsub("hello", "l", "L", 1.9) end, ok = "heLlo,1" },
  -- string.unpack
  { "unpack from NaN", function() return string.unpack("B", "\7", nan) end, err = "initial position out of string" },
  { "unpack from 2^32 + 1", function() return string.unpack("B", "\7", 2 ^ 32 + 1) end,
    err = "initial position out of string" },
  -- buffer
  { "buffer.create(NaN)", function() return buffer.create(nan) end, err = "size" },
  { "buffer.create(inf)", function() return buffer.create(inf) end, err = "size" },
  { "readi8 at NaN", function() return buffer.readi8(b8, nan) end, err = "buffer access out of bounds" },
  { "readu32 at 2^32", function() return buffer.readu32(b8, 2 ^ 32) end, err = "buffer access out of bounds" },
  { "writeu16 at NaN", function() return buffer.writeu16(b8, nan, 1) end, err = "buffer access out of bounds" },
  { "readstring of NaN bytes", function() return buffer.readstring(b8, 0, nan) end, err = "buffer access out of bounds" },
  { "writestring at NaN", function() return buffer.writestring(b8, nan, "ab") end, err = "buffer access out of bounds" },
  { "writestring of NaN bytes", function() return buffer.writestring(b8, 0, "ab", nan) end, err = "string length overflow" },
  { "copy to NaN", function() return buffer.copy(b8, nan, buffer.create(2)) end, err = "buffer access out of bounds" },
  { "copy from NaN", function() return buffer.copy(b8, 0, buffer.create(2), nan) end, err = "buffer access out of bounds" },
  { "copy NaN bytes", function() return buffer.copy(b8, 0, buffer.create(2), 0, nan) end, err = "buffer access out of bounds" },
  { "fill from NaN", function() return buffer.fill(b8, nan, 1) end, err = "buffer access out of bounds" },
  { "fill NaN bytes", function() return buffer.fill(b8, 0, 1, nan) end, err = "buffer access out of bounds" },
  { "fill with NaN", function() local b = buffer.create(2) buffer.fill(b, 0, 7) buffer.fill(b, 0, nan) return buffer.readu8(b, 1) end,
    ok = "0" },
  { "fill with 2^40 + 5", function() local b = buffer.create(1) buffer.fill(b, 0, 2 ^ 40 + 5) return buffer.readu8(b, 0) end,
    ok = "5" },
  { "readbits at NaN", function() return buffer.readbits(b8, nan, 3) end, err = "buffer access out of bounds" },
  { "readbits at -inf", function() return buffer.readbits(b8, -inf, 3) end, err = "buffer access out of bounds" },
  { "readbits of NaN bits", function() return buffer.readbits(b8, 0, nan) end, err = "bit count is out of range of [0; 32]" },
  { "writebits at 1e300", function() return buffer.writebits(b8, big, 1, 1) end, err = "buffer access out of bounds" },
  { "writebits of NaN bits", function() return buffer.writebits(b8, 0, nan, 1) end, err = "bit count is out of range of [0; 32]" },
  { "readbits past 2^32 bits of a small buffer", function() return buffer.readbits(b8, 2 ^ 33, 1) end,
    err = "buffer access out of bounds" },
  -- utf8
  { "len from NaN", function() return utf8.len("hello", nan) end, err = "initial position out of string" },
  { "len up to NaN", function() return utf8.len("hello", 1, nan) end, ok = "0" },
  { "len up to 2^31", function() return utf8.len("hello", 1, 2 ^ 31) end, ok = "0" },
  { "codepoint at NaN", function() return utf8.codepoint("hello", nan) end, err = "out of range" },
  { "codepoint up to 2^31", function() return select("#", utf8.codepoint("hello", 1, 2 ^ 31)) end, ok = "0" },
  { "offset NaN characters on", function() return utf8.offset("hello", nan) end, ok = "nil" },
  { "offset from NaN", function() return utf8.offset("hello", 1, nan) end, err = "position out of range" },
  { "char of NaN", function() return utf8.char(nan) end, err = "value out of range" },
  -- bit32 fields
  { "extract at NaN", function() return bit32.extract(5, nan) end, err = "field cannot be negative" },
  { "extract at 2^32", function() return bit32.extract(5, 2 ^ 32) end, err = "field cannot be negative" },
  { "extract NaN bits", function() return bit32.extract(5, 0, nan) end, err = "width must be positive" },
  { "extract at 2.9", function() return bit32.extract(5, 2.9) end, ok = "1" },
  { "extract 2.5 bits", function() return bit32.extract(7, 0, 2.5) end, ok = "3" },
  { "replace at NaN", function() return bit32.replace(5, 1, nan) end, err = "invalid argument #3 to 'replace' (field cannot be negative)" },
  { "replace NaN bits", function() return bit32.replace(5, 1, 0, nan) end, err = "invalid argument #4 to 'replace' (width must be positive)" },
  -- math.random bounds
  { "random up to NaN", function() return math.random(nan) end, err = "interval is empty" },
  { "random up to 2^31", function() return math.random(2 ^ 31) end, err = "interval is empty" },
  { "random from 1 to NaN", function() return math.random(1, nan) end, err = "interval is empty" },
  { "random from 3.9 to 3.1", function() return math.random(3.9, 3.1) end, ok = "3" },
  -- debug levels
  { "info at level NaN", function() return debug.info(nan, "s") end, err = "level can't be negative" },
  { "info at level 1e300", function() return debug.info(big, "s") end, err = "level can't be negative" },
}

for _, c in cases do
  local label, f = c[1], c[2]
  local got = table.pack(pcall(f))
  if c.err ~= nil then
    if got[1] then
      fail(label, `no error; results {results(table.unpack(got, 2, got.n))}`)
    elseif string.find(tostring(got[2]), c.err, 1, true) == nil then
      fail(label, `error "{tostring(got[2])}", want "{c.err}"`)
    end
  elseif not got[1] then
    fail(label, `error "{tostring(got[2])}", want {c.ok}`)
  else
    local text = results(table.unpack(got, 2, got.n))
    if text ~= c.ok then fail(label, `got {text}, want {c.ok}`) end
  end
end

print(`{#cases} cases`)
if failures == 0 then print("ok") else error("checks failed") end
