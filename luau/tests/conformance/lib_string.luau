-- The string library, including split and pack/unpack.
local failures = 0
local function check(label, got, want)
  if got ~= want then
    failures += 1
    print(`FAIL {label}: got {tostring(got)}, want {tostring(want)}`)
  end
end

check("byte", string.byte("A"), 65)
check("byte range", select("#", string.byte("abc", 1, 3)), 3)
check("char", string.char(72, 105), "Hi")
check("find plain", string.find("a.b", ".", 1, true), 2)
check("find pattern", string.find("abc123", "%d+"), 4)
local s1, e1, cap = string.find("key=val", "(%w+)=")
check("find captures", `{s1} {e1} {cap}`, "1 4 key")
check("find init", string.find("aXaX", "X", 3), 4)
check("find missing", string.find("abc", "z"), nil)
check("format", string.format("%d-%s", 5, "x"), "5-x")
check("format long string with a width", #string.format("%3s%s%s%s", string.rep("a", 600), 1, 2, 3), 603)
check("format long __tostring with a width",
  #string.format("%5s", setmetatable({}, { __tostring = function() return string.rep("c", 900) end })), 900)
local words = {}
for w in string.gmatch("one two three", "%a+") do words[#words + 1] = w end
check("gmatch", table.concat(words, ","), "one,two,three")
-- Walks are independent of each other, also when interleaved, and an
-- iterator called after its end keeps answering nothing.
local wa, wb = string.gmatch("a1 b2 c3", "(%a)(%d)"), ("x-y"):gmatch("[^-]+")
local l1, d1 = wa()
check("interleaved walk a", l1 .. d1, "a1")
check("interleaved walk b", wb(), "x")
local l2, d2 = wa()
check("interleaved walk a again", l2 .. d2, "b2")
check("interleaved walk b again", wb(), "y")
check("walk b ended", wb(), nil)
check("walk b stays ended", wb(), nil)
check("walk a goes on", select(2, wa()), "3")
local walked = 0
for round = 1, 300 do
  for w in string.gmatch(`w{round} v{round}`, "%a%d+") do walked += #w end
end
check("many walks", walked, 2 * (9 * 2 + 90 * 3 + 201 * 4))
check("gmatch of a number", (string.gmatch(123, "%d")()), "1")
local out, count = string.gsub("hello world", "o", "0")
check("gsub", out, "hell0 w0rld")
check("gsub count", count, 2)
check("gsub function", (string.gsub("abc", "%w", function(c) return c:upper() end)), "ABC")
check("gsub table", (string.gsub("$a $b", "%$(%w)", { a = "1", b = "2" })), "1 2")
check("gsub limit", (string.gsub("aaa", "a", "b", 2)), "bba")
check("gsub captures", (string.gsub("hello", "(l)(l)", "%2%1")), "hello")
check("len", string.len("abcd"), 4)
check("lower", string.lower("ABC"), "abc")
check("match", string.match("x=10", "%d+"), "10")
check("match captures", select(2, string.match("a:b", "(%a):(%a)")), "b")
check("rep", string.rep("ab", 3), "ababab")
check("rep zero", string.rep("ab", 0), "")
check("rep negative", string.rep("ab", -1), "")
check("reverse", string.reverse("abc"), "cba")
check("sub", string.sub("hello", 2, 4), "ell")
check("sub negative", string.sub("hello", -3), "llo")
check("upper", string.upper("abc"), "ABC")
check("method syntax", ("x"):rep(3), "xxx")

-- split
local parts = string.split("a,b,,c", ",")
check("split count", #parts, 4)
check("split empty part", parts[3], "")
check("split default separator", #string.split("1,2,3"), 3)
check("split multi-char separator", table.concat(string.split("a::b::c", "::"), "|"), "a|b|c")
check("split empty separator", table.concat(string.split("abc", ""), "|"), "a|b|c")
check("split no separator found", string.split("abc", ";")[1], "abc")
check("split empty string", #string.split("", ","), 1)

-- pack / unpack / packsize
local packed = string.pack("<i4", -2)
check("pack i4 length", #packed, 4)
check("pack/unpack i4", (string.unpack("<i4", packed)), -2)
check("packsize", string.packsize("i4i8"), 12)
check("packsize aligned", string.packsize("!8i4i8"), 16)
check("packsize default int", string.packsize("i"), 4)
check("packsize short", string.packsize("h"), 2)
check("packsize long", string.packsize("l"), 8)
check("packsize size_t", string.packsize("T"), 4)
local a, b, c, nextpos = string.unpack("<BHd", string.pack("<BHd", 255, 65535, 0.5))
check("pack mixed", `{a} {b} {c} {nextpos}`, "255 65535 0.5 12")
check("pack big endian", string.pack(">I2", 258), "\1\2")
check("pack z", string.unpack("z", string.pack("z", "hi")), "hi")
check("pack s1", string.unpack("s1", string.pack("s1", "hey")), "hey")
check("pack float", string.unpack("f", string.pack("f", 0.5)), 0.5)
check("pack overflow fails", (pcall(string.pack, "i1", 300)), false)

-- The message of a call that must fail ("no error" when it does not).
local function err(f, ...)
  local ok, e = pcall(f, ...)
  if ok then return "no error" end
  return tostring(e)
end
local function has(text, part) return string.find(text, part, 1, true) ~= nil end

-- pack: alignment, wide integers, byte order, every kind of string
check("packsize aligned to the option", string.packsize("!4 b i4"), 8)
check("packsize alignment capped by !", string.packsize("!2 b i8"), 10)
check("packsize without ! packs tight", string.packsize("b i8"), 9)
check("packsize X aligns", string.packsize("!4 b Xi4 b"), 5)
check("packsize X without ! aligns to 1", string.packsize("b Xi4"), 1)
check("pack padding", string.pack(">!4 b h", 1, 2), "\1\0\0\2")
check("pack x", string.pack("b x b", 1, 2), "\1\0\2")
check("pack i16 negative", string.unpack("<i16", string.pack("<i16", -5)), -5)
check("pack i16 sign bytes", string.sub(string.pack("<i16", -5), 9), string.rep("\255", 8))
check("pack I3 big endian", string.pack(">I3", 0x010203), "\1\2\3")
check("unpack i3 sign", string.unpack("<i3", "\255\255\255"), -1)
check("unpack I9 within 64 bits", string.unpack("<I9", "\1\0\0\0\0\0\0\0\0"), 1)
check("unpack I9 beyond 64 bits fails", select(2, pcall(string.unpack, "<I9", "\1\0\0\0\0\0\0\0\9")),
  "9-byte integer does not fit into Lua Integer")
check("pack c pads", string.pack("c5", "ab"), "ab\0\0\0")
check("pack s2 prefix", string.pack(">s2", "hey"), "\0\3hey")
local za, zb, znext = string.unpack("zz", "ab\0c\0")
check("unpack z twice", `{za} {zb} {znext}`, "ab c 6")
check("unpack from a position", string.unpack("b", "\1\2\3", 2), 2)
check("unpack from the end", string.unpack("b", "\1\2\3", -1), 3)
check("unpack next position", select(3, string.unpack("!4 b i4", string.pack("!4 b i4", 1, 2))), 9)
check("pack L top bit", string.pack("<L", 2 ^ 63), "\0\0\0\0\0\0\0\128")
check("pack l beyond 64 bits", has(err(string.pack, "l", 2 ^ 63), "integer overflow"), true)
check("pack j is four bytes", string.pack("<j", -2), "\254\255\255\255")
check("pack j beyond 32 bits", has(err(string.pack, "j", 2 ^ 31), "integer overflow"), true)
check("pack unsigned negative", has(err(string.pack, "I2", -1), "unsigned overflow"), true)
check("pack bad option", has(err(string.pack, "q", 1), "invalid format option 'q'"), true)
check("pack size limits", has(err(string.pack, "i17", 1), "integral size (17) out of limits [1,16]"), true)
check("pack c without size", has(err(string.pack, "c", "x"), "missing size for format option 'c'"), true)
check("pack alignment power of 2", has(err(string.pack, "!4 i3", 1), "format asks for alignment not power of 2"), true)
check("pack X before nothing", has(err(string.pack, "X"), "invalid next option for option 'X'"), true)
check("pack X before c", has(err(string.pack, "Xc1"), "invalid next option for option 'X'"), true)
check("pack z with zeros", has(err(string.pack, "z", "a\0b"), "string contains zeros"), true)
check("pack c too long", has(err(string.pack, "c2", "abc"), "string longer than given size"), true)
check("pack s1 too long", has(err(string.pack, "s1", string.rep("x", 256)), "string length does not fit in given size"), true)
check("packsize variable", has(err(string.packsize, "s"), "variable-length format"), true)
check("unpack too short", has(err(string.unpack, "i4", "abc"), "data string too short"), true)
check("unpack s too short", has(err(string.unpack, "s1", "\5ab"), "data string too short"), true)
check("unpack z unfinished", has(err(string.unpack, "z", "abc"), "unfinished string for format 'z'"), true)
check("unpack position 0 reads from the start", string.unpack("b", "\5bc", 0), 5)

-- patterns: sets, repetitions, anchors, captures and replacements
local patterns = {
  -- subject, pattern, expected match (captures joined with "|"; "nil" for none)
  { "aaab", "a-b", "aaab" },
  { "<a><b>", "<(.-)>", "a" },
  { "<a><b>", "<(.*)>", "a><b" },
  { "xay", "xa?y", "xay" },
  { "xy", "xa?y", "xy" },
  { "aaa", "a+a", "aaa" },
  { "]x", "[]]", "]" },
  { "]x", "[^]]", "x" },
  { "a-z", "[a-]+", "a-" },
  { "9-z", "[%d-z]+", "9-z" },
  { "x%y", "[%%]", "%" },
  { "THE (quick) fox", "%f[%a]%a+", "THE" },
  { "word", "%a+%f[%z]", "word" },
  { "f(a(b)c)d", "%b()", "(a(b)c)" },
  { "'ab'c'", "%b''", "'ab'" },
  { "f(a(b", "%b()", "nil" },
  { "abcabc", "(abc)%1", "abc" },
  { "abab", "(a)(b)%1%2", "a|b" },
  { "abc", "()b()", "2|3" },
  { "abc", "^b", "nil" },
  { "a$b", "$b", "$b" },
  { "abc", "c$", "c" },
  { "ab\0cd", "%z(.)", "c" },
  { "x = 10", "^(%w+)%s*=%s*(%d+)$", "x|10" },
  { "UPPER lower", "%u+", "UPPER" },
  { "a1_b2", "[%w_]+", "a1_b2" },
  { "tab\there", "%c", "\t" },
  { "no digits", "%D+", "no digits" },
  { "*x", "*x", "*x" },
  -- a leading class or set that must take a byte, found after others
  { "  abc", "%a+", "abc" },
  { "123", "%a", "nil" },
  { "", "[x]", "nil" },
  { "xxyz", "[^x]+", "yz" },
  { "ab1", "%A", "1" },
  { "a b", "%S+$", "b" },
  { "--9", "%d(.?)", "" },
  { "abc!", "[%p]", "!" },
  { "aXbY", "%u%l?", "Xb" },
  { "zzz", "[a-c]+", "nil" },
}
for i, c in ipairs(patterns) do
  local got = table.pack(string.match(c[1], c[2]))
  local parts = {}
  for k = 1, got.n do parts[k] = tostring(got[k]) end
  check(`match {i} {c[2]}`, table.concat(parts, "|"), c[3])
end
check("find with position captures", select("#", string.find("abc", "()b()")), 4)
check("gsub empty matches", select(1, string.gsub("abc", "x*", "-")), "-a-b-c-")
check("gsub empty match count", select(2, string.gsub("abc", "x*", "-")), 4)
check("gsub anchored once", string.gsub("aaa", "^a", "b"), "baa")
check("gsub whole match", (string.gsub("abc", "%w", "<%0>")), "<a><b><c>")
check("gsub false keeps the match", (string.gsub("abc", "%w", { b = false, c = "C" })), "abC")
check("gsub number text", (string.gsub("abc", "b", 2 ^ 53)), "a9007199254740992c")
check("gmatch caret is a byte", select(2, string.gsub("^a^a", "%^a", "")), 2)
local anchored = 0
for _ in string.gmatch("^a^a", "^a") do anchored += 1 end
check("gmatch with a caret", anchored, 2)
local empties = {}
for w in string.gmatch("ab", "x*") do empties[#empties + 1] = "[" .. w .. "]" end
check("gmatch empty matches", table.concat(empties), "[][][]")
check("bad replacement index", has(err(string.gsub, "abc", "(b)", "%2"), "invalid capture index"), true)
check("unfinished capture", has(err(string.match, "abc", "(b"), "unfinished capture"), true)
check("unopened capture", has(err(string.match, "abc", "b)"), "invalid pattern capture"), true)
check("missing ]", has(err(string.find, "abc", "[a"), "malformed pattern (missing ']')"), true)
check("ending %", has(err(string.find, "abc", "a%"), "malformed pattern (ends with '%')"), true)
check("%b arguments", has(err(string.find, "abc", "%b("), "missing arguments to '%b'"), true)
check("%f without [", has(err(string.find, "abc", "%fa"), "missing '[' after '%f' in pattern"), true)
check("too many captures", has(err(string.find, "a", string.rep("(", 33) .. "a" .. string.rep(")", 33)), "too many captures"), true)
check("bad replacement value", has(err(string.gsub, "abc", "b", function() return {} end), "invalid replacement value (a table)"), true)

-- format: conversions the runtime's own formatter does not take
check("format float width", string.format("%5.1f|", 2.5), "  2.5|")
check("format zero char", string.format("%c%5.1f", 0, 1), "\0  1.0")
check("format padded tostring", string.format("%-4s|%4s|", setmetatable({}, { __tostring = function() return "ab" end }), 1.5),
  "ab  | 1.5|")
check("format cut tostring", string.format("%.1s", setmetatable({}, { __tostring = function() return "ab" end })), "a")
check("format %* vector", string.format("%*", vector.create(1, 2, 3)), "1, 2, 3")
check("format %q", string.format("%q %g", "a\nb\"\0", 0.5), '"a\\\nb\\"\\000" 0.5')
check("format bad conversion", has(err(string.format, "%y", 1.5), "invalid conversion '%y' to 'format'"), true)
check("format repeated flags", has(err(string.format, "%------d", 1.5), "invalid format (repeated flags)"), true)
check("format long width", has(err(string.format, "%123d", 1.5), "invalid format (width or precision too long)"), true)

-- Patterns used over and over, as scripts use them: every case runs many
-- times (so that the loop around it is compiled and each pattern comes
-- from the VM's store of compiled patterns after its first use), and must
-- give the same answer each time.
local repeated = {
  { "find class run", function() return string.find("  abc", "%a+") end, "3 5" },
  { "find anchored class", function() return string.find("abc", "^%a") end, "1 1" },
  { "find anchored class fails", function() return string.find("1abc", "^%a") end, "nil" },
  { "find set", function() return string.find("x!y", "[!?]") end, "2 2" },
  { "find negated set run", function() return string.find("ab12cd", "[^%a]+") end, "3 4" },
  { "find none", function() return string.find("xyz", "%d") end, "nil" },
  { "find in empty", function() return string.find("", "%a+") end, "nil" },
  { "find from init", function() return string.find("abcabc", "%a", 4) end, "4 4" },
  { "find init past the end", function() return string.find("abc", "%a", 10) end, "nil" },
  { "find byte run", function() return string.find("xaaay", "a+") end, "2 4" },
  { "match space run", function() return string.match("hello \t world", "%s+") end, " \t " },
  { "match captures", function() return string.match("key = v_1", "^(%w+)%s*=%s*([%w_]+)") end, "key v_1" },
  { "match at end", function() return string.match("note 12", "note (%d+)$") end, "12" },
  { "gsub runs", function() return string.gsub("a  b\t\tc", "%s+", "_") end, "a_b_c 2" },
  { "gsub set removed", function() return string.gsub("hello", "[aeiou]", "") end, "hll 2" },
  { "gsub capture template", function() return string.gsub("k=v x=y", "(%w)=(%w)", "%2=%1") end, "v=k y=x 2" },
  { "gsub position capture", function() return string.gsub("abc", "()b", "%1") end, "a2c 1" },
  { "gsub whole match", function() return string.gsub("ab", "%a", "<%0>") end, "<a><b> 2" },
}
local function text(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
  return table.concat(parts, " ")
end
for _, c in repeated do
  local first
  for round = 1, 200 do
    local got = text(c[2]())
    if round == 1 then first = got end
    if got ~= first then
      check(`{c[1]} round {round}`, got, first)
      break
    end
  end
  check(c[1], first, c[3])
end
-- The same pattern text as an anchor (find) and as a plain byte (gmatch).
local caret = 0
for round = 1, 50 do
  for _ in string.gmatch("^a^a", "^a") do caret += 1 end
  if string.find("xa", "^a") then caret += 1000 end
end
check("a caret read both ways", caret, 100)
-- A replacement function that uses many other patterns: the outer pattern
-- stays what it was.
local many = {}
for k = 1, 400 do many[k] = "q" .. k .. "%d*" end
local outer = string.gsub("a1 b2 c3", "%a", function(c)
  for k = 1, #many do string.find("zz", many[k]) end
  return c:upper()
end)
check("patterns used inside a replacement", outer, "A1 B2 C3")

check("failures", failures, 0)
if failures == 0 then print("ok") else error("checks failed") end
