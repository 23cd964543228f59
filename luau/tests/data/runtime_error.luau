-- Fails at run time on line 4, after printing a line.
print("before")
local t = nil
local x = t.field
print("not reached")
