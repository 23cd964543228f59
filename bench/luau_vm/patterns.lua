-- Pattern matching: find, match, gmatch and gsub over lines of text, with
-- captures, classes, sets and anchors. Every pattern here matches at least
-- one character, so Lua 5.4 and Luau agree on the results.
-- Returns the workload as a function that the benchmark calls repeatedly.
local lines = {}
for i = 1, 2000 do
  lines[i] = "key" .. i .. " = value_" .. (i * 7) .. " ; # note " .. (i % 13)
end
local text = table.concat(lines, "\n")

return function()
  local total = 0
  for i = 1, #lines do
    local line = lines[i]
    local k, v = string.match(line, "^(%w+)%s*=%s*([%w_]+)")
    if k then total = total + #k + #v end
    if string.find(line, "#%s*(%a+)") then total = total + 1 end
    local n = string.match(line, "note (%d+)$")
    if n then total = total + #n end
  end
  for _ in string.gmatch(text, "%a+") do total = total + 1 end
  local _, count = string.gsub(text, "value_(%d+)", "v%1")
  total = total + count
  _, count = string.gsub(text, "[aeiou]", "")
  total = total + count
  _, count = string.gsub(text, "%s+", " ")
  total = total + count
  return total
end
