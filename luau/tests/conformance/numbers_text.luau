-- Numbers read as the shortest text that gives the same number back, in
-- tostring, print-like joins, concatenation, string.format("%s") and
-- table.concat alike.
local failures = 0
local function check(label, got, want)
  if got ~= want then
    failures += 1
    print(`FAIL {label}: got {tostring(got)}, want {tostring(want)}`)
  end
end

local cases = {
  { 0.1 + 0.2, "0.30000000000000004" },
  { 2 ^ 53, "9007199254740992" },
  { 1e100, "1e+100" },
  { -0, "-0" },
  { 0, "0" },
  { math.huge, "inf" },
  { -math.huge, "-inf" },
  { 1 / 3, "0.3333333333333333" },
  { 100, "100" },
  { -12.5, "-12.5" },
  { 1e15, "1000000000000000" },
  { 123456789012345678, "123456789012345680" },
  { 1e21, "1e+21" },
  { 1e-7, "1e-07" },
  { 0.000001, "0.000001" },
  { 5e-324, "5e-324" },
  { 1.7976931348623157e308, "1.7976931348623157e+308" },
  { 7 // 2, "3" },
  { 2 ^ 63, "9223372036854776000" },
  { 0.1, "0.1" },
}
for _, c in ipairs(cases) do
  local value, text = c[1], c[2]
  check(`tostring {text}`, tostring(value), text)
  check(`concat {text}`, value .. "", text)
  check(`concat left {text}`, "" .. value, text)
  check(`format %s {text}`, string.format("%s", value), text)
  check(`table.concat {text}`, table.concat({ value }), text)
  check(`interpolation {text}`, `{value}`, text)
  check(`reads back {text}`, tonumber(tostring(value)), value)
end
check("nan", tostring(0 / 0), "nan")
check("nan concat", (0 / 0) .. "", "nan")
check("concat chain", 1 .. " " .. 0.5 .. " " .. -0, "1 0.5 -0")
check("format %d", string.format("%d", 42), "42")
check("format %5.2f", string.format("%5.2f", 3.14159), " 3.14")
check("format %g", string.format("%g", 0.1), "0.1")
check("format %x", string.format("%x", 255), "ff")
check("format %q", string.format("%q", 'a"b\n'), '"a\\"b\\\n"')
check("format %*", string.format("%* %*", 1.5, true), "1.5 true")
check("format %%", string.format("100%%"), "100%")
check("tonumber hex", tonumber("0x1F"), 31)
check("tonumber spaces", tonumber("  42  "), 42)
check("tonumber bad", tonumber("4x"), nil)
check("tonumber base", tonumber("ff", 16), 255)
check("tonumber base 2", tonumber("1010", 2), 10)
check("tonumber exponent", tonumber("1e3"), 1000)
check("tonumber empty", tonumber(""), nil)

-- Numbers joined into text inside a loop run long enough to be compiled:
-- compiled code writes 32-bit integers with a formatter of its own, and the
-- text must not change at the edges of that range or beyond it.
local joined = {
  { 0, "0" }, { 1, "1" }, { -1, "-1" }, { -0, "-0" },
  { 2147483647, "2147483647" }, { 2147483648, "2147483648" },
  { -2147483648, "-2147483648" }, { -2147483649, "-2147483649" },
  { 12345678901, "12345678901" }, { 99999999999999, "99999999999999" },
  { 1e15, "1000000000000000" }, { 2 ^ 53, "9007199254740992" },
  { 0.5, "0.5" }, { -0.25, "-0.25" }, { 0.1 + 0.2, "0.30000000000000004" }, { 1e-7, "1e-07" },
}
local wrong = 0
for round = 1, 300 do
  for _, c in joined do
    local x = c[1] * 1  -- a computed number, as loops make them
    if "n" .. x ~= "n" .. c[2] or `{x}` ~= c[2] then
      wrong += 1
      if wrong <= 5 then print(`FAIL join round {round}: {c[2]} became {"n" .. x}`) end
    end
  end
  for i = round * 7, round * 7 + 3 do
    if "k" .. i * 3 .. "=" ~= "k" .. tostring(i * 3) .. "=" then wrong += 1 end
  end
end
check("numbers joined in compiled loops", wrong, 0)

check("failures", failures, 0)
if failures == 0 then print("ok") else error("checks failed") end
