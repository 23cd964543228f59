-- buffer and vector.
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

-- buffer
local b = buffer.create(16)
check("len", buffer.len(b), 16)
check("zeroed", buffer.readu32(b, 0), 0)
buffer.writei8(b, 0, -1)
check("i8", buffer.readi8(b, 0), -1)
check("u8 of i8", buffer.readu8(b, 0), 255)
buffer.writei16(b, 1, -2)
check("i16 written", buffer.readi16(b, 1), -2)
buffer.writeu16(b, 1, 65535)
check("u16", buffer.readu16(b, 1), 65535)
check("i16", buffer.readi16(b, 1), -1)
buffer.writei32(b, 4, -123456)
check("i32", buffer.readi32(b, 4), -123456)
buffer.writeu32(b, 4, 0xDEADBEEF)
check("u32", buffer.readu32(b, 4), 0xDEADBEEF)
buffer.writef32(b, 8, 0.5)
check("f32", buffer.readf32(b, 8), 0.5)
buffer.writef32(b, 8, 0.1)
check("f32 rounds", buffer.readf32(b, 8), 0.10000000149011612)
buffer.writef64(b, 8, 0.1)
check("f64", buffer.readf64(b, 8), 0.1)
buffer.writeu8(b, 0, 256 + 7)
check("u8 wraps", buffer.readu8(b, 0), 7)
check("little endian", buffer.readu8(b, 4), 0xEF)
fails("read out of bounds", function() buffer.readu32(b, 13) end, "buffer access out of bounds")
fails("write out of bounds", function() buffer.writeu8(b, 16, 1) end, "buffer access out of bounds")
fails("negative offset", function() buffer.readu8(b, -1) end, "buffer access out of bounds")
local s = buffer.fromstring("hello")
check("fromstring", buffer.tostring(s), "hello")
check("readstring", buffer.readstring(s, 1, 3), "ell")
buffer.writestring(s, 0, "HEL")
check("writestring", buffer.tostring(s), "HELlo")
buffer.writestring(s, 3, "LOST", 2)
check("writestring count", buffer.tostring(s), "HELLO")
local d = buffer.create(8)
buffer.copy(d, 2, s, 1, 3)
check("copy", buffer.readstring(d, 2, 3), "ELL")
buffer.copy(d, 0, d, 2, 3)
check("copy overlapping", buffer.readstring(d, 0, 3), "ELL")
buffer.fill(d, 0, 65)
check("fill", buffer.tostring(d), "AAAAAAAA")
buffer.fill(d, 2, 66, 2)
check("fill range", buffer.tostring(d), "AABBAAAA")
local bits = buffer.create(4)
buffer.writebits(bits, 3, 5, 0x1F)
check("writebits", buffer.readu8(bits, 0), 0xF8)
check("readbits", buffer.readbits(bits, 3, 5), 0x1F)
check("readbits across bytes", buffer.readbits(bits, 6, 4), 3)
fails("readbits count", function() buffer.readbits(bits, 0, 33) end)
check("buffer identity", buffer.create(1) == buffer.create(1), false)
fails("index a buffer", function() return b.x end)
fails("create negative", function() buffer.create(-1) end)

