#pragma once
// Luau source to runtime Lua. The result keeps every statement on the line
// it had in the Luau text, so error locations and line information are those
// of the script. Type annotations and declarations are checked for syntax
// and dropped; the Luau-only constructs are lowered onto helper functions
// that the runtime passes to each chunk (see kChunkHelpers).

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace hv::luau {

struct SyntaxError {
  int line = 1;
  std::string message;  // in Luau's words, without a location
};

// What the translation knows about each function of the chunk, so that
// `debug.info` can give Luau's answers (its name, parameter count).
struct FunctionInfo {
  int line = 0;      // line of its `function` keyword; 1 for the chunk itself
  int end_line = 0;  // line of its `end`
  std::string name;
  int params = 0;
  bool vararg = false;
};

struct Translation {
  std::string lua;
  std::vector<FunctionInfo> functions;
};

// The helper values a translated chunk expects as its arguments, in order.
inline constexpr const char* kChunkHelpers[] = {
    "__hv_c",    // checkpoint counter (an int32_t cell)
    "__hv_i",    // interrupt function, called when the counter runs out
    "__hv_s",    // concatenation operand: numbers to Luau text
    "__hv_t",    // interpolation operand: any value to Luau text
    "__hv_idiv", // floor division
    "__hv_len",  // length operator honouring __len
    "__hv_iter", // generalized iteration
    "__hv_w",    // if-expression: keep a falsy branch value
    "__hv_un",   // if-expression: unwrap it again
    "__hv_fe",   // getfenv, for globals whose names the runtime reserves
    "__hv_mc",   // method call by name, for names the runtime reserves
    "__hv_id",   // returns its arguments: keeps `return f()` from being a tail call
    "__hv_eq",   // ==: honours __eq when both sides are the same object
    "__hv_step", // numeric for whose step may be zero: start, limit, step that loop as Luau does
    "__hv_drop", // a constructor entry whose value a list item replaces: a key to store nothing under
    "__hv_key",  // a key being stored under: refuses a vector with a NaN component
};
inline constexpr int kChunkHelperCount = int(sizeof kChunkHelpers / sizeof kChunkHelpers[0]);

std::expected<Translation, SyntaxError> translate(std::string_view source);

}  // namespace hv::luau
