#pragma once
// Tools that work on a game folder without a running game: check, test and
// export run this program in its console modes as children and hand back
// their output; game_new writes a starter project in-process.

#include <filesystem>
#include <string>
#include <vector>

#include "json/value/value.h"

namespace hv::play {

// Runs the program to its end with no input; its output, then its error
// output, as the text; an error when it exits with a status other than 0.
json::Value run_console_tool(const std::filesystem::path& program, const std::vector<std::string>& args);

json::Value game_check(const std::filesystem::path& program, const json::Value& args);
json::Value game_test(const std::filesystem::path& program, const json::Value& args);
json::Value game_export(const std::filesystem::path& program, const json::Value& args);
json::Value game_new(const json::Value& args);

// A folder argument as the child gets it: "./" in front when it starts with
// a dash, so it is never read as an option.
std::string folder_argument(std::string_view folder);

}  // namespace hv::play