-- vector
local v = vector.create(1, 2, 3)
check("components", v.x + v.y + v.z, 6)
check("upper-case components", v.X + v.Y + v.Z, 6)
check("equality by value", v == vector.create(1, 2, 3), true)
check("inequality", v ~= vector.create(1, 2, 4), true)
check("z defaults to 0", vector.create(1, 2).z, 0)
check("float components", vector.create(0.1, 0, 0).x, 0.10000000149011612)
check("add", vector.create(1, 1, 1) + v, vector.create(2, 3, 4))
check("sub", v - vector.one, vector.create(0, 1, 2))
check("mul vector", v * v, vector.create(1, 4, 9))
check("mul number", v * 2, vector.create(2, 4, 6))
check("number mul", 2 * v, vector.create(2, 4, 6))
check("div number", v / 2, vector.create(0.5, 1, 1.5))
check("number div", 6 / v, vector.create(6, 3, 2))
check("div vector", v / v, vector.one)
check("idiv", v // 2, vector.create(0, 1, 1))
check("unm", -v, vector.create(-1, -2, -3))
check("tostring", tostring(v), "1, 2, 3")
check("zero", vector.zero, vector.create(0, 0, 0))
check("one", vector.one, vector.create(1, 1, 1))
check("magnitude", vector.magnitude(vector.create(3, 4, 0)), 5)
check("no methods on vectors", (pcall(function() return vector.create(3, 4, 0):magnitude() end)), false)
check("normalize", vector.normalize(vector.create(0, 0, 5)), vector.create(0, 0, 1))
check("cross", vector.cross(vector.create(1, 0, 0), vector.create(0, 1, 0)), vector.create(0, 0, 1))
check("dot", vector.dot(v, vector.create(1, 1, 1)), 6)
check("angle of parallel vectors", vector.angle(vector.create(2, 0, 0), vector.create(1, 0, 0)), 0)
check("angle is right angle", math.abs(vector.angle(vector.create(1, 0, 0), vector.create(0, 1, 0)) - math.pi / 2) < 1e-6, true)
check("angle sign with axis", vector.angle(vector.create(0, 1, 0), vector.create(1, 0, 0), vector.create(0, 0, 1)) < 0, true)
check("floor", vector.floor(vector.create(1.5, -1.5, 0)), vector.create(1, -2, 0))
check("ceil", vector.ceil(vector.create(1.5, -1.5, 0)), vector.create(2, -1, 0))
check("abs", vector.abs(vector.create(-1, 2, -3)), vector.create(1, 2, 3))
check("sign", vector.sign(vector.create(-5, 0, 3)), vector.create(-1, 0, 1))
check("clamp", vector.clamp(vector.create(-5, 5, 0.5), vector.zero, vector.one), vector.create(0, 1, 0.5))
check("max", vector.max(vector.create(1, 5, 0), vector.create(3, 2, 0), vector.create(0, 0, 9)), vector.create(3, 5, 9))
check("min", vector.min(vector.create(1, 5, 0), vector.create(3, 2, -1)), vector.create(1, 2, -1))
check("lerp", vector.lerp(vector.zero, vector.create(10, 0, 0), 0.5), vector.create(5, 0, 0))
check("typeof", typeof(v), "vector")
fails("add number", function() return v + 1 end, "attempt to perform arithmetic")
fails("add plain table", function() return v + {} end, "attempt to perform arithmetic (add) on vector and table")
fails("concat plain table", function() return v .. {} end, "attempt to concatenate")
-- An operand with its own handler for the event decides, on either side.
local handled = setmetatable({}, {
  __add = function(a, b) return `add {typeof(a)} {typeof(b)}` end,
  __sub = function(a, b) return `sub {typeof(a)} {typeof(b)}` end,
  __mul = function(a, b) return `mul {typeof(a)} {typeof(b)}` end,
  __div = function(a, b) return `div {typeof(a)} {typeof(b)}` end,
  __mod = function(a, b) return `mod {typeof(a)} {typeof(b)}` end,
  __pow = function(a, b) return `pow {typeof(a)} {typeof(b)}` end,
  __idiv = function(a, b) return `idiv {typeof(a)} {typeof(b)}` end,
  __concat = function(a, b) return `concat {typeof(a)} {typeof(b)}` end,
})
local foreign_cases = {
  { function() return v + handled end, "add vector table" },
  { function() return handled + v end, "add table vector" },
  { function() return v - handled end, "sub vector table" },
  { function() return v * handled end, "mul vector table" },
  { function() return handled * v end, "mul table vector" },
  { function() return v / handled end, "div vector table" },
  { function() return v % handled end, "mod vector table" },
  { function() return v ^ handled end, "pow vector table" },
  { function() return v // handled end, "idiv vector table" },
  { function() return v .. handled end, "concat vector table" },
  { function() return handled .. v end, "concat table vector" },
}
for i, c in ipairs(foreign_cases) do
  local ok, got = pcall(c[1])
  check(`foreign handler {i}`, ok and got, c[2])
end
fails("compare", function() return v < v end, "attempt to compare")
fails("length", function() return #v end, "attempt to get length of a vector value")
fails("call", function() v() end, "attempt to call a vector value")
fails("immutable", function() v.x = 5 end)
fails("unknown field", function() return v.w end, "attempt to index vector with 'w'")
fails("create without numbers", function() vector.create("a", 1) end)

check("failures", failures, 0)
if failures == 0 then print("ok") else error("checks failed") end
