#pragma once
// Numbers as Luau writes them: the shortest decimal text that reads back to
// the same double, in plain notation for moderate exponents and in
// scientific notation ("1e+100", "1e-07") beyond them.

#include <string>

namespace hv::luau {

// Appends the Luau text of `value` to `out` ("0.30000000000000004", "-0",
// "inf", "nan").
void append_number_text(std::string& out, double value);
std::string number_text(double value);

// The text of a number literal for generated Lua source: exact, and always
// valid Lua syntax ("(1/0)" for an infinite literal).
std::string lua_number_literal(double value);

}  // namespace hv::luau
