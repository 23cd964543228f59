-- bit32 (unsigned 32-bit results) and utf8.
local failures = 0
local function check(label, got, want)
  if got ~= want then
    failures += 1
    print(`FAIL {label}: got {tostring(got)}, want {tostring(want)}`)
  end
end

check("band", bit32.band(0xFF, 0x0F), 0x0F)
check("band many", bit32.band(0xFF, 0xF0, 0x30), 0x30)
check("band none", bit32.band(), 0xFFFFFFFF)
check("bor", bit32.bor(1, 2, 4), 7)
check("bor none", bit32.bor(), 0)
check("bxor", bit32.bxor(5, 3), 6)
check("bnot", bit32.bnot(0), 4294967295)
check("bnot value", bit32.bnot(0xF0F0F0F0), 0x0F0F0F0F)
check("btest true", bit32.btest(6, 2), true)
check("btest false", bit32.btest(4, 2), false)
check("btest none", bit32.btest(), true)
check("lshift", bit32.lshift(1, 31), 2147483648)
check("lshift out", bit32.lshift(1, 32), 0)
check("lshift negative", bit32.lshift(8, -2), 2)
check("rshift", bit32.rshift(0x80000000, 31), 1)
check("rshift negative", bit32.rshift(1, -3), 8)
check("rshift out", bit32.rshift(5, 40), 0)
check("arshift sign", bit32.arshift(0x80000000, 4), 0xF8000000)
check("arshift positive", bit32.arshift(0x40, 4), 4)
check("arshift far", bit32.arshift(0x80000000, 40), 0xFFFFFFFF)
check("lrotate", bit32.lrotate(0x80000001, 1), 3)
check("rrotate", bit32.rrotate(3, 1), 0x80000001)
check("extract", bit32.extract(0xABCD, 4, 8), 0xBC)
check("extract one bit", bit32.extract(4, 2), 1)
check("replace", bit32.replace(0, 0xF, 4, 4), 0xF0)
check("replace one bit", bit32.replace(0, 1, 31), 2147483648)
check("extract out of range fails", (pcall(bit32.extract, 1, 30, 4)), false)
check("countlz", bit32.countlz(1), 31)
check("countlz zero", bit32.countlz(0), 32)
check("countrz", bit32.countrz(8), 3)
check("countrz zero", bit32.countrz(0), 32)
check("byteswap", bit32.byteswap(0x01020304), 0x04030201)
check("negative input wraps", bit32.band(-1), 4294967295)
check("large input wraps", bit32.bor(2 ^ 32 + 5), 5)
check("fraction truncates", bit32.band(1.9), 1)
check("negative fraction truncates", bit32.band(-1.5), 4294967295)
check("string argument", bit32.band("12", 4), 4)
check("non-number fails", (pcall(bit32.band, {})), false)

check("utf8.char", utf8.char(72, 0x20AC, 0x1F600), "H€😀")
check("utf8.len", utf8.len("H€😀"), 3)
local badlen, pos = utf8.len("a\xffb")
check("utf8.len invalid", badlen, nil)
check("utf8.len invalid position", pos, 2)
check("utf8.codepoint", utf8.codepoint("€"), 0x20AC)
check("utf8.codepoint range", select("#", utf8.codepoint("abc", 1, 3)), 3)
check("utf8.offset", utf8.offset("a€b", 3), 5)
check("utf8.offset negative", utf8.offset("a€b", -1), 5)
local cps = {}
for p, c in utf8.codes("a€") do cps[#cps + 1] = `{p}:{c}` end
check("utf8.codes", table.concat(cps, " "), "1:97 2:8364")
check("utf8.charpattern", string.match("€x", utf8.charpattern), "€")
check("utf8.codes invalid fails", (pcall(function() for _ in utf8.codes("\xff") do end end)), false)
check("utf8.charpattern text", utf8.charpattern, "[\0-\x7F\xC2-\xF4][\x80-\xBF]*")

-- Which byte sequences are characters: surrogates, overlong forms, stray
-- continuation bytes and values past U+10FFFF do not count (as in Luau).
local sequences = {
  { "\xED\xA0\x80", nil },
  { "\xF4\x8F\xBF\xBF", 1 },
  { "\xF4\x90\x80\x80", nil },
  { "\xC0\x80", nil },
  { "\xE0\x80\x80", nil },
  { "\x80", nil },
  { "\xE2\x82", nil },
  { "a\0b", 3 },
}
for i, c in ipairs(sequences) do check(`utf8.len sequence {i}`, utf8.len(c[1]), c[2]) end
check("utf8.codepoint refuses a surrogate", (pcall(utf8.codepoint, "\xED\xA0\x80")), false)
check("utf8.char surrogate", utf8.char(0xD800), "\xED\xA0\x80")
check("utf8.len range", utf8.len("a€b", 2, 5), 2)
check("utf8.len counts characters starting in range", utf8.len("a€b", 2, 4), 1)
check("utf8.len negative range", utf8.len("a€b", -1), 1)
check("utf8.len from a continuation byte", select(2, utf8.len("a€b", 3)), 3)
check("utf8.len bad start", (pcall(utf8.len, "abc", 5)), false)
check("utf8.offset of a continuation byte", utf8.offset("a€b", 0, 3), 2)
check("utf8.offset past the end", utf8.offset("a€b", 5), nil)
check("utf8.offset end", utf8.offset("a€b", 4), 6)
check("utf8.offset backwards", utf8.offset("a€b", -2), 2)
check("utf8.offset from a continuation byte fails", (pcall(utf8.offset, "a€b", 1, 3)), false)
check("utf8.codepoint bad sequence fails", (pcall(utf8.codepoint, "\xff")), false)
check("utf8.char out of range fails", (pcall(utf8.char, 0x110000)), false)
check("utf8.codes stray continuation fails", (pcall(function() for _ in utf8.codes("€\x80") do end end)), false)

check("failures", failures, 0)
if failures == 0 then print("ok") else error("checks failed") end
